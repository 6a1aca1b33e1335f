#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>

class QFontMetricsF;
class QPainter;

namespace vt {

// A text look: families in order of preference, pixel size, CSS weight (400 normal, 500 medium,
// 600 semibold, 700 bold), line height as a multiple of the size (0: the font's own), letter
// spacing in pixels and colour.
struct TextStyle {
    QStringList families;
    qreal size = 14;
    int weight = 400;
    qreal height = 0;
    qreal letterSpacing = 0;
    QColor color;

    // The font for this style; registers the bundled fonts on first use.
    QFont font() const;
    // Height of one line: size × height, or the font's own line spacing when height is 0.
    qreal lineHeight() const;

    TextStyle withColor(QColor c) const
    {
        TextStyle s = *this;
        s.color = c;
        return s;
    }
    TextStyle withHeight(qreal h) const
    {
        TextStyle s = *this;
        s.height = h;
        return s;
    }

    bool operator==(const TextStyle &) const = default;
};

// The baseline that centres a line of `fm`'s font (ascent and descent) on `centreY`.
qreal centredBaseline(const QFontMetricsF &fm, qreal centreY);
// Draws `text` centred in `box` with every digit in a cell as wide as the widest digit: tabular
// figures where the font's feature cannot be asked for.
void drawTabular(QPainter &p, const QRectF &box, const QString &text, const QFontMetricsF &fm);

// Draws `text` on one line in style `s` from `x`, centred vertically on `centreY` and elided to
// `maxWidth` when that is above 0. Plain text: nothing is read as markup. Returns the width drawn.
qreal drawTextLine(QPainter &painter, const TextStyle &s, qreal x, qreal centreY, const QString &text,
                   qreal maxWidth = 0);

} // namespace vt
