#pragma once

#include <QColor>
#include <QRect>

class QPainter;

namespace vt {

// Box-drawing lines, block elements and the powerline arrows, drawn by the view to fill their cells
// exactly: a font's glyphs for them stop short of a tall line, so borders of tmux, htop or an
// editor's split would show gaps between rows.
bool isCellGraphic(char32_t c);

// Draws `c` (for which `isCellGraphic` holds) in `color` over `cell`, a whole number of pixels.
void drawCellGraphic(QPainter &painter, const QRect &cell, char32_t c, const QColor &color);

} // namespace vt
