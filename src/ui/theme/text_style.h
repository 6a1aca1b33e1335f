#pragma once

#include <QColor>
#include <QFont>
#include <QStringList>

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

} // namespace vt
