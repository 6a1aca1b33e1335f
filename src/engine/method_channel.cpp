/*
 * Carries calls between the two ends of a named channel by way of the event loop. Both ends
 * register with the messenger under side and name; a call encodes its arguments, yields once,
 * looks up the opposite end and awaits the handler there. The result returns through the codec as
 * well, and errors raised by the handler are rethrown with the channel and method filled in. The
 * fire-and-forget form wraps the same call in a detached task.
 */
#include "engine/method_channel.h"

#include "domain/async/detached.h"
#include "engine/message_codec.h"

#include <QLoggingCategory>
#include <qcoro/qcorotimer.h>

namespace vt {

Q_LOGGING_CATEGORY(lcChannel, "vt.engine.channel")

namespace {

QString endKey(const QString &name, ChannelSide side)
{
    // The prefix lets both ends of one channel sit in a single hash: "files" becomes
    // "native:files" and "app:files".
    return (side == ChannelSide::native ? QStringLiteral("native:") : QStringLiteral("app:")) + name;
}

ChannelSide otherSide(ChannelSide side)
{
    return side == ChannelSide::native ? ChannelSide::app : ChannelSide::native;
}

QString kindText(ChannelError::Kind kind)
{
    switch (kind) {
    case ChannelError::Kind::missingEnd:
        return QStringLiteral("missing native end");
    case ChannelError::Kind::notImplemented:
        return QStringLiteral("not implemented");
    case ChannelError::Kind::platform:
        break;
    }
    return QStringLiteral("platform error");
}

} // namespace

// The base class is initialised before the members, so the what() text is built while the strings
// have not yet been moved from. Channel "files", method "open", code "io" and message "denied"
// give "platform error: files open (io: denied)". With an empty message the code is left out of
// the text but stays available through code().
ChannelError::ChannelError(Kind kind, QString channel, QString method, QString code, QString message, QVariant details)
    : std::runtime_error(QString(
        kindText(kind)
        + QStringLiteral(": ") + channel + QLatin1Char(' ') + method
                         + (message.isEmpty() ? QString()
                                              : QString(QStringLiteral(" (") + code + QStringLiteral(": ") + message + QLatin1Char(')'))))
                                .toStdString())
        , m_kind(kind)
        , m_channel(std::move(channel))
        , m_method(std::move(method))
        , m_code(std::move(code))
        , m_message(std::move(message))
        , m_details(std::move(details))
{
}

ChannelError ChannelError::notImplemented(const QString &method)
{
    // The channel stays blank because a handler need not know it; handle() fills it in when it
    // rethrows.
    return ChannelError(Kind::notImplemented, {}, method, {}, {});
}

ChannelError ChannelError::platform(const QString &code, const QString &message, const QVariant &details)
{
    return ChannelError(Kind::platform, {}, {}, code, message, details);
}

MethodChannel *BinaryMessenger::endpoint(const QString &name, ChannelSide side) const
{
    // An unknown key yields a null QPointer, so an end that was never attached and one already
    // destroyed both come back as nullptr.
    return m_ends.value(endKey(name, side)).data();
}

void BinaryMessenger::attach(MethodChannel *channel)
{
    // A later end with the same name and side takes over the entry. The name is listed once, since
    // both ends share it.
    m_ends.insert(endKey(channel->name(), channel->side()), channel);
    if (!m_order.contains(channel->name()))
        m_order.append(channel->name());
}

void BinaryMessenger::detachEnd(MethodChannel *channel)
{
    const QString key = endKey(channel->name(), channel->side());
    // An end that has been replaced must not remove its successor's entry when it is destroyed.
    if (m_ends.value(key) == channel)
        m_ends.remove(key);
}

MethodChannel::MethodChannel(BinaryMessenger *messenger, QString name, ChannelSide side, QObject *parent)
    : QObject(parent)
    , m_messenger(messenger)
    , m_name(std::move(name))
    , m_side(side)
{
    m_messenger->attach(this);
}

MethodChannel::~MethodChannel()
{
    if (m_messenger)
        m_messenger->detachEnd(this);
}

void MethodChannel::setMethodCallHandler(Handler handler)
{
    // Setting an empty handler makes hasHandler() false, so calls to this end then fail with
    // missingEnd.
    m_handler = std::move(handler);
}

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments)
{
    // Encode at the sender so a value that cannot cross fails here, with the sender's stack.
    QByteArray encoded;
    try {
        encoded = MessageCodec::encode(arguments);
    } catch (const CodecError &e) {
        throw ChannelError(ChannelError::Kind::platform, m_name, method,
                           QStringLiteral("codec"), QString::fromUtf8(e.what()));
    }
    // This channel may be destroyed during the wait below, so what is needed afterwards is copied
    // into locals and no member is touched after the co_await.
    const QString channelName = m_name;
    QPointer<BinaryMessenger> messenger = m_messenger;
    const ChannelSide target = otherSide(m_side);

    // A zero timer gives the event loop a turn, so the handler does not run inside the caller's
    // stack. The lookup comes after it and therefore sees ends and handlers set up in the
    // meantime.
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));

    MethodChannel *other = messenger ? messenger->endpoint(channelName, target) : nullptr;
    if (!other || !other->hasHandler())
        throw ChannelError(ChannelError::Kind::missingEnd, channelName, method, {}, {});

    QPointer<MethodChannel> otherGuard = other;
    MethodCall call{method, MessageCodec::decode(encoded)};
    QCoro::Task<QVariant> pending = other->handle(std::move(call));
    // Awaited outside the try, so a ChannelError from handle() reaches the caller unchanged; the
    // catch below covers just a result that cannot be encoded.
    QVariant result = co_await pending;
    try {
        co_return MessageCodec::roundTrip(result);
    } catch (const CodecError &e) {
        throw ChannelError(ChannelError::Kind::platform, channelName, method,
                           QStringLiteral("codec"), QString::fromUtf8(e.what()));
    }
}

QCoro::Task<QVariant> MethodChannel::handle(MethodCall call)
{
    // Copied up front: the call is moved into the handler, and the error paths need both names
    // after the suspension.
    const QString channelName = m_name;
    const QString method = call.method;
    Handler handler = m_handler; // the handler may be replaced while it runs
    try {
        QCoro::Task<QVariant> pending = handler(std::move(call));
        QVariant result = co_await pending;
        co_return result;
    } catch (const ChannelError &e) {
        // Must come before the std::exception clause, which would also match and flatten the error
        // to code "error". Kind, code, message and details are kept.
        throw ChannelError(e.kind(), channelName, method, e.code(), e.message(), e.details());
    } catch (const std::exception &e) {
        throw ChannelError(ChannelError::Kind::platform, channelName, method,
                           QStringLiteral("error"), QString::fromUtf8(e.what()));
    }
}

void MethodChannel::send(const QString &method, const QVariant &arguments)
{
    // The lambda captures nothing and takes its values as parameters, which are copied into the
    // coroutine frame. Captures would live in the temporary closure, gone once send returns.
    detach(
        [](MethodChannel *self, QString m, QVariant a) -> QCoro::Task<> {
            co_await self->invokeMethod(std::move(m), std::move(a));
        }(this, method, arguments),
        lcChannel(), QStringLiteral("channel event failed: "));
}

} // namespace vt
