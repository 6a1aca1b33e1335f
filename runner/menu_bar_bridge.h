#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class QAction;
class QMenu;
class QSystemTrayIcon;

namespace vt {

class MethodChannel;
struct MethodCall;

// The runner's end of the menu-bar channel: owns the app's tray item (the menu-bar item of this
// desktop). Each "update" sets the look (disabled, normal or yellow warning tint, a count painted on
// the symbol and added to the tooltip) and replaces the menu whole; picking an action item with an
// id sends "action" back. Without a system tray the item stays hidden but every update is applied
// to it, so the state and menu remain inspectable. Whether the desktop has a system tray it answers
// to "trayAvailable" and tells the app ("tray" with "available") whenever that changes, as seen
// each time the application becomes active (looking may ask the session bus, so not at every
// update). Created by the main window at set-up and kept for the process; UI thread only.
class MenuBarBridge : public QObject
{
    Q_OBJECT
public:
    static constexpr int iconSize = 22;

    explicit MenuBarBridge(MethodChannel *channel, QObject *parent = nullptr);
    ~MenuBarBridge() override;

    QSystemTrayIcon *item() const { return m_item.get(); }
    // The current menu (an empty one until the first update).
    QMenu *menu() const { return m_menu.get(); }
    bool appearsDisabled() const { return m_disabled; }
    // The warning tint, or an invalid colour for none.
    QColor tint() const { return m_tint; }
    // " " + the count when it is above 0, else empty.
    QString title() const { return m_title; }
    // The tooltip the app gave (null when none).
    QString toolTip() const { return m_toolTip; }

    // Applies one state map as "update" does.
    void apply(const QVariantMap &state);

    // How the tray is looked for (QSystemTrayIcon::isSystemTrayAvailable by default).
    void setTrayCheck(std::function<bool()> check) { m_trayCheck = std::move(check); }
    // Looks for the tray again and tells the app when the answer changed.
    void recheckTray();
    bool trayAvailable() const { return m_trayAvailable; }

    // The symbol as drawn for the given look.
    static QIcon drawIcon(bool disabled, const QColor &tint, const QString &countText);

private:
    QCoro::Task<QVariant> handle(MethodCall call);
    QAction *actionItem(QMenu *menu, const QVariantMap &entry);
    void pick(QAction *action);
    void showWhenPossible();

    QPointer<MethodChannel> m_channel;
    std::unique_ptr<QSystemTrayIcon> m_item;
    std::unique_ptr<QMenu> m_menu;
    bool m_disabled = true;
    QColor m_tint;
    QString m_title;
    QString m_toolTip;
    std::function<bool()> m_trayCheck;
    bool m_trayAvailable = false;
};

} // namespace vt
