/*
 * Finds the glyphs, fonts and offsets of a character or cluster with one QTextLayout pass, and
 * keeps them. Both lookups, the header's for single characters and cluster() for combined ones,
 * end in layOut() on a miss. layOut() records each font it meets in one shared list, which the
 * glyphs refer to by index, and draw() resolves that index again.
 */
#include "features/terminal/terminal_glyphs.h"

#include <QGlyphRun>
#include <QPainter>
#include <QTextLayout>

namespace vt {

namespace {

// Kept shapes beyond this are dropped and found again; output with ever new characters must not
// grow the cache without end.
constexpr qsizetype mostShapes = 40000;

} // namespace

void TerminalGlyphs::reset(const QFont &base)
{
    QFont font = base;
    font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
    font.setKerning(false);
    // The style is a set of two bits: 3 is bold | italic, so that font gets both.
    for (int style = 0; style < 4; ++style) {
        QFont &f = m_styles[size_t(style)];
        f = font;
        f.setWeight(style & bold ? QFont::Bold : base.weight());
        f.setItalic(style & italic);
    }
    // The fonts go together with every shape, since a kept glyph's index would otherwise point
    // into an emptied list.
    m_fonts.clear();
    m_asciiKnown = {};
    m_chars.clear();
    for (auto &clusters : m_clusters)
        clusters.clear();
}

const TerminalGlyphs::Shape &TerminalGlyphs::cluster(const QString &text, Style style)
{
    QHash<QString, Shape> &clusters = m_clusters[style];
    auto it = clusters.constFind(text);
    if (it != clusters.cend())
        return *it;
    // The returned reference points into the hash; a later insert or clear can invalidate it.
    if (clusters.size() >= mostShapes)
        clusters.clear();
    return *clusters.insert(text, layOut(text, style));
}

TerminalGlyphs::Shape TerminalGlyphs::layOut(const QString &text, Style style)
{
    // The single-character lookup has no limit of its own; its cache is bounded here, before it
    // inserts the result.
    if (m_chars.size() >= mostShapes)
        m_chars.clear();
    // The text layout picks a fallback font for what the look's font lacks, as drawing text would.
    QTextLayout layout(text, m_styles[style]);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid())
        line.setLineWidth(1e6);
    layout.endLayout();
    Shape shape;
    if (!line.isValid())
        return shape;
    shape.advance = line.naturalTextWidth();
    // Layout positions count from the top. With y 0 and ascent 12, a glyph at (0, 12) gets offset
    // (0, 0).
    const qreal baseline = line.y() + line.ascent();
    for (const QGlyphRun &run : layout.glyphRuns()) {
        const quint16 font = fontIndex(run.rawFont());
        const QList<quint32> indexes = run.glyphIndexes();
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < indexes.size(); ++i)
            shape.glyphs.append(Glyph{indexes[i], font, positions[i] - QPointF(0, baseline)});
    }
    return shape;
}

void TerminalGlyphs::draw(QPainter &painter, const Shape &shape, QPointF origin) const
{
    for (const Glyph &g : shape.glyphs) {
        QGlyphRun run;
        run.setRawFont(font(g.font));
        const QPointF at = origin + g.offset;
        // setRawData keeps the pointers without copying, so the index and position must live until
        // the run is drawn.
        run.setRawData(&g.index, &at, 1);
        painter.drawGlyphRun(QPointF(), run);
    }
}

quint16 TerminalGlyphs::fontIndex(const QRawFont &font)
{
    for (size_t i = 0; i < m_fonts.size(); ++i) {
        if (m_fonts[i] == font)
            return quint16(i);
    }
    m_fonts.push_back(font);
    return quint16(m_fonts.size() - 1);
}

} // namespace vt
