#include "features/shell/velmar_term_app.h"

#include "app/core/services.h"

#include <QPainter>

namespace vt {

VelmarTermApp::VelmarTermApp(const Services &services, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
{
    setObjectName(QStringLiteral("velmarTermApp"));
    setAutoFillBackground(false);
}

void VelmarTermApp::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.fillRect(rect(), QColor(0xF7, 0xF7, 0xF8));
    p.fillRect(QRect(0, 0, width(), topBandHeight), QColor(0xEE, 0xEE, 0xF0));
    p.setPen(QColor(0xDD, 0xDD, 0xE0));
    p.drawLine(0, topBandHeight - 1, width(), topBandHeight - 1);
    p.setPen(QColor(0x33, 0x33, 0x38));
    p.drawText(QRect(0, 0, width(), topBandHeight), Qt::AlignCenter, window()->windowTitle());
}

} // namespace vt
