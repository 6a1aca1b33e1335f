#include "ui/theme/text_style.h"

#include "ui/theme/fonts.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vt {

QFont TextStyle::font() const
{
    fonts::ensureLoaded();
    QFont f;
    f.setFamilies(families);
    // Qt wants whole pixels; every size the kit uses is whole.
    f.setPixelSize(std::max(1, int(std::lround(size))));
    f.setWeight(QFont::Weight(weight));
    f.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    f.setKerning(true);
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

qreal TextStyle::lineHeight() const
{
    if (height > 0)
        return size * height;
    return QFontMetricsF(font()).lineSpacing();
}

qreal centredBaseline(const QFontMetricsF &fm, qreal centreY)
{
    return centreY - (fm.ascent() + fm.descent()) / 2 + fm.ascent();
}

qreal drawTextLine(QPainter &painter, const TextStyle &s, qreal x, qreal centreY, const QString &text, qreal maxWidth)
{
    const QFont font = s.font();
    const QFontMetricsF fm(font);
    const QString shown = maxWidth > 0 ? fm.elidedText(text, Qt::ElideRight, maxWidth) : text;
    painter.save();
    painter.setFont(font);
    painter.setPen(s.color);
    painter.drawText(QPointF(x, centredBaseline(fm, centreY)), shown);
    painter.restore();
    return fm.horizontalAdvance(shown);
}

} // namespace vt
