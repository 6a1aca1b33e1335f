#include "ui/kit/rounded_corners.h"

#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QPainter>
#include <QPainterPath>

namespace vt {

RoundedCorners::RoundedCorners(qreal radius, bool shadow, QWidget *parent)
    : QWidget(parent)
    , m_radius(radius)
    , m_shadow(shadow)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
}

void RoundedCorners::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    QPainterPath outside;
    outside.setFillRule(Qt::OddEvenFill);
    outside.addRect(box);
    outside.addRoundedRect(box, m_radius, m_radius);
    p.save();
    p.setClipPath(outside);
    p.fillRect(box, sem.bg);
    if (m_shadow)
        paintBoxShadows(p, box, m_radius, sem.shadowSm);
    p.restore();
    paintRoundedBox(p, box, m_radius, QColor(), sem.line, 1);
}

} // namespace vt
