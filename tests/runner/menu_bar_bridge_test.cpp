/*
 * These tests drive the runner's tray bridge from the app's end of the menu-bar channel and read
 * the result back from its Qt menu, tray item, tint and title. State travels one way as an
 * "update" call carrying a map, and picks travel back as "action" events carrying an id. The
 * fixture puts both channel ends on one engine, so a test awaits an update before it looks at the
 * menu, and lets the event loop run before it looks at recorded picks. The last test swaps the raw
 * end for the typed app port and the bare bridge for the one a main window sets up.
 */
#include "runner/menu_bar_bridge.h"

#include "engine/channel_names.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "platform/runner/runner_menu_bar.h"
#include "runner/main_window.h"
#include "support/async.h"

#include <QAction>
#include <QMenu>
#include <QSystemTrayIcon>

#include <gtest/gtest.h>

namespace vt {
namespace {

// A null id and an invalid flag leave their keys out of the map altogether. A test can thus tell
// an absent key from one that holds a value of the wrong type.
QVariantMap action(const QString &id, const QString &label, QVariant checked = {}, QVariant enabled = {})
{
    QVariantMap m{{QStringLiteral("kind"), QStringLiteral("action")}, {QStringLiteral("label"), label}};
    if (!id.isNull())
        m.insert(QStringLiteral("id"), id);
    if (checked.isValid())
        m.insert(QStringLiteral("checked"), checked);
    if (enabled.isValid())
        m.insert(QStringLiteral("enabled"), enabled);
    return m;
}

// Builds an entry with no id and no flags. The label key is left out when the label is null, as
// for a bare separator.
QVariantMap entry(const QString &kind, const QString &label = {})
{
    QVariantMap m{{QStringLiteral("kind"), kind}};
    if (!label.isNull())
        m.insert(QStringLiteral("label"), label);
    return m;
}

// The runner's bridge on its channel and the app's raw end, which records the "action" events.
class MenuBarBridgeTest : public ::testing::Test
{
protected:
    // The engine is handed to the channels and the bridge as their parent, so the fixture keeps
    // plain pointers and deletes nothing itself. The handler is installed before a test can
    // trigger an item, so no pick goes unrecorded.
    void SetUp() override
    {
        native = new MethodChannel(engine.messenger(), channels::menubar, ChannelSide::native, &engine);
        bridge = new MenuBarBridge(native, &engine);
        app = new MethodChannel(engine.messenger(), channels::menubar, ChannelSide::app, &engine);
        app->setMethodCallHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
            // A pick of the item with id "p1" is stored as "action:p1". A call without an id would
            // still show up, as "action:", so a wrongly sent event cannot hide.
            events << call.method + QLatin1Char(':') + call.argumentMap().value(QStringLiteral("id")).toString();
            co_return QVariant();
        });
    }

    // Returns only once the bridge has answered, so the menu can be read right after it. A refused
    // call leaves through the ChannelError that the await throws.
    QVariant update(const QVariant &state) { return test::await(app->invokeMethod(QStringLiteral("update"), state)); }

    Engine engine;
    MethodChannel *native = nullptr;
    MethodChannel *app = nullptr;
    MenuBarBridge *bridge = nullptr;
    QStringList events;
};

TEST_F(MenuBarBridgeTest, BuildsTheMenuFromTheItemsAndReportsPickedActions)
{
    // Before the first update the bridge already looks off, and its empty menu is already attached
    // to the tray item.
    EXPECT_TRUE(bridge->appearsDisabled());
    EXPECT_TRUE(bridge->menu()->actions().isEmpty());
    EXPECT_EQ(bridge->item()->contextMenu(), bridge->menu());

    const QVariantMap state{
        {QStringLiteral("mode"), QStringLiteral("on")},
         {QStringLiteral("count"), 3},
          {QStringLiteral("tooltip"), QStringLiteral("미리보기")},
           {QStringLiteral("items"),
               QVariantList{entry(QStringLiteral("header"), QStringLiteral("이 맥")),
                                  entry(QStringLiteral("separator")),
                                        entry(QStringLiteral("submenu"), QStringLiteral("빈 목록")),
                                              action(QStringLiteral("off"), QStringLiteral("끄기"), {}, false),
                                                     action(QStringLiteral("p1"), QStringLiteral("Docs & API"), true),
                                                            action(QString(), QStringLiteral("아이디 없음"))}},
                                  };
    // A null answer is the success reply here; a call that is not implemented throws instead.
    EXPECT_TRUE(update(state).isNull());

    QMenu *menu = bridge->menu();
    EXPECT_EQ(bridge->item()->contextMenu(), menu);
    const QList<QAction *> actions = menu->actions();
    // Stops the test on a wrong size, because the indexes below would run past the end of the
    // list.
    ASSERT_EQ(actions.size(), 6);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("이 맥"));
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[1]->isSeparator());
    ASSERT_TRUE(actions[2]->menu());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("빈 목록"));
    // This submenu was sent without children, so it still gets a menu but cannot be opened.
    EXPECT_FALSE(actions[2]->isEnabled());
    EXPECT_FALSE(actions[3]->isEnabled());
    EXPECT_FALSE(actions[3]->isChecked());
    EXPECT_TRUE(actions[4]->isEnabled());
    EXPECT_TRUE(actions[4]->isChecked());
    EXPECT_EQ(actions[4]->text(), QStringLiteral("Docs && API")); // shown as written, not as a mnemonic
    // Neither "checked" nor "enabled" was sent for this item, and a missing "checked" reads as
    // unmarked.
    EXPECT_FALSE(actions[5]->isChecked());

    // The title is a space followed by the count, and the tooltip is the sent text followed by
    // that same title: "미리보기" and " 3" give "미리보기 3".
    EXPECT_EQ(bridge->title(), QStringLiteral(" 3"));
    EXPECT_EQ(bridge->item()->toolTip(), QStringLiteral("미리보기 3"));

    actions[4]->trigger();
    actions[5]->trigger(); // no id: nothing is sent
    actions[4]->trigger();
    // Events cross the channel asynchronously. Letting the loop run gives an unwanted third event
    // the chance to arrive before the exact comparison.
    test::drainEvents(20);
    EXPECT_EQ(events, (QStringList{QStringLiteral("action:p1"), QStringLiteral("action:p1")}));
    EXPECT_TRUE(actions[4]->isChecked()); // the mark stays as the app set it
}

// Mode and count act separately: the mode picks disabled, plain or yellow, and the count alone
// decides the title.
TEST_F(MenuBarBridgeTest, ModeAndCountSetTheLook)
{
    struct Case {
        const char *name;
        QVariantMap state;
        bool disabled;
        bool yellow;
        QString title;
    };
    // Only "warn" tints, and a missing or non-text mode falls back to the disabled look. The count
    // must be a positive integer: 3 gives " 3", while 0, -4 and the double 3.0 give an empty
    // title.
    const Case cases[] = {
        {"warn with 3",
         {{QStringLiteral("mode"), QStringLiteral("warn")}, {QStringLiteral("count"), 3}},
          false,
          true,
          QStringLiteral(" 3")},
         {"on with 0",
          {{QStringLiteral("mode"), QStringLiteral("on")}, {QStringLiteral("count"), 0}}, false, false, QString()},
          {"off draws disabled whatever the count",
           {{QStringLiteral("mode"), QStringLiteral("off")}, {QStringLiteral("count"), 5}},
            true,
            false,
            QStringLiteral(" 5")},
           {"missing mode is off",
            {{QStringLiteral("count"), 2}}, true, false, QStringLiteral(" 2")},
            {"a mode that is not text is off", {{QStringLiteral("mode"), 1}}, true, false, QString()},
             {"a real count is no count",
              {{QStringLiteral("mode"), QStringLiteral("on")}, {QStringLiteral("count"), 3.0}}, false, false,
                QString()},
              {"a negative count shows nothing",
               {{QStringLiteral("mode"), QStringLiteral("on")}, {QStringLiteral("count"), -4}}, false, false,
                 QString()},
              };
    // One bridge serves all the cases in turn, so each update must also clear what the one before
    // it set. The yellow of the first case has to be gone in the second.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        update(c.state);
        EXPECT_EQ(bridge->appearsDisabled(), c.disabled);
        // An invalid colour stands for no tint, so validity alone tells the yellow cases from the
        // rest.
        EXPECT_EQ(bridge->tint().isValid(), c.yellow);
        if (c.yellow) {
            EXPECT_EQ(bridge->tint(), QColor(0xFF, 0xCC, 0x00));
        }
        EXPECT_EQ(bridge->title(), c.title);
        // No tooltip: the count alone.
        EXPECT_EQ(bridge->item()->toolTip(), c.title.trimmed());
        // The icon has to be there in every mode, the disabled look included.
        EXPECT_FALSE(bridge->item()->icon().isNull());
    }
}

TEST_F(MenuBarBridgeTest, MalformedEntriesTakeTheirDefaultsAndEveryUpdateReplacesTheMenu)
{
    const QVariantMap submenu{
        {QStringLiteral("kind"), QStringLiteral("submenu")},
         {QStringLiteral("label"), QStringLiteral("미리보기")},
          {QStringLiteral("children"), QVariantList{entry(QStringLiteral("separator"), QStringLiteral("나눔")),
                                                          action(QStringLiteral("c2"), QStringLiteral("둘"))}},
          };
    // Both flags are given as text, "yes" for checked and "no" for enabled. If they were converted
    // or guessed at, the item would come out marked or disabled.
    QVariantMap noKind =
        action(QStringLiteral("n"), QStringLiteral("종류 없음"), QStringLiteral("yes"), QStringLiteral("no"));
    noKind.remove(QStringLiteral("kind"));
    QVariantMap badId = action(QString(), QStringLiteral("숫자 아이디"));
    // The helper takes the id as a string only, so the number is put in afterwards.
    badId.insert(QStringLiteral("id"), 7);
    // The tooltip here is a key that is present but holds a null, which is a different input from
    // a missing key. Both end as an empty tooltip.
    update(QVariantMap{
        {QStringLiteral("mode"), QStringLiteral("on")},
         {QStringLiteral("tooltip"), QVariant::fromValue(nullptr)},
          {QStringLiteral("items"),
              QVariantList{submenu, noKind,
                           entry(QStringLiteral("toggle"), QStringLiteral("모르는 종류")), badId,
                                 QStringLiteral("not a map"),
                                                QVariantMap{{QStringLiteral("kind"), QStringLiteral("submenu")},
                                                             {QStringLiteral("label"), QStringLiteral("없음")}}}},
              });
    const QList<QAction *> actions = bridge->menu()->actions();
    // Six entries give six items. Nothing malformed is dropped, so positions in the menu still
    // match positions in the sent list.
    ASSERT_EQ(actions.size(), 6);
    // A child of kind "separator" is still an action item; the submenu is enabled.
    ASSERT_TRUE(actions[0]->menu());
    // Having children is what enables a submenu; compare the last item, which has none.
    EXPECT_TRUE(actions[0]->isEnabled());
    const QList<QAction *> children = actions[0]->menu()->actions();
    ASSERT_EQ(children.size(), 2);
    EXPECT_FALSE(children[0]->isSeparator());
    EXPECT_EQ(children[0]->text(), QStringLiteral("나눔"));
    // Without a kind, or with an unknown one: action items; non-boolean flags take their defaults.
    EXPECT_EQ(actions[1]->text(), QStringLiteral("종류 없음"));
    // The text "no" is not taken as false, so the default of enabled stays. In the same way "yes"
    // leaves the item unmarked.
    EXPECT_TRUE(actions[1]->isEnabled());
    EXPECT_FALSE(actions[1]->isChecked());
    EXPECT_EQ(actions[2]->text(), QStringLiteral("모르는 종류"));
    EXPECT_EQ(actions[4]->text(), QString()); // an entry that is not a map: an empty action item
    ASSERT_TRUE(actions[5]->menu());
    EXPECT_FALSE(actions[5]->isEnabled()); // "children" missing
    EXPECT_EQ(bridge->toolTip(), QString());

    // Items inside a submenu report their own id just as top-level ones do, with no trace of the
    // parent.
    children[1]->trigger();
    actions[3]->trigger(); // an id that is not text sends nothing
    test::drainEvents(20);
    // The single event also proves that the number 7 was not turned into the id "7".
    EXPECT_EQ(events, QStringList{QStringLiteral("action:c2")});

    // Without "items" the menu is emptied.
    update(QVariantMap{{QStringLiteral("mode"), QStringLiteral("on")}});
    // The menu is asked for its actions again, since the list taken earlier describes the previous
    // update.
    EXPECT_TRUE(bridge->menu()->actions().isEmpty());
}

TEST_F(MenuBarBridgeTest, OnlyUpdateWithAMapIsImplemented)
{
    // Sets a yellow look and one item first. The bridge starts with neither, so the checks at the
    // end can tell "left alone" from "reset".
    update(QVariantMap{{QStringLiteral("mode"), QStringLiteral("warn")},
                        {QStringLiteral("items"), QVariantList{entry(QStringLiteral("header"), QStringLiteral("h"))}}});
    // The first two calls have the right method with arguments that are not a map, the third a
    // proper map under an unknown method. Each condition is thus tried by itself.
    for (const auto &[method, args] :
         {std::pair{QStringLiteral("update"), QVariant(QStringLiteral("warn"))},
                    std::pair{QStringLiteral("update"), QVariant()},
                              std::pair{QStringLiteral("setTitle"), QVariant(QVariantMap())}}) {
        SCOPED_TRACE(method.toStdString());
        try {
            test::await(app->invokeMethod(method, args));
            // Reached only when the await returns instead of throwing, which means the call was
            // accepted.
            ADD_FAILURE() << "answered";
        } catch (const ChannelError &e) {
            EXPECT_EQ(e.kind(), ChannelError::Kind::notImplemented);
        }
    }
    // The look and the menu stay as they were.
    EXPECT_TRUE(bridge->tint().isValid());
    EXPECT_EQ(bridge->menu()->actions().size(), 1);
}

// Runs the whole path with typed state: the app's port encodes it, the window's own bridge builds
// the menu, and picks return as a signal carrying the id.
TEST(MenuBarBridgeWindow, TheAppsMenuBarReachesTheWindowsTrayItem)
{
    Engine engine;
    MainWindow window(engine);
    window.setUp();
    // The bridges are looked up after setUp(), and the test stops here if one is absent, since the
    // pointer is dereferenced below.
    ASSERT_TRUE(window.menuBarBridge());
    ASSERT_TRUE(window.notifyBridge());
    RunnerMenuBar menuBar(*engine.messenger());
    QStringList chosen;
    QObject::connect(&menuBar, &MenuBar::actions, [&chosen](const QString &id) { chosen << id; });

    MenuBarState state;
    state.mode = MenuBarMode::warn;
    state.count = 2;
    state.tooltip = QStringLiteral("터널");
    // The nested action with id "on:1" sits inside the third entry, and the fourth is a marked
    // top-level action. The two picks below therefore cover both depths.
    state.items = {MenuBarHeader{
        QStringLiteral("미리보기")}, menuBarSeparator,
        MenuBarSubmenu{QStringLiteral("켜기"), {MenuBarAction{QStringLiteral("on:1"), QStringLiteral("docs")}}},
                                      MenuBarAction{QStringLiteral("open"), QStringLiteral("열기"), true, true}};
    test::await(menuBar.update(state));
    MenuBarBridge *bridge = window.menuBarBridge();
    EXPECT_EQ(bridge->title(), QStringLiteral(" 2"));
    EXPECT_TRUE(bridge->tint().isValid());
    EXPECT_EQ(bridge->item()->toolTip(), QStringLiteral("터널 2"));
    const QList<QAction *> actions = bridge->menu()->actions();
    ASSERT_EQ(actions.size(), 4);
    EXPECT_TRUE(actions[3]->isChecked());
    actions[2]->menu()->actions().at(0)->trigger();
    actions[3]->trigger();
    // Waits for both picks, because they arrive through the event loop. The comparison after it
    // also fixes their order.
    ASSERT_TRUE(test::spinUntil([&chosen] { return chosen.size() == 2; }));
    EXPECT_EQ(chosen, (QStringList{QStringLiteral("on:1"), QStringLiteral("open")}));
}

} // namespace
} // namespace vt
