/*
 * Builds and paints the pane's context menu, and clears a session's screen. `addItem` packs label
 * and key hint into one action text, with a tab between them and each "&" of the label doubled;
 * `PaneMenuStyle` takes that text apart again when it paints, so the two must agree on the format.
 * The style also fixes the size of every row, whatever its text. A chosen action is queued on the
 * menu's parent rather than run on the spot, because the menu deletes itself once it hides.
 */
#include "features/terminal/pane_menu.h"

#include "app/terminal/terminal_session.h"
#include "platform/keys/key_caps.h"
#include "ui/kit/popup_card.h"
#include "ui/theme/fonts.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"
#include "ui/theme/text_style.h"

#include <QPainter>
#include <QPointer>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace vt {

namespace {

constexpr int menuItemPadding = 12;
constexpr int menuMargin = 4;
constexpr int menuSeparatorHeight = 9;
constexpr qreal menuCornerRadius = 4;

// Draws the menu's frame and items in the app's look instead of the platform's.
class PaneMenuStyle : public QProxyStyle
{
public:
    using QProxyStyle::QProxyStyle;

    int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override
    {
        switch (metric) {
        case PM_MenuPanelWidth:
            return 1;
        case PM_MenuHMargin:
        case PM_MenuVMargin:
            return menuMargin;
        // No room is kept for icons, as `drawControl` paints only a label and a hint.
        case PM_SmallIconSize:
            return 0;
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
        }
    }

    // The measured `size` is ignored for menu items: each asks for 190 + 2 × 12 = 214 by 32, or by
    // 9 for a separator. A long label therefore does not widen its row and is held to the free
    // width when painted.
    QSize sizeFromContents(ContentsType type, const QStyleOption *option, const QSize &size,
                           const QWidget *widget) const override
    {
        if (type != CT_MenuItem)
            return QProxyStyle::sizeFromContents(type, option, size, widget);
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        const int height =
            item && item->menuItemType == QStyleOptionMenuItem::Separator ? menuSeparatorHeight : PaneMenu::itemHeight;
        return {PaneMenu::contentWidth + 2 * menuItemPadding, height};
    }

    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returnData) const override
    {
        // Hovering a disabled item does not highlight it; no mnemonics are drawn.
        if (hint == SH_Menu_AllowActiveAndDisabled || hint == SH_UnderlineShortcut)
            return 0;
        return QProxyStyle::styleHint(hint, option, widget, returnData);
    }

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget) const override
    {
        // The card covers background and border in one go, which is why the frame element below
        // paints nothing.
        if (element == PE_PanelMenu) {
            paintPopupCard(*painter, widget, QRectF(option->rect), menuCornerRadius);
            return;
        }
        if (element == PE_FrameMenu)
            return; // drawn with the panel
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget) const override
    {
        if (element == CE_MenuEmptyArea)
            return;
        if (element != CE_MenuItem) {
            QProxyStyle::drawControl(element, option, painter, widget);
            return;
        }
        const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
        if (!item)
            return;
        const Sem &sem = Tokens::c(widget);
        const QRectF box(item->rect);
        // Each way out from here on restores the painter, since the menu goes on using it for the
        // items that follow.
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        if (item->menuItemType == QStyleOptionMenuItem::Separator) {
            painter->fillRect(QRectF(box.left() + 4, box.center().y(), box.width() - 8, 1), sem.line);
            painter->restore();
            return;
        }
        const bool enabled = item->state & State_Enabled;
        if (enabled && (item->state & State_Selected)) {
            painter->setPen(Qt::NoPen);
            painter->setBrush(sem.hover);
            painter->drawRoundedRect(box, menuCornerRadius, menuCornerRadius);
        }
        // The first tab parts label from hint: "R&&D\t⌘D" is painted as "R&D" on the left and "⌘D"
        // on the right. Without a tab the whole text is the label.
        const qsizetype tab = item->text.indexOf(u'\t');
        QString label = tab < 0 ? item->text : item->text.left(tab);
        label.replace(QStringLiteral("&&"), QStringLiteral("&"));
        const QString hint = tab < 0 ? QString() : item->text.mid(tab + 1);
        const qreal left = box.left() + menuItemPadding;
        const qreal right = box.right() - menuItemPadding;
        const qreal centre = box.center().y();
        TextStyle hintStyle{fonts::uiFamilies(), 13, 400, 0, 0, sem.muted};
        qreal hintWidth = 0;
        if (!hint.isEmpty()) {
            hintWidth = QFontMetricsF(hintStyle.font()).horizontalAdvance(hint);
            drawTextLine(*painter, hintStyle, right - hintWidth, centre, hint);
        }
        const TextStyle labelStyle{fonts::uiFamilies(), 14, 400, 0, 0, enabled ? sem.text : sem.muted};
        // The label gets what the hint leaves, less a gap of 8: in a row 214 wide with a hint of
        // 40 that is 190 − 40 − 8 = 142. A hint wider than the row would make this negative, hence
        // the floor of 0.
        drawTextLine(*painter, labelStyle, left, centre, label, std::max<qreal>(0, right - left - hintWidth - 8));
        painter->restore();
    }
};

} // namespace

void clearScreen(TerminalSession *session, const std::function<void()> &closeFind)
{
    // Tested before `closeFind` runs, so without a session an open find bar stays open.
    if (!session)
        return;
    if (closeFind)
        closeFind();
    session->clearKeepingPrompt();
}

// --- PaneMenu ---

PaneMenu::PaneMenu(QWidget *parent)
    : QMenu(parent)
{
    setObjectName(QStringLiteral("paneMenu"));
    // Hidden by a choice, Escape or a click beside it; a chosen action is queued before this runs.
    connect(this, &QMenu::aboutToHide, this, &QObject::deleteLater);
    preparePopupWindow(this);
    // The platform's frame and shadow are switched off because the style paints the card itself.
    // Changing window flags hides a visible widget, so this belongs here, before the menu is first
    // shown.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint);
    auto *style = new PaneMenuStyle;
    // `setStyle` does not take ownership; the parent is what deletes the style along with the
    // menu.
    style->setParent(this);
    setStyle(style);
}

QAction *PaneMenu::addItem(const QString &label, const QString &hint, bool enabled, std::function<void()> action)
{
    QString text = label;
    // A single "&" would be read as a mnemonic mark and vanish, so "R&D" becomes "R&&D". This has
    // to happen before the hint is appended, as painting undoes the doubling in the label only.
    text.replace(u'&', QStringLiteral("&&"));
    if (!hint.isEmpty())
        text += u'\t' + platformKeys(hint);
    QAction *item = addAction(text);
    item->setEnabled(enabled);
    // The menu has closed by the time a queued call runs.
    QPointer<QWidget> owner = parentWidget();
    // The queued call carries its own copy of `action` and is addressed to the menu's parent, so
    // it does not need the menu any more. If the parent is destroyed before the call runs, Qt
    // drops it; a menu made without a parent runs no action at all.
    connect(item, &QAction::triggered, this, [owner, action = std::move(action)] {
        if (owner)
            QMetaObject::invokeMethod(owner.data(), action, Qt::QueuedConnection);
    });
    return item;
}

} // namespace vt
