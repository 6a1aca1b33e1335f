/*
 * Draws a link whose font is built the same way for measuring and for painting, so the fixed size
 * taken from sizeHint fits the drawn label. Hover only adds the underline.
 */
#include "ui/kit/text_link.h"

#include "ui/kit/kestrow_parts.h"
#include "ui/theme/term_theme.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vt {

TextLink::TextLink(const QString &label, QWidget *parent, qreal size, int weight, int sidePadding)
    : TapTarget(parent)
    , m_size(size)
    , m_weight(weight)
    , m_pad(sidePadding)
{
    setText(label);
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TextLink::sizeHint() const
{
    const QFontMetricsF fm(kestrowTextIn(Qt::black, m_size, false, m_weight).font());
    // Both sides round up so that no glyph is cut: at size 13 the height is ceil(18.85) + 5 = 24,
    // and a side padding of 4 adds 8 to the width.
    return {int(std::ceil(fm.horizontalAdvance(text()))) + 2 * m_pad, int(std::ceil(m_size * 1.45)) + 5};
}

void TextLink::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled())
        p.setOpacity(0.5);
    QFont font = kestrowTextIn(sem.accent, m_size, false, m_weight).font();
    font.setUnderline(isHovered());
    p.setFont(font);
    p.setPen(sem.accent);
    p.drawText(rect(), Qt::AlignCenter, text());
    if (showsFocusRing())
        paintFocusRing(p, QRectF(rect()), 6, sem);
}

} // namespace vt
