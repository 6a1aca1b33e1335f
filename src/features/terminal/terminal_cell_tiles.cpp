#include "features/terminal/terminal_cell_tiles.h"

#include <QColor>
#include <QPainter>

namespace vt {

namespace {

// Colours and glyphs a screen uses are few; anything past this is dropped and drawn again.
constexpr qsizetype mostTiles = 4096;

} // namespace

void TerminalCellTiles::setLayout(const Layout &layout)
{
    if (layout == m_layout)
        return;
    m_layout = layout;
    m_tiles.clear();
}

const QImage *TerminalCellTiles::tile(TerminalGlyphs &glyphs, quint64 shapeKey, const TerminalGlyphs::Shape *shape,
                                      QRgb foreground, QRgb background)
{
    if (m_layout.format == QImage::Format_Invalid || m_layout.cell.isEmpty())
        return nullptr;
    // Without a glyph the foreground draws nothing: one tile per background.
    const Key key{shape ? shapeKey : ~quint64(0), shape ? foreground : 0, background};
    auto it = m_tiles.constFind(key);
    if (it == m_tiles.cend()) {
        if (m_tiles.size() >= mostTiles)
            m_tiles.clear();
        it = m_tiles.insert(key, draw(glyphs, shape, foreground, background));
    }
    return it->isNull() ? nullptr : &*it;
}

// Drawn as the view's paint draws a cell (its background, then its glyph in the pen, clipped to
// the row), on a canvas a cell wider on each side: any ink there is a glyph past its cell.
QImage TerminalCellTiles::draw(TerminalGlyphs &glyphs, const TerminalGlyphs::Shape *shape, QRgb foreground,
                               QRgb background) const
{
    const int ratio = m_layout.ratio;
    const QSize cell = m_layout.cell;
    QImage canvas(QSize(3 * cell.width(), cell.height()) * ratio, m_layout.format);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(QColor::fromRgba(background));
    const quint32 ground = *reinterpret_cast<const quint32 *>(canvas.constScanLine(0));
    if (shape && !shape->glyphs.isEmpty()) {
        QPainter p(&canvas);
        p.setClipRect(QRect(QPoint(), QSize(3 * cell.width(), cell.height())));
        p.setPen(QColor::fromRgba(foreground));
        glyphs.draw(p, *shape, QPointF(cell.width(), 0) + m_layout.baseline);
    }
    const int width = cell.width() * ratio;
    for (int y = 0; y < canvas.height(); ++y) {
        const auto *row = reinterpret_cast<const quint32 *>(canvas.constScanLine(y));
        for (int x = 0; x < width; ++x) {
            if (row[x] != ground || row[2 * width + x] != ground)
                return {};
        }
    }
    QImage tile = canvas.copy(width, 0, width, canvas.height());
    tile.setDevicePixelRatio(ratio);
    return tile;
}

} // namespace vt
