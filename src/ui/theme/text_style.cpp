/*
 * Turns a `TextStyle` into a Qt font and draws single lines centred on a given height. Both
 * drawing functions place their text through `centredBaseline`, so plain and tabular text line up
 * on the same centre.
 */
#include "ui/theme/text_style.h"

#include "ui/theme/fonts.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vt {

QFont TextStyle::font() const
{
    // Must come before the families are used, so that bundled ones can be found.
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
    // With ascent 12, descent 4 and centre 20 the baseline is 20 - 8 + 12 = 24, and the line spans
    // 12 to 28.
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
    // Measures the text after eliding, ellipsis included.
    return fm.horizontalAdvance(shown);
}

// Sets neither font nor pen: the painter must already carry the font that `fm` measures.
void drawTabular(QPainter &p, const QRectF &box, const QString &text, const QFontMetricsF &fm)
{
    qreal digit = 0;
    for (char c = '0'; c <= '9'; ++c)
        digit = std::max(digit, fm.horizontalAdvance(QLatin1Char(c)));
    auto advance = [&](QChar c) { return c.isDigit() ? digit : fm.horizontalAdvance(c); };
    qreal width = 0;
    for (QChar c : text)
        width += advance(c);
    qreal x = box.center().x() - width / 2;
    const qreal baseline = centredBaseline(fm, box.center().y());
    for (QChar c : text) {
        const qreal a = advance(c);
        const qreal glyph = fm.horizontalAdvance(c);
        // Centres the glyph in its cell: a 5 px "1" in an 8 px cell moves right by 1.5. Other
        // characters have no slack and do not shift.
        p.drawText(QPointF(x + (a - glyph) / 2, baseline), QString(c));
        x += a;
    }
}

} // namespace vt
