#include "ui/kit/rounded_corners.h"

#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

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

void RoundedCorners::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // It paints only its corners and the hairline along its edges. Masked to those, it is left
    // out of every paint of the content in between: a terminal's echo under it repaints the
    // content alone, not the corners' clip path and shadow over it.
    const int corner = int(std::ceil(m_radius)) + 1;
    constexpr int edge = 2;
    const QRect box = rect();
    QRegion band = QRegion(box) - QRegion(box.adjusted(edge, edge, -edge, -edge));
    band += QRect(box.left(), box.top(), corner, corner);
    band += QRect(box.right() + 1 - corner, box.top(), corner, corner);
    band += QRect(box.left(), box.bottom() + 1 - corner, corner, corner);
    band += QRect(box.right() + 1 - corner, box.bottom() + 1 - corner, corner, corner);
    setMask(band);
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
