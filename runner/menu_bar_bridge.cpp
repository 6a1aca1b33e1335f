#include "runner/menu_bar_bridge.h"

#include "engine/method_channel.h"

#include <QAction>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QSystemTrayIcon>

namespace vt {

namespace {

// The system yellow of the platform the item was designed on.
const QColor systemYellow(0xFF, 0xCC, 0x00);

QCoro::Task<QVariant> nullAnswer()
{
    co_return QVariant();
}

QString textOr(const QVariantMap &map, const QString &key, const QString &fallback = QString())
{
    const QVariant v = map.value(key);
    return v.typeId() == QMetaType::QString ? v.toString() : fallback;
}

bool isInteger(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::ULong:
    case QMetaType::ULongLong:
        return true;
    default:
        return false;
    }
}

QVariantList listOr(const QVariantMap &map, const QString &key)
{
    const QVariant v = map.value(key);
    return v.typeId() == QMetaType::QVariantList ? v.toList() : QVariantList();
}

// Menu texts are shown as given: '&' would otherwise mark a mnemonic.
QString menuText(const QString &label)
{
    QString text = label;
    text.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return text;
}

std::unique_ptr<QMenu> newMenu()
{
    auto menu = std::make_unique<QMenu>();
    menu->setObjectName(QStringLiteral("menuBarMenu"));
    return menu;
}

// Two opposed arrows, the item's one symbol. Panels may be light or dark, so the glyph gets a thin
// dark halo under its colour and reads on either.
void drawArrows(QPainter &p, const QRectF &box, const QColor &color, const QColor &halo)
{
    const qreal left = box.left() + box.width() * 0.15;
    const qreal right = box.right() - box.width() * 0.15;
    const qreal head = box.width() * 0.18;
    const qreal upper = box.top() + box.height() * 0.35;
    const qreal lower = box.top() + box.height() * 0.65;
    QPainterPath path;
    // Upper arrow points left, lower arrow points right.
    path.moveTo(right, upper);
    path.lineTo(left, upper);
    path.moveTo(left + head, upper - head);
    path.lineTo(left, upper);
    path.lineTo(left + head, upper + head);
    path.moveTo(left, lower);
    path.lineTo(right, lower);
    path.moveTo(right - head, lower - head);
    path.lineTo(right, lower);
    path.lineTo(right - head, lower + head);
    const qreal width = box.width() / 11.0;
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(halo, width + 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
    p.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(path);
}

} // namespace

MenuBarBridge::MenuBarBridge(MethodChannel *channel, QObject *parent)
    : QObject(parent)
    , m_channel(channel)
    , m_item(std::make_unique<QSystemTrayIcon>())
    , m_menu(newMenu())
    , m_trayCheck([] { return QSystemTrayIcon::isSystemTrayAvailable(); })
{
    m_trayAvailable = m_trayCheck();
    m_item->setObjectName(QStringLiteral("menuBarItem"));
    m_item->setIcon(drawIcon(m_disabled, m_tint, m_title));
    m_item->setContextMenu(m_menu.get());
    // A plain click opens the menu too, as the item does where it was designed.
    connect(m_item.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::Trigger && m_menu)
            m_menu->popup(QCursor::pos());
    });
    showWhenPossible();

    QPointer<MenuBarBridge> weak(this);
    m_channel->setMethodCallHandler([weak](MethodCall call) -> QCoro::Task<QVariant> {
        if (!weak)
            return nullAnswer();
        return weak->handle(std::move(call));
    });
    // A tray that starts after the app (a panel restarted) is found when the person comes back.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            recheckTray();
    });
}

void MenuBarBridge::recheckTray()
{
    const bool available = m_trayCheck && m_trayCheck();
    if (available == m_trayAvailable)
        return;
    m_trayAvailable = available;
    showWhenPossible();
    if (m_channel)
        m_channel->send(QStringLiteral("tray"), QVariantMap{{QStringLiteral("available"), available}});
}

MenuBarBridge::~MenuBarBridge()
{
    if (m_item)
        m_item->setContextMenu(nullptr);
}

QCoro::Task<QVariant> MenuBarBridge::handle(MethodCall call)
{
    if (call.method == QLatin1String("trayAvailable")) {
        recheckTray();
        co_return m_trayAvailable;
    }
    if (call.method != QLatin1String("update") || call.arguments.typeId() != QMetaType::QVariantMap)
        throw ChannelError::notImplemented(call.method);
    apply(call.arguments.toMap());
    co_return QVariant();
}

void MenuBarBridge::apply(const QVariantMap &state)
{
    const QString mode = textOr(state, QStringLiteral("mode"), QStringLiteral("off"));
    m_disabled = mode == QLatin1String("off");
    m_tint = mode == QLatin1String("warn") ? systemYellow : QColor();
    const QVariant count = state.value(QStringLiteral("count"));
    m_title = isInteger(count) && count.toLongLong() > 0 ? QStringLiteral(" ") + QString::number(count.toLongLong())
                                                         : QString();
    m_toolTip = textOr(state, QStringLiteral("tooltip"));

    m_item->setIcon(drawIcon(m_disabled, m_tint, m_title.trimmed()));
    // The tray has no title beside the symbol: the count also goes at the end of the tooltip.
    m_item->setToolTip(m_toolTip.isEmpty() ? m_title.trimmed() : m_toolTip + m_title);

    std::unique_ptr<QMenu> menu = newMenu();
    for (const QVariant &value : listOr(state, QStringLiteral("items"))) {
        const QVariantMap entry = value.toMap();
        const QString kind = textOr(entry, QStringLiteral("kind"), QStringLiteral("action"));
        const QString label = textOr(entry, QStringLiteral("label"));
        if (kind == QLatin1String("separator")) {
            menu->addSeparator();
        } else if (kind == QLatin1String("header")) {
            QAction *header = menu->addAction(menuText(label));
            header->setEnabled(false);
        } else if (kind == QLatin1String("submenu")) {
            QMenu *sub = menu->addMenu(menuText(label));
            // Every child is an action item, whatever kind it names.
            for (const QVariant &child : listOr(entry, QStringLiteral("children")))
                actionItem(sub, child.toMap());
            sub->menuAction()->setEnabled(!sub->actions().isEmpty());
        } else {
            actionItem(menu.get(), entry);
        }
    }
    m_item->setContextMenu(menu.get());
    std::unique_ptr<QMenu> old = std::exchange(m_menu, std::move(menu));
    // The old menu may be the one whose item was just picked: let that delivery finish first.
    old.release()->deleteLater();
    showWhenPossible();
}

QAction *MenuBarBridge::actionItem(QMenu *menu, const QVariantMap &entry)
{
    QAction *action = menu->addAction(menuText(textOr(entry, QStringLiteral("label"))));
    const QVariant id = entry.value(QStringLiteral("id"));
    if (id.typeId() == QMetaType::QString)
        action->setData(id.toString());
    const bool checked = entry.value(QStringLiteral("checked")).typeId() == QMetaType::Bool
                                     && entry.value(QStringLiteral("checked")).toBool();
    // Only a checked item carries a check box: an unchecked one looks like a plain item.
    action->setCheckable(checked);
    action->setChecked(checked);
    const QVariant enabled = entry.value(QStringLiteral("enabled"));
    action->setEnabled(enabled.typeId() == QMetaType::Bool ? enabled.toBool() : true);
    connect(action, &QAction::triggered, this, [this, action] { pick(action); });
    return action;
}

void MenuBarBridge::pick(QAction *action)
{
    // The mark stays as the app set it until its next state.
    if (action->isCheckable())
        action->setChecked(true);
    const QVariant id = action->data();
    if (id.typeId() == QMetaType::QString && m_channel)
        m_channel->send(QStringLiteral("action"), QVariantMap{{QStringLiteral("id"), id.toString()}});
}

void MenuBarBridge::showWhenPossible()
{
    if (!m_item->isVisible() && m_trayAvailable)
        m_item->show();
}

QIcon MenuBarBridge::drawIcon(bool disabled, const QColor &tint, const QString &countText)
{
    QIcon icon;
    for (const int scale : {1, 2}) {
        const int side = iconSize * scale;
        QPixmap pixmap(side, side);
        pixmap.setDevicePixelRatio(scale);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        // The disabled look is the whole symbol faded.
        p.setOpacity(disabled ? 0.4 : 1.0);
        const QColor color = tint.isValid() ? tint : QColor(0xF2, 0xF2, 0xF2);
        drawArrows(p, QRectF(0, 0, iconSize, iconSize), color, QColor(0, 0, 0, 150));
        if (!countText.isEmpty()) {
            // A badge in the lower right corner with the number.
            QFont font = p.font();
            font.setPixelSize(10);
            font.setBold(true);
            p.setFont(font);
            const qreal width = std::max<qreal>(12, QFontMetricsF(font).horizontalAdvance(countText) + 4);
            const QRectF badge(iconSize - width, iconSize - 12, width, 12);
            p.setPen(Qt::NoPen);
            p.setBrush(tint.isValid() ? tint : QColor(0xE5, 0x48, 0x4D));
            p.drawRoundedRect(badge, 6, 6);
            p.setPen(tint.isValid() ? QColor(Qt::black) : QColor(Qt::white));
            p.drawText(badge, Qt::AlignCenter, countText);
        }
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace vt
