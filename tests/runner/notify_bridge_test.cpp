/*
 * These tests send notifications from the app's notifier through the channel to the runner's
 * bridge, which passes them to a fake service on a private D-Bus. Clicks take the way back: the
 * service signals an action, the bridge activates the window and then sends the app an "open"
 * event with the id the app posted under. One event list records both steps, so their order can be
 * checked. The service begins stopped, so a test has to start it before expecting a post to
 * succeed. The last test leaves the bus aside and checks how a settings program is found on PATH.
 */
#include "runner/notify_bridge.h"

#include "engine/channel_names.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "platform/runner/runner_notifier.h"
#include "support/async.h"
#include "support/fake_notification_service.h"
#include "support/private_dbus.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt {
namespace {

using test::FakeNotificationService;

// The runner's bridge on a private bus, the app's notifier on the other end of the channel and a
// notification service that the test starts when it needs one.
class NotifyBridgeTest : public ::testing::Test
{
protected:
    // The service gets a bus connection of its own, apart from the bridge's, so calls and signals
    // really cross the bus. It is created here but not started, which lets a test see the bridge
    // without a service.
    void SetUp() override
    {
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon did not start";
        native = new MethodChannel(engine.messenger(), channels::notify, ChannelSide::native, &engine);
        bridgeBus = bus.connect();
        bridge = new NotifyBridge(
            native, bridgeBus, [this] { events << QStringLiteral("activate"); }, &engine);
        notifier = std::make_unique<RunnerNotifier>(*engine.messenger());
        QObject::connect(notifier.get(), &Notifier::opened,
                         [this](const QString &id) { events << QStringLiteral("open:") + id; });
        service = std::make_unique<FakeNotificationService>(bus.connect());
    }

    // Gives back the reply text: "sent", or one that begins with "denied" or "error".
    QString post(const QString &id, const QString &title, const QString &body)
    {
        return test::await(notifier->post(id, title, body));
    }

    // Declared first and so destroyed last, after the bridge, the notifier and the service that
    // use its connections.
    test::PrivateDBus bus;
    // QDBusConnection has no default constructor, so the field needs some initial value. SetUp
    // replaces it before the bridge is made.
    QDBusConnection bridgeBus{QString()};
    Engine engine;
    MethodChannel *native = nullptr;
    NotifyBridge *bridge = nullptr;
    std::unique_ptr<RunnerNotifier> notifier;
    std::unique_ptr<FakeNotificationService> service;
    QStringList events;
};

TEST_F(NotifyBridgeTest, PostSendsOneNotifyCallAndAClickOpensItsIdAfterTheWindowComesForward)
{
    ASSERT_TRUE(service->start());
    EXPECT_EQ(post(QStringLiteral("wr-1"), QStringLiteral("T"), QStringLiteral("B")), QStringLiteral("sent"));
    ASSERT_EQ(service->calls.size(), 1);
    // This reference is used only up to the next post, because appending another call may move the
    // list's elements.
    const FakeNotificationService::Call &call = service->calls.first();
    EXPECT_EQ(call.summary, QStringLiteral("T"));
    EXPECT_EQ(call.body, QStringLiteral("B"));
    // Zero asks the service for a new notification instead of replacing one.
    EXPECT_EQ(call.replacesId, 0u);
    // The list holds pairs of key and label. "default" is the key for a click on the notification
    // itself, so its label can stay empty.
    EXPECT_EQ(call.actions, (QStringList{QStringLiteral("default"), QString()}));
    EXPECT_EQ(call.hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));
    // Minus one leaves the display time to the service.
    EXPECT_EQ(call.expireTimeout, -1);

    // The markup characters of a body reach the service escaped.
    EXPECT_EQ(post(QStringLiteral("wr-2"), QString(), QStringLiteral("x < y && z > 0")), QStringLiteral("sent"));
    // Each "&" is escaped by itself, so "&&" becomes "&amp;&amp;", and the entities made for "<"
    // and ">" are not escaped a second time.
    EXPECT_EQ(service->calls.last().body, QStringLiteral("x &lt; y &amp;&amp; z &gt; 0"));

    // Other actions, other clients' notifications and signals from a connection that does not own
    // the service's name are not ours.
    service->invokeAction(41, QStringLiteral("reply"));
    // The fake service numbers this test's first notification 41, so 999 belongs to no post of
    // ours.
    service->invokeAction(999, QStringLiteral("default"));
    // Id and action are right here, but the signal comes from another connection, so only a check
    // of the sender can reject it.
    FakeNotificationService::emitSignalOn(bus.connect(), QStringLiteral("ActionInvoked"),
                                                                        {41u, QStringLiteral("default")});
    service->invokeAction(41, QStringLiteral("default"));
    ASSERT_TRUE(
        test::spinUntil([this] { return !events.isEmpty() && events.last().startsWith(QLatin1String("open:")); }));
    test::drainEvents(20);
    // Exactly one pair of events is left from four signals, and the window is activated before the
    // id is opened.
    EXPECT_EQ(events.join(QLatin1Char(',')), QStringLiteral("activate,open:wr-1"));
}

TEST_F(NotifyBridgeTest, APostUnderAnIdStillShowingReplacesIt)
{
    ASSERT_TRUE(service->start());
    post(QStringLiteral("w-ending"), QStringLiteral("5분"), QString());
    post(QStringLiteral("w-ending"), QStringLiteral("1분"), QString());
    ASSERT_EQ(service->calls.size(), 2);
    // The second post reuses the app's id, so the bridge passes on 41, the number the service gave
    // the first one.
    EXPECT_EQ(service->calls[1].replacesId, 41u);

    // Once the service closed it, a new notification is made; a late click still finds the id.
    test::ClosedSignalSpy closedSeen(bridgeBus);
    service->closed(41);
    // The spy listens on the bridge's own connection, so once it has counted the signal, that
    // connection has received it. Posting earlier could still replace 41.
    ASSERT_TRUE(test::spinUntil([&closedSeen] { return closedSeen.count == 1; }));
    post(QStringLiteral("w-ending"), QStringLiteral("0분"), QString());
    EXPECT_EQ(service->calls.last().replacesId, 0u);
    // Closing ends replacement but not the link from 41 to "w-ending", so the click still opens
    // it.
    service->invokeAction(41, QStringLiteral("default"));
    ASSERT_TRUE(test::spinUntil([this] { return events.contains(QStringLiteral("open:w-ending")); }));
}

TEST_F(NotifyBridgeTest, AccessFollowsTheServiceAndPostWithoutOneAnswersTheBusError)
{
    // The service has not been started yet, which reads as unknown and not as denied.
    EXPECT_EQ(test::await(notifier->access()), NotifyAccess::unknown);
    const QString reply = post(QStringLiteral("wr-1"), QStringLiteral("T"), QStringLiteral("B"));
    EXPECT_TRUE(reply.startsWith(QLatin1String("error: "))) << reply.toStdString();
    EXPECT_TRUE(reply.contains(QLatin1String("org.freedesktop.Notifications"))) << reply.toStdString();

    ASSERT_TRUE(service->start());
    EXPECT_EQ(test::await(notifier->access()), NotifyAccess::allowed);
    service->stop();
    // The answer changes back after the stop, so access is looked up afresh and not remembered.
    EXPECT_EQ(test::await(notifier->access()), NotifyAccess::unknown);
}

TEST_F(NotifyBridgeTest, RefusalsOfTheServiceBecomeDeniedOrErrorReplies)
{
    ASSERT_TRUE(service->start());
    struct Case {
        const char *name;
        const char *message;
        QString reply;
    };
    // An access-denied error becomes "denied: " with both the error name and its message. Another
    // error becomes "error: " with the message alone, so "too many" gives "error: too many".
    const Case cases[] = {
        {"org.freedesktop.DBus.Error.AccessDenied", "not for this app",
         QStringLiteral("denied: org.freedesktop.DBus.Error.AccessDenied not for this app")},
         {"org.freedesktop.Notifications.Error.Full", "too many", QStringLiteral("error: too many")},
        };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        service->failName = QString::fromLatin1(c.name);
        service->failMessage = QString::fromUtf8(c.message);
        EXPECT_EQ(post(QStringLiteral("x"), QStringLiteral("T"), QStringLiteral("B")), c.reply);
    }
}

TEST_F(NotifyBridgeTest, PostWithoutAMapUsesAFreshUuidAndEmptyTexts)
{
    ASSERT_TRUE(service->start());
    // The notifier held the app's side of this channel, and it has to go before the bare end takes
    // that side.
    notifier.reset(); // a bare app end that records the events
    MethodChannel app(engine.messenger(), channels::notify, ChannelSide::app);
    QVariantList opened;
    app.setMethodCallHandler([&opened](MethodCall call) -> QCoro::Task<QVariant> {
        if (call.method == QLatin1String("open"))
            opened << call.arguments;
        co_return QVariant();
    });
    // An argument that is not a map does not fail the call: the post is sent with an empty title
    // and body.
    EXPECT_EQ(test::await(app.invokeMethod(QStringLiteral("post"), QStringLiteral("not a map"))).toString(),
                          QStringLiteral("sent"));
    ASSERT_EQ(service->calls.size(), 1);
    EXPECT_EQ(service->calls[0].summary, QString());
    EXPECT_EQ(service->calls[0].body, QString());
    service->invokeAction(41, QStringLiteral("default"));
    ASSERT_TRUE(test::spinUntil([&opened] { return !opened.isEmpty(); }));
    // The app gave no id, so the one made by the bridge can be seen only when a click brings it
    // back.
    const QString id = opened[0].toMap().value(QStringLiteral("id")).toString();
    // The fixed 4 and the [89ab] group are the version and variant digits of a random UUID.
    EXPECT_TRUE(
        QRegularExpression(QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"))
                               .match(id)
                               .hasMatch())
        << id.toStdString();
}

TEST_F(NotifyBridgeTest, OpenSettingsUnknownMethodsAndAGoneBridge)
{
    // Borrows the notifier's own channel end, so raw calls can be made while the notifier stays
    // usable.
    MethodChannel &app = *engine.messenger()->endpoint(channels::notify, ChannelSide::app);
    int opens = 0;
    // Succeeds on the first call only, which shows that the opener's result is passed through as
    // the reply.
    bridge->setSettingsOpener([&opens] { return ++opens == 1; });
    EXPECT_EQ(test::await(app.invokeMethod(QStringLiteral("openSettings"))), QVariant(true));
    EXPECT_EQ(test::await(app.invokeMethod(QStringLiteral("openSettings"))), QVariant(false));
    test::await(notifier->openSystemSettings());
    // The typed call reached the same opener, making three runs with the two raw ones.
    EXPECT_EQ(opens, 3);

    try {
        test::await(app.invokeMethod(QStringLiteral("requestPermission")));
        ADD_FAILURE() << "an unknown method was answered";
    } catch (const ChannelError &e) {
        EXPECT_EQ(e.kind(), ChannelError::Kind::notImplemented);
    }

    // The bridge goes while its channel stays. Raw calls then get a null answer instead of an
    // exception, and the notifier turns that into a plain "error".
    delete bridge;
    EXPECT_TRUE(test::await(app.invokeMethod(QStringLiteral("access"))).isNull());
    EXPECT_EQ(post(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")), QStringLiteral("error"));
}

TEST(NotifyBridgeSettings, OpensTheFirstNotificationSettingsProgramOnThePath)
{
    QTemporaryDir bin;
    ASSERT_TRUE(bin.isValid());
    const QByteArray oldPath = qgetenv("PATH");
    // PATH now names only the empty temporary directory, so a settings program installed on the
    // machine cannot be found and the first attempt must fail.
    qputenv("PATH", bin.path().toLocal8Bit());
    EXPECT_FALSE(NotifyBridge::openDesktopNotificationSettings());

    const QString marker = bin.filePath(QStringLiteral("ran"));
    QFile script(bin.filePath(QStringLiteral("gnome-control-center")));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    script.write(QStringLiteral("#!/bin/sh\necho \"$@\" > '%1'\n").arg(marker).toUtf8());
    // Closing flushes the script to disk, and Linux refuses to run a file that is still open for
    // writing.
    script.close();
    script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    EXPECT_TRUE(NotifyBridge::openDesktopNotificationSettings());
    qputenv("PATH", oldPath);
    // The program runs on its own after the call returns. The shell creates the marker before echo
    // fills it, so the wait is for content and not for the file to exist.
    ASSERT_TRUE(test::spinUntil([&marker] { return QFile(marker).size() > 0; }));
    QFile ran(marker);
    ASSERT_TRUE(ran.open(QIODevice::ReadOnly));
    EXPECT_EQ(ran.readAll().trimmed(), QByteArray("notifications"));
}

} // namespace
} // namespace vt
