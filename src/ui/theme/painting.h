#pragma once

#include "ui/theme/sem.h"

#include <QIcon>
#include <QPixmap>
#include <QRectF>

#include <functional>

class QPainter;

namespace vt {

// Draws `shadows` (first at the back) for a rounded box at `box` with corner `radius`, each
// offset, grown by its spread and blurred with a Gaussian of the toolkit's sigma for its blur
// radius. Blurred shapes are cached, so repainting a dialog or a button costs one image draw.
void paintBoxShadows(QPainter &painter, const QRectF &box, qreal radius, const QList<BoxShadow> &shadows);

// One shadow of a rounded box of `size`, rendered whole, with its own top-left placed at `origin`
// from the box's. What `paintBoxShadows` draws, which for a large box draws it in slices.
QImage boxShadowImage(QSizeF size, qreal radius, const BoxShadow &shadow, QPointF *origin = nullptr);

// How far `shadows` reach beyond their box on each side.
qreal shadowExtent(const QList<BoxShadow> &shadows);

// Fills a rounded box and draws a border of `borderWidth` inside its edge, the way a decorated
// box is drawn: the border lies within the box, not across its edge.
void paintRoundedBox(QPainter &painter, const QRectF &box, qreal radius, const QColor &fill, const QColor &border,
                     qreal borderWidth = 1);

// `icon` at `size` drawn in one colour, the way an icon glyph takes its foreground.
QPixmap tintedIcon(const QIcon &icon, int size, const QColor &color, qreal devicePixelRatio);

// An icon drawn by code at any size: `paint` draws into the box in black on transparent; controls
// tint it (`tintedIcon`).
QIcon paintedIcon(std::function<void(QPainter &, const QRectF &)> paint, const QString &key);

// Small icons of the kit, drawn by code so they follow any colour. `chevron` points down.
enum class KitIcon { help, stop, chevron, minus, plus, close, check, edit };
void paintKitIcon(QPainter &painter, KitIcon icon, const QRectF &box, const QColor &color);
// The icon for controls that take a QIcon.
QIcon kitIcon(KitIcon icon);

} // namespace vt
