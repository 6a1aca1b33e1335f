#pragma once

#include "features/terminal/terminal_glyphs.h"

#include <QHash>
#include <QImage>
#include <QRgb>
#include <QSize>

namespace vt {

// Cells drawn once, kept as images and copied for an echo: a key's echo is a few cells, and
// putting them through a painter (its state, clip and glyph cache, cold after the pause between
// keys) costs more than the copy. A tile holds exactly what the view's paint leaves on the cell:
// its background and its glyph in its colour. A glyph that reaches past its cell (an italic
// overhang, a wide fallback) has no tile, and the view paints those cells itself. UI thread.
class TerminalCellTiles
{
public:
    struct Layout {
        QSize cell;    // logical pixels
        int ratio = 1; // device pixels per logical one
        QImage::Format format = QImage::Format_Invalid;
        QPointF baseline; // where a glyph's origin stands within its cell
        bool operator==(const Layout &) const = default;
    };

    // Forgets every tile when the cells' layout changed (font, size, screen, image format).
    void setLayout(const Layout &layout);
    // Forgets every tile (the glyphs were found anew).
    void clear() { m_tiles.clear(); }

    // The cell with `shape` (null: no glyph) in `foreground` on `background`, at device pixels;
    // null when the glyph reaches past the cell.
    const QImage *tile(TerminalGlyphs &glyphs, quint64 shapeKey, const TerminalGlyphs::Shape *shape, QRgb foreground,
                       QRgb background);

private:
    struct Key {
        quint64 shape;
        QRgb foreground;
        QRgb background;
        bool operator==(const Key &) const = default;
    };
    friend size_t qHash(const Key &key, size_t seed) noexcept
    {
        return qHashMulti(seed, key.shape, key.foreground, key.background);
    }
    // Null where the glyph reaches past the cell.
    QImage draw(TerminalGlyphs &glyphs, const TerminalGlyphs::Shape *shape, QRgb foreground, QRgb background) const;

    Layout m_layout;
    QHash<Key, QImage> m_tiles; // null images: glyphs past their cells
};

} // namespace vt
