#pragma once

#include <QFont>
#include <QHash>
#include <QPointF>
#include <QRawFont>
#include <QString>
#include <QVarLengthArray>

#include <array>
#include <vector>

class QPainter;

namespace vt {

// The glyphs of a terminal look: which font (the look's own or a fallback that has the character)
// and which glyph draws a character or a cluster with its combining marks, found once by Qt's text
// layout and kept until the look changes. Lets the view place glyphs on their cells directly, one
// glyph run per row and colour, instead of shaping text on every frame. UI thread.
class TerminalGlyphs
{
public:
    enum Style : quint8 { regular = 0, bold = 1, italic = 2, boldItalic = 3 };

    struct Glyph {
        quint32 index = 0;
        quint16 font = 0; // into `font(int)`
        QPointF offset;   // from the cell's left edge on the baseline
    };
    struct Shape {
        QVarLengthArray<Glyph, 1> glyphs;
        qreal advance = 0; // natural width
    };

    // Forgets every shape; `base` is the look's font (size, family, weight of regular text).
    void reset(const QFont &base);

    const Shape &shape(char32_t codePoint, Style style)
    {
        if (codePoint < 0x80) {
            Shape &s = m_ascii[style][codePoint];
            if (!m_asciiKnown[style][codePoint]) {
                s = layOut(QString(QChar(char16_t(codePoint))), style);
                m_asciiKnown[style][codePoint] = true;
            }
            return s;
        }
        const quint64 key = (quint64(style) << 32) | codePoint;
        auto it = m_chars.constFind(key);
        if (it != m_chars.cend())
            return *it;
        return *m_chars.insert(key, layOut(QString::fromUcs4(&codePoint, 1), style));
    }
    // A base character with its combining marks.
    const Shape &cluster(const QString &text, Style style);

    const QRawFont &font(int index) const { return m_fonts[size_t(index)]; }
    // One shape on its own, in the painter's pen, `origin` on the baseline at the cell's left.
    void draw(QPainter &painter, const Shape &shape, QPointF origin) const;

private:
    Shape layOut(const QString &text, Style style);
    quint16 fontIndex(const QRawFont &font);

    std::array<QFont, 4> m_styles;
    std::vector<QRawFont> m_fonts;
    std::array<std::array<Shape, 128>, 4> m_ascii;
    std::array<std::array<bool, 128>, 4> m_asciiKnown{};
    QHash<quint64, Shape> m_chars;
    QHash<QString, Shape> m_clusters[4];
};

} // namespace vt
