/*
 * Follows links from the runner's side of the link channel to the single listener of
 * RunnerDeepLinks. Links arrive in two ways: as the answer to a "ready" call that the adapter
 * makes, and as later "open" calls from the runner. Both feed one ordered stream, which holds
 * links back while no listener is subscribed.
 */
#include "platform/runner/runner_deep_links.h"

#include "engine/channel_names.h"
#include "engine/method_channel.h"
#include "support/async.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

QStringList texts(const QList<QUrl> &urls)
{
    QStringList out;
    for (const QUrl &u : urls)
        out << u.toString();
    return out;
}

TEST(RunnerDeepLinks, HeldLinksComeFirstInOrderThenLaterOpens)
{
    BinaryMessenger messenger;
    MethodChannel runner(&messenger, channels::link, ChannelSide::native);
    int readyCalls = 0;
    runner.setMethodCallHandler([&readyCalls](MethodCall call) -> QCoro::Task<QVariant> {
        if (call.method != QLatin1String("ready"))
            throw ChannelError::notImplemented();
        ++readyCalls;
        // What the runner held: two links, one thing that is not a text.
        co_return QVariantList{QStringLiteral("velmar-term://work/wr-1"), 17,
                                              QStringLiteral("velmar-term://work/wr-2")};
    });

    RunnerDeepLinks links(&messenger);
    QObject listener;
    QList<QUrl> received;
    links.links().listen(&listener, [&received](const QUrl &u) { received << u; });
    // The held links come with the answer to "ready", which arrives through the event loop. Two
    // are expected from three entries, since the number 17 is skipped without spoiling its
    // neighbours.
    ASSERT_TRUE(test::spinUntil([&] { return received.size() == 2; }));

    test::await(runner.invokeMethod(QStringLiteral("open"), QStringLiteral("velmar-term://work/wr-3")));
    // Not a plain text: dropped without a word.
    test::await(runner.invokeMethod(
        QStringLiteral("open"), QVariantMap{{QStringLiteral("url"), QStringLiteral("velmar-term://x")}}));
    test::await(runner.invokeMethod(QStringLiteral("open"), 5));
    test::await(runner.invokeMethod(QStringLiteral("open"), QString()));
    // Waits for at least three and then keeps the loop running, so that a link wrongly made from
    // one of the three bad calls would turn up in the exact comparison below.
    ASSERT_TRUE(test::spinUntil([&] { return received.size() >= 3; }));
    test::drainEvents(20);

    EXPECT_EQ(readyCalls, 1);
    EXPECT_EQ(texts(received), (QStringList{QStringLiteral("velmar-term://work/wr-1"),
                                                           QStringLiteral("velmar-term://work/wr-2"),
                                                                          QStringLiteral("velmar-term://work/wr-3")}));
}

TEST(RunnerDeepLinks, KeepsLinksUntilItsOneListenerSubscribes)
{
    BinaryMessenger messenger;
    MethodChannel runner(&messenger, channels::link, ChannelSide::native);
    RunnerDeepLinks links(&messenger); // "ready" finds no handler: ignored
    // Lets the "ready" call go out and fail before a handler exists; the links in this test can
    // then come only from "open" calls.
    test::drainEvents(20);
    runner.setMethodCallHandler([](MethodCall) -> QCoro::Task<QVariant> { co_return QVariantList(); });

    test::await(runner.invokeMethod(QStringLiteral("open"), QStringLiteral("velmar-term://a")));
    test::await(runner.invokeMethod(QStringLiteral("open"), QStringLiteral("velmar-term://b")));

    QList<QUrl> received;
    {
        // Owns the subscription: when it is destroyed at the end of the block, the stream is free
        // for another listener.
        QObject first;
        links.links().listen(&first, [&received](const QUrl &u) { received << u; });
        QObject second;
        // A second listener is refused while the first is alive, and the refusal leaves the first
        // one working, as the two links received next show.
        EXPECT_THROW(links.links().listen(&second, [](const QUrl &) {}), std::logic_error);
        ASSERT_TRUE(test::spinUntil([&] { return received.size() == 2; }));
    }
    // The listener's owner is gone: what comes now waits for the next listener.
    test::await(runner.invokeMethod(QStringLiteral("open"), QStringLiteral("velmar-term://c")));
    test::drainEvents(10);
    EXPECT_EQ(received.size(), 2);
    QObject third;
    links.links().listen(&third, [&received](const QUrl &u) { received << u; });
    // The third listener gets only the link that was waiting: the count goes from 2 to 3, so the
    // first two are not replayed.
    ASSERT_TRUE(test::spinUntil([&] { return received.size() == 3; }));
    EXPECT_EQ(texts(received),
              (QStringList{QStringLiteral("velmar-term://a"), QStringLiteral("velmar-term://b"),
                                                                             QStringLiteral("velmar-term://c")}));
}

} // namespace
} // namespace vt
