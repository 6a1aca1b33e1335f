#include "features/shell/velmar_term_app.h"

#include "app/core/services.h"
#include "ui/theme/term_theme.h"

#include <QPainter>

namespace vt {

QWidget *makeVelmarTermApp(const Services &services)
{
    return new VelmarTermApp(services);
}

VelmarTermApp::VelmarTermApp(const Services &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("velmarTermApp"));
    setAutoFillBackground(false);
}

void VelmarTermApp::paintEvent(QPaintEvent *)
{
    const Sem &c = Tokens::c(this);
    QPainter p(this);
    p.fillRect(rect(), c.bg);
    p.fillRect(QRect(0, 0, width(), topBandHeight), c.surface);
    p.setPen(c.line);
    p.drawLine(0, topBandHeight - 1, width(), topBandHeight - 1);
    p.setPen(c.muted);
    p.drawText(QRect(0, 0, width(), topBandHeight), Qt::AlignCenter, window()->windowTitle());
}

} // namespace vt
