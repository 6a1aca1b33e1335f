/*
 * Chooses once per popup between a see-through and an opaque window and keeps the answer in the
 * widget's WA_TranslucentBackground attribute. The margin and the painting read that attribute
 * back instead of asking the desktop again, so they agree with each other for as long as the popup
 * lives.
 */
#include "ui/kit/popup_card.h"

#include "platform/system/window_compositing.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QPainter>
#include <QWidget>

#include <cmath>

namespace vt {

bool preparePopupWindow(QWidget *popup)
{
    const bool translucent = windowsComposited();
    popup->setAttribute(Qt::WA_TranslucentBackground, translucent);
    return translucent;
}

bool isTranslucentPopup(const QWidget *popup)
{
    return popup->testAttribute(Qt::WA_TranslucentBackground);
}

int popupShadowMargin(const QWidget *popup, const QList<BoxShadow> &shadows)
{
    // Rounded up, so a reach of 12.2 gets a margin of 13.
    return isTranslucentPopup(popup) ? int(std::ceil(shadowExtent(shadows))) : 0;
}

void paintPopupCard(QPainter &painter, const QWidget *popup, const QRectF &card, qreal radius,
                    const QList<BoxShadow> &shadows)
{
    const Sem &sem = Tokens::c(popup);
    painter.save();
    if (popup && isTranslucentPopup(popup)) {
        // What was drawn before stays out of the corners.
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        // In Source mode the transparent fill replaces the pixels; with SourceOver it would change
        // nothing.
        painter.fillRect(card, Qt::transparent);
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
        painter.setRenderHint(QPainter::Antialiasing);
        paintBoxShadows(painter, card, radius, shadows);
        paintRoundedBox(painter, card, radius, sem.surface, sem.line, 1);
    } else {
        // Square corners: nothing beside the card could be shown.
        paintRoundedBox(painter, card, 0, sem.surface, sem.lineStrong, 1);
    }
    painter.restore();
}

} // namespace vt
