#pragma once

#include "ui/theme/sem.h"

#include <QList>
#include <QRectF>

class QPainter;
class QWidget;

namespace vt {

// The kit's popup windows (menus, drop-downs) show a raised `surface` card. Where the desktop
// composites windows the window is see-through: a rounded card, its shadows in a margin around
// it. Without a compositor an X server draws the see-through parts black, so there the window
// is opaque: the card fills it, square, with a 1-px `lineStrong` border and no shadow. Asked once
// per popup, as it is built (popups are built for each opening). UI thread.

// Call before the popup's window is made (before the first show): makes it see-through when the
// desktop composites now; returns whether it did.
bool preparePopupWindow(QWidget *popup);
// Whether the popup was made see-through.
bool isTranslucentPopup(const QWidget *popup);
// The space around the card for `shadows`: their reach when see-through, else 0.
int popupShadowMargin(const QWidget *popup, const QList<BoxShadow> &shadows);
// Paints the card at `card` (the whole window when opaque) in the popup's look: see-through,
// rounded with `radius`, bordered in `line` and with `shadows` behind it; opaque, the plain box.
void paintPopupCard(QPainter &painter, const QWidget *popup, const QRectF &card, qreal radius,
                    const QList<BoxShadow> &shadows = {});

} // namespace vt
