// Idle calls on the UI thread's real event loop: they wait for every posted event, timer and
// chain of posted work, and never reach an object that is gone.
#include "platform/system/idle_call.h"

#include "support/async.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace vt::idle_call_test {
namespace {

bool glibLoop()
{
    return QAbstractEventDispatcher::instance()->inherits("QEventDispatcherGlib");
}

TEST(IdleCall, WaitsForPostedWorkTimersAndChainsOfPostedWork)
{
    if (!glibLoop())
        GTEST_SKIP() << "the event loop is not GLib's: idle calls are posted calls";
    QObject context;
    QStringList order;
    callWhenIdle(&context, [&] { order << QStringLiteral("idle"); });
    QMetaObject::invokeMethod(
        &context,
        [&] {
            order << QStringLiteral("posted");
            // Posted while the loop works: still ahead of the idle call.
            QMetaObject::invokeMethod(&context, [&] { order << QStringLiteral("posted again"); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    QTimer::singleShot(0, &context, [&] { order << QStringLiteral("timer"); });
    ASSERT_TRUE(test::spinUntil([&] { return order.contains(QStringLiteral("idle")); }));
    ASSERT_EQ(order.size(), 4) << order.join(u',').toStdString();
    EXPECT_EQ(order.last(), QStringLiteral("idle")) << order.join(u',').toStdString();
}

TEST(IdleCall, RunsInOrderAndNeverAfterItsContextIsGone)
{
    auto gone = std::make_unique<QObject>();
    QObject kept;
    QStringList order;
    callWhenIdle(gone.get(), [&] { order << QStringLiteral("gone"); });
    callWhenIdle(&kept, [&] { order << QStringLiteral("first"); });
    callWhenIdle(&kept, [&] { order << QStringLiteral("second"); });
    gone.reset();
    ASSERT_TRUE(test::spinUntil([&] { return order.size() == 2; }));
    EXPECT_EQ(order, (QStringList{QStringLiteral("first"), QStringLiteral("second")}));
}

} // namespace
} // namespace vt::idle_call_test
