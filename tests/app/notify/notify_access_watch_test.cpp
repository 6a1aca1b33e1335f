#include "app/notify/notify_access_watch.h"

#include "domain/async/completer.h"
#include "domain/async/detached.h"
#include "support/async.h"

#include <QGuiApplication>

#include <gtest/gtest.h>

#include <deque>

namespace vt {
namespace {

// A notifier whose access answers the test hands out one by one.
class ScriptedNotifier : public Notifier
{
public:
    QCoro::Task<QString> post(QString, QString, QString) override { co_return QStringLiteral("sent"); }
    QCoro::Task<NotifyAccess> access() override
    {
        ++asked;
        auto completer = std::make_shared<Completer<NotifyAccess>>();
        pending.push_back(completer);
        QCoro::Task<NotifyAccess> waiting = completer->wait();
        const NotifyAccess answer = co_await waiting;
        co_return answer;
    }
    QCoro::Task<> openSystemSettings() override
    {
        ++opened;
        co_return;
    }
    // Answers the oldest question still open.
    void answer(NotifyAccess access)
    {
        auto next = pending.front();
        pending.pop_front();
        next->complete(access);
        test::drainEvents();
    }

    int asked = 0;
    int opened = 0;
    std::deque<std::shared_ptr<Completer<NotifyAccess>>> pending;
};

TEST(NotifyAccessWatch, AsksWhenBuiltAndNotifiesOnlyWhenTheValueChanges)
{
    ScriptedNotifier notifier;
    NotifyAccessWatch watch(notifier);
    int changes = 0;
    QObject::connect(&watch, &NotifyAccessWatch::changed, [&changes] { ++changes; });
    EXPECT_EQ(watch.access(), NotifyAccess::unknown);
    EXPECT_EQ(notifier.asked, 1);

    notifier.answer(NotifyAccess::unknown);
    EXPECT_EQ(changes, 0);
    detach(watch.refresh(), *QLoggingCategory::defaultCategory());
    notifier.answer(NotifyAccess::allowed);
    EXPECT_EQ(watch.access(), NotifyAccess::allowed);
    EXPECT_EQ(changes, 1);
    detach(watch.refresh(), *QLoggingCategory::defaultCategory());
    notifier.answer(NotifyAccess::allowed);
    EXPECT_EQ(changes, 1);

    // Overlapping refreshes: the answer that arrives last wins.
    detach(watch.refresh(), *QLoggingCategory::defaultCategory());
    detach(watch.refresh(), *QLoggingCategory::defaultCategory());
    notifier.answer(NotifyAccess::off);
    notifier.answer(NotifyAccess::notAsked);
    EXPECT_EQ(watch.access(), NotifyAccess::notAsked);
    EXPECT_EQ(changes, 3);

    test::await(watch.openSystemSettings());
    EXPECT_EQ(notifier.opened, 1);
}

TEST(NotifyAccessWatch, RefreshesAfterADeniedReplyAndWhenTheAppComesBack)
{
    ScriptedNotifier notifier;
    NotifyAccessWatch watch(notifier);
    notifier.answer(NotifyAccess::allowed);

    watch.noteReply(QStringLiteral("wr-1"), QStringLiteral("sent"));
    watch.noteReply(QStringLiteral("wr-2"), QStringLiteral("error: gone"));
    EXPECT_EQ(notifier.asked, 1);
    watch.noteReply(QStringLiteral("wr-3"), QStringLiteral("denied: 사람이 거절"));
    EXPECT_EQ(notifier.asked, 2);
    notifier.answer(NotifyAccess::off);
    EXPECT_EQ(watch.access(), NotifyAccess::off);

    // Leaving the app asks nothing; coming back asks again (the setting may have changed).
    auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance());
    ASSERT_TRUE(app);
    Q_EMIT app->applicationStateChanged(Qt::ApplicationInactive);
    EXPECT_EQ(notifier.asked, 2);
    Q_EMIT app->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(notifier.asked, 3);
    Q_EMIT app->applicationStateChanged(Qt::ApplicationActive);
    EXPECT_EQ(notifier.asked, 3);
    notifier.answer(NotifyAccess::allowed);
    EXPECT_EQ(watch.access(), NotifyAccess::allowed);
}

TEST(NotifyAccessWatch, AnAnswerAfterTheWatchIsGoneIsDropped)
{
    ScriptedNotifier notifier;
    auto watch = std::make_unique<NotifyAccessWatch>(notifier);
    watch.reset();
    notifier.answer(NotifyAccess::off); // must not touch the destroyed watch
    SUCCEED();
}

} // namespace
} // namespace vt
