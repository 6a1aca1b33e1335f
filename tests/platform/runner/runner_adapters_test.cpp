/*
 * Exercises the notifier and menu bar adapters over an in-process engine, with the test playing
 * the runner on the native side of the same channels. Calls go from an adapter through the
 * messenger to a handler that records them and answers as the test directs. Events go the other
 * way, from a native channel to the signals of the adapters. The tests also tell apart a runner
 * that answers with an error and a channel where no runner is registered, because the adapters
 * treat these differently.
 */
#include "engine/channel_names.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "platform/runner/runner_menu_bar.h"
#include "platform/runner/runner_notifier.h"
#include "support/async.h"

#include <gtest/gtest.h>

#include <functional>

namespace vt {
namespace {

// A runner end whose answers the test sets; it records the calls it receives.
class FakeRunnerEnd
{
public:
    // The handler captures this, so the object has to stay where it was built while calls can
    // arrive. Each call is recorded before it is answered, so a call whose answer throws is still
    // found in the list.
    FakeRunnerEnd(Engine &engine, const QString &name)
        : channel(engine.messenger(), name, ChannelSide::native)
    {
        channel.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
            calls << call;
            co_return answer(call);
        });
    }

    MethodChannel channel;
    QList<MethodCall> calls;
    // Replaced by tests between calls; until then each call gets a null answer.
    std::function<QVariant(const MethodCall &)> answer = [](const MethodCall &) { return QVariant(); };
};

// The code given here is what the notifier puts into its reply: UN_ERR comes back from post as
// "error: UN_ERR".
ChannelError platformError()
{
    return ChannelError::platform(QStringLiteral("UN_ERR"), QStringLiteral("failed"));
}

TEST(RunnerNotifier, PostSendsTheThreeTextsAndTurnsRunnerFailuresIntoReplies)
{
    Engine engine;
    FakeRunnerEnd runner(engine, channels::notify);
    RunnerNotifier notifier(*engine.messenger());

    runner.answer = [](const MethodCall &) { return QVariant(QStringLiteral("sent")); };
    EXPECT_EQ(test::await(notifier.post(QStringLiteral("wr-1"), QStringLiteral("T"), QStringLiteral("B"))),
                          QStringLiteral("sent"));
    ASSERT_EQ(runner.calls.size(), 1);
    EXPECT_EQ(runner.calls[0].method, QStringLiteral("post"));
    EXPECT_EQ(runner.calls[0].arguments.toMap(), (QVariantMap{{QStringLiteral("id"), QStringLiteral("wr-1")},
                                                               {QStringLiteral("title"), QStringLiteral("T")},
                                                                {QStringLiteral("body"), QStringLiteral("B")}}));

    // A null answer is no valid result and becomes the plain text "error", while a platform error
    // adds its code. Neither reaches the caller as an exception.
    runner.answer = [](const MethodCall &) { return QVariant(); };
    EXPECT_EQ(test::await(notifier.post(QStringLiteral("a"), QString(), QString())), QStringLiteral("error"));
    runner.answer = [](const MethodCall &) -> QVariant { throw platformError(); };
    EXPECT_EQ(test::await(notifier.post(QStringLiteral("a"), QString(), QString())), QStringLiteral("error: UN_ERR"));
}

TEST(RunnerNotifier, AccessMapsTheAnswerByName)
{
    Engine engine;
    FakeRunnerEnd runner(engine, channels::notify);
    RunnerNotifier notifier(*engine.messenger());
    // Names match exactly, so "Allowed" with a capital counts as unknown, and so does an answer
    // that is not a text, such as true or null.
    const std::pair<QVariant, NotifyAccess> cases[] = {
        {QStringLiteral("allowed"), NotifyAccess::allowed}, {QStringLiteral("notAsked"), NotifyAccess::notAsked},
                                                             {QStringLiteral("off"), NotifyAccess::off},
                                                              {QStringLiteral("unknown"), NotifyAccess::unknown},
                                                               {QStringLiteral("Allowed"), NotifyAccess::unknown},
                                                                {QVariant(true), NotifyAccess::unknown},
                                                                {QVariant(), NotifyAccess::unknown},
                                                              };
    for (const auto &[reply, expected] : cases) {
        SCOPED_TRACE(reply.toString().toStdString());
        runner.answer = [reply](const MethodCall &) { return reply; };
        EXPECT_EQ(test::await(notifier.access()), expected);
    }
    // A failing runner gives the same result as an unreadable answer, so callers of access need no
    // handling for platform errors.
    runner.answer = [](const MethodCall &) -> QVariant { throw platformError(); };
    EXPECT_EQ(test::await(notifier.access()), NotifyAccess::unknown);
    // Opening the settings ignores the answer and a failure.
    test::await(notifier.openSystemSettings());
    // The throwing answer is still set at this point, so this also shows that the request went out
    // before its failure was swallowed.
    EXPECT_EQ(runner.calls.last().method, QStringLiteral("openSettings"));
}

// A missing runner is the one failure here that is not folded into a reply or into unknown: it
// leaves both methods as a ChannelError of kind missingEnd.
TEST(RunnerNotifier, WithoutARunnerEndPostAndAccessFail)
{
    Engine engine;
    RunnerNotifier notifier(*engine.messenger());
    for (const std::function<void()> &call : std::initializer_list<std::function<void()>>{
             [&] { test::await(notifier.post(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c"))); },
             [&] { test::await(notifier.access()); }}) {
        try {
            call();
            ADD_FAILURE() << "no failure";
        } catch (const ChannelError &e) {
            EXPECT_EQ(e.kind(), ChannelError::Kind::missingEnd);
        }
    }
}

// Five calls are sent from the native side and four events come out. An id that is absent, or is
// the number 5 instead of a text, still produces an event, with an empty id. Only the unknown
// method "refresh" produces none.
TEST(RunnerAdapters, RunnerEventsReachTheStreamsWithTheirIds)
{
    Engine engine;
    MethodChannel notifyEnd(engine.messenger(), channels::notify, ChannelSide::native);
    MethodChannel menuEnd(engine.messenger(), channels::menubar, ChannelSide::native);
    RunnerNotifier notifier(*engine.messenger());
    RunnerMenuBar menuBar(*engine.messenger());
    QStringList seen;
    QObject::connect(&notifier, &Notifier::opened,
                     [&seen](const QString &id) { seen << QStringLiteral("opened:") + id; });
    QObject::connect(&menuBar, &MenuBar::actions,
                     [&seen](const QString &id) { seen << QStringLiteral("action:") + id; });

    test::await(
        notifyEnd.invokeMethod(QStringLiteral("open"), QVariantMap{{QStringLiteral("id"), QStringLiteral("wr-1")}}));
    test::await(notifyEnd.invokeMethod(QStringLiteral("open"), QVariantMap()));
    test::await(
        menuEnd.invokeMethod(QStringLiteral("action"), QVariantMap{{QStringLiteral("id"), QStringLiteral("tunnel")}}));
    test::await(menuEnd.invokeMethod(QStringLiteral("action"), QVariantMap{{QStringLiteral("id"), 5}}));
    test::await(
        menuEnd.invokeMethod(QStringLiteral("refresh"), QVariantMap{{QStringLiteral("id"), QStringLiteral("x")}}));
    EXPECT_EQ(seen, (QStringList{QStringLiteral("opened:wr-1"),
                                                QStringLiteral("opened:"), QStringLiteral("action:tunnel"),
                                                                                          QStringLiteral("action:")}));
}

// Holds one item of each kind, with the submenu at index 2, which the update test relies on. The
// inner action leaves its last two fields out and so shows their defaults, unchecked and enabled;
// the last action sets both to the opposite.
MenuBarState sampleState()
{
    MenuBarState state;
    state.mode = MenuBarMode::warn;
    state.count = 3;
    state.tooltip = QStringLiteral("공개 미리보기 3개");
    state.items = {MenuBarHeader{
        QStringLiteral("이 맥")}, menuBarSeparator,
        MenuBarSubmenu{QStringLiteral("켜기"), {MenuBarAction{QStringLiteral("on:p1"), QStringLiteral("docs")}}},
                                      MenuBarAction{QStringLiteral("stop"), QStringLiteral("끄기"), true, false}};
    return state;
}

TEST(MenuBarState, WireFormKeepsTheKeyOrder)
{
    // Compares text and not maps, because a QVariantMap sorts its keys and would hide a change in
    // their order.
    EXPECT_EQ(
        dumpJsonText(sampleState().toJson()),
        QStringLiteral(R"({"mode":"warn","count":3,"tooltip":"공개 미리보기 3개","items":[)"
                             R"({"kind":"header","label":"이 맥"},{"kind":"separator"},)"
                             R"({"kind":"submenu","label":"켜기","children":[{"kind":"action","id":"on:p1","label":"docs","checked":false,"enabled":true}]},)"
                             R"({"kind":"action","id":"stop","label":"끄기","checked":true,"enabled":false}]})"));
    EXPECT_EQ(dumpJsonText(MenuBarState{}.toJson()),
              QStringLiteral(R"({"mode":"off","count":0,"tooltip":"","items":[]})"));
}

TEST(RunnerMenuBar, UpdateSendsTheStateMapAndToleratesAMissingRunner)
{
    Engine engine;
    RunnerMenuBar menuBar(*engine.messenger());
    test::await(menuBar.update(sampleState())); // no runner end: completes

    // Registered after the adapter has already made a call, so the same adapter must find the
    // runner on its next update.
    FakeRunnerEnd runner(engine, channels::menubar);
    test::await(menuBar.update(sampleState()));
    ASSERT_EQ(runner.calls.size(), 1);
    EXPECT_EQ(runner.calls[0].method, QStringLiteral("update"));
    const QVariantMap sent = runner.calls[0].arguments.toMap();
    EXPECT_EQ(sent, sampleState().toMap());
    // QVariant treats equal numbers of different integer types as equal, so the 64-bit type of the
    // count needs a check of its own.
    EXPECT_EQ(sent.value(QStringLiteral("count")).typeId(), QMetaType::LongLong);
    const QVariantMap submenu = sent.value(QStringLiteral("items")).toList().at(2).toMap();
    EXPECT_EQ(submenu.value(
        QStringLiteral("children")).toList().at(0).toMap().value(QStringLiteral("id")), QStringLiteral("on:p1"));

    // Any other failure reaches the caller.
    runner.answer = [](const MethodCall &) -> QVariant { throw platformError(); };
    // Only the missing runner is tolerated by update; an error from a runner that is present is
    // thrown.
    EXPECT_THROW(test::await(menuBar.update(sampleState())), ChannelError);
}

} // namespace
} // namespace vt
