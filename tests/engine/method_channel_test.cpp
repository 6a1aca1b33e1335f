/*
 * Puts a native and an app end of one channel name on a shared BinaryMessenger and checks what
 * crosses between them. A call goes to the handler of the other end and comes back as a value or
 * as a ChannelError, whose kind tells a missing end, an unknown method and a failed handler apart.
 * Three of the four cases install echoOrFail as that handler, and kindOf turns a failed call into
 * its kind. Delivery waits for the event loop, so a result shows only once the test awaits or
 * spins. The last case also tries the codec alone, on values it must refuse.
 */
#include "engine/method_channel.h"

#include "engine/message_codec.h"
#include "support/async.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace vt {
namespace {

// The method name picks the outcome, so a test provokes each one by name; any name but these three
// ends in notImplemented.
QCoro::Task<QVariant> echoOrFail(MethodCall call)
{
    if (call.method == QLatin1String("echo"))
        co_return call.arguments;
    if (call.method == QLatin1String("fail"))
        throw ChannelError::platform(QStringLiteral("E_BUSY"), QStringLiteral("busy"));
    // Not a ChannelError on purpose: the caller must still receive one, of kind platform, as the
    // "crash" call below checks.
    if (call.method == QLatin1String("crash"))
        throw std::runtime_error("handler bug");
    throw ChannelError::notImplemented();
}

ChannelError::Kind kindOf(QCoro::Task<QVariant> &&task)
{
    try {
        test::await(std::move(task));
    } catch (const ChannelError &e) {
        return e.kind();
    }
    // The kind returned here only satisfies the signature; the recorded failure fails the test
    // even where platform was the expected kind.
    ADD_FAILURE() << "no ChannelError";
    return ChannelError::Kind::platform;
}

TEST(MethodChannel, CarriesCallsBothWaysWithTheCodecsValues)
{
    BinaryMessenger messenger;
    MethodChannel native(&messenger, QStringLiteral("t/chan"), ChannelSide::native);
    MethodChannel app(&messenger, QStringLiteral("t/chan"), ChannelSide::app);
    native.setMethodCallHandler(echoOrFail);
    app.setMethodCallHandler(echoOrFail);

    const QVariantMap payload{{QStringLiteral("n"), 3},
                               {QStringLiteral("r"), 2.5},
                                {QStringLiteral("s"), QStringLiteral("한글")},
                                 {QStringLiteral("b"), true},
                                  {QStringLiteral("z"), QVariant::fromValue(nullptr)},
                                   {QStringLiteral("l"), QVariantList{1, QStringLiteral("x")}}};
    const QVariant back = test::await(app.invokeMethod(QStringLiteral("echo"), payload));
    const QVariantMap m = back.toMap();
    // The int 3 comes back as a 64-bit integer, so receivers must not test for QMetaType::Int.
    EXPECT_EQ(m.value(QStringLiteral("n")).metaType().id(), QMetaType::LongLong);
    EXPECT_EQ(m.value(QStringLiteral("r")).toDouble(), 2.5);
    EXPECT_EQ(m.value(QStringLiteral("s")).toString(), QStringLiteral("한글"));
    EXPECT_EQ(m.value(QStringLiteral("l")).toList().size(), 2);
    EXPECT_EQ(test::await(native.invokeMethod(QStringLiteral("echo"), QStringLiteral("up"))).toString(),
                          QStringLiteral("up"));
}

TEST(MethodChannel, KeepsTheThreeFailuresApart)
{
    BinaryMessenger messenger;
    MethodChannel app(&messenger, QStringLiteral("t/chan"), ChannelSide::app);
    // Only the app end exists so far, so the call must fail rather than wait for an answer.
    EXPECT_EQ(kindOf(app.invokeMethod(QStringLiteral("echo"))), ChannelError::Kind::missingEnd);

    MethodChannel native(&messenger, QStringLiteral("t/chan"), ChannelSide::native);
    EXPECT_EQ(kindOf(app.invokeMethod(QStringLiteral("echo"))), ChannelError::Kind::missingEnd); // no handler yet
    native.setMethodCallHandler(echoOrFail);
    EXPECT_EQ(kindOf(app.invokeMethod(QStringLiteral("nope"))), ChannelError::Kind::notImplemented);

    // Caught here and not through kindOf, because the code, message and channel name must survive
    // the crossing too.
    try {
        test::await(app.invokeMethod(QStringLiteral("fail")));
        ADD_FAILURE();
    } catch (const ChannelError &e) {
        EXPECT_EQ(e.kind(), ChannelError::Kind::platform);
        EXPECT_EQ(e.code(), QStringLiteral("E_BUSY"));
        EXPECT_EQ(e.message(), QStringLiteral("busy"));
        EXPECT_EQ(e.channel(), QStringLiteral("t/chan"));
    }
    EXPECT_EQ(kindOf(app.invokeMethod(QStringLiteral("crash"))), ChannelError::Kind::platform);
}

TEST(MethodChannel, DeliversFromTheEventLoopNeverInline)
{
    BinaryMessenger messenger;
    MethodChannel native(&messenger, QStringLiteral("t/chan"), ChannelSide::native);
    MethodChannel app(&messenger, QStringLiteral("t/chan"), ChannelSide::app);
    int calls = 0;
    app.setMethodCallHandler([&calls](MethodCall) -> QCoro::Task<QVariant> {
        ++calls;
        co_return QVariant();
    });
    native.send(QStringLiteral("closeRequested"));
    // Nothing has run the event loop since send(), so a count of 1 here would mean the handler ran
    // inside the sender's call.
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(test::spinUntil([&] { return calls == 1; }));
}

TEST(MessageCodec, RefusesTypesThatCannotCross)
{
    EXPECT_THROW(MessageCodec::encode(QDateTime::currentDateTimeUtc()), CodecError);
    EXPECT_THROW(MessageCodec::encode(QVariantList{QVariant::fromValue(QSize(1, 1))}), CodecError);
    EXPECT_THROW(MessageCodec::decode(QByteArrayLiteral("\x07\x00\x00\x00\x05")), CodecError);
    // An invalid QVariant crosses as null and returns as a nullptr variant, not as an invalid one.
    EXPECT_EQ(MessageCodec::roundTrip(QVariant()).metaType().id(), QMetaType::Nullptr);

    BinaryMessenger messenger;
    MethodChannel native(&messenger, QStringLiteral("t/chan"), ChannelSide::native);
    MethodChannel app(&messenger, QStringLiteral("t/chan"), ChannelSide::app);
    // With a working handler in place, the only thing left to fail is encoding the date; the
    // caller sees that as a ChannelError, not as the bare CodecError.
    native.setMethodCallHandler(echoOrFail);
    EXPECT_EQ(kindOf(app.invokeMethod(QStringLiteral("echo"), QDateTime::currentDateTimeUtc())),
                     ChannelError::Kind::platform);
}

} // namespace
} // namespace vt
