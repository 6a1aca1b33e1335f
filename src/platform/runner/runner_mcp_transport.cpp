/*
 * Translates between the runner's channel calls and the transport's typed events. Incoming calls
 * pass through onCall() to eventOf(), which checks the shape and builds an event that is then
 * emitted as `received`. Outgoing requests are packed into maps under the same "id" and "line"
 * keys. The helpers at the top check the exact type of each value instead of letting QVariant
 * convert it, so a malformed value is refused or counts as absent.
 */
#include "platform/runner/runner_mcp_transport.h"

#include "engine/channel_names.h"
#include "engine/method_channel.h"

#include <cmath>
#include <stdexcept>

namespace vt {

namespace {

bool isWireMap(const QVariant &v)
{
    return v.typeId() == QMetaType::QVariantMap;
}

bool isWireText(const QVariant &v)
{
    return v.typeId() == QMetaType::QString;
}

bool isWireAbsent(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// Whole numbers may arrive as doubles, so these are cut toward zero: 7.9 gives 7 and -7.9 gives
// -7. The text "7", a bool, NaN and the infinities give none.
std::optional<qint64> wireNumber(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
        return v.toLongLong();
    case QMetaType::Double: {
        const double d = std::trunc(v.toDouble());
        // Outside this range a double cannot become a 64-bit id.
        if (!std::isfinite(d) || d < -9.2e18 || d > 9.2e18)
            return std::nullopt;
        return static_cast<qint64>(d);
    }
    default:
        return std::nullopt;
    }
}

// Absent and null both mean none, while an empty text is kept as a value. Any other type throws,
// with the key named in the message.
std::optional<QString> wireOptionalText(const QVariantMap &map, const char *key)
{
    const QVariant v = map.value(QLatin1String(key));
    if (isWireAbsent(v))
        return std::nullopt;
    if (!isWireText(v))
        throw std::invalid_argument(std::string(key) + " must be a text");
    return v.toString();
}

// Only a real bool that is true counts. The number 1, the text "true" and a missing flag are all
// false, so a signature flag is never set by conversion.
bool isWireTrue(const QVariant &v)
{
    return v.typeId() == QMetaType::Bool && v.toBool();
}

// An absent process gives a default ExecInfo and no error. A present one must be a map whose text
// fields have the right type.
ExecInfo execInfoOf(const QVariant &value)
{
    if (isWireAbsent(value))
        return {};
    if (!isWireMap(value))
        throw std::invalid_argument("a process must be a map");
    const QVariantMap map = value.toMap();
    const QVariant pid = map.value(QStringLiteral("pid"));
    // The pid is checked for shape but not carried into the result; a missing one passes.
    if (pid.isValid() && !wireNumber(pid))
        throw std::invalid_argument("pid must be a number");
    ExecInfo info;
    info.path = wireOptionalText(map, "path");
    info.team = wireOptionalText(map, "team");
    info.identifier = wireOptionalText(map, "identifier");
    info.sha256 = wireOptionalText(map, "sha256");
    info.isSigned = isWireTrue(map.value(QStringLiteral("signed")));
    info.valid = isWireTrue(map.value(QStringLiteral("valid")));
    info.adhoc = isWireTrue(map.value(QStringLiteral("adhoc")));
    return info;
}

} // namespace

RunnerMcpTransport::RunnerMcpTransport(BinaryMessenger *messenger, QObject *parent)
    : McpTransport(parent)
    , m_channel(new MethodChannel(messenger, channels::mcp, ChannelSide::app, this))
{
    // The handler holds a QPointer, since a call's coroutine may still be running when the object
    // is destroyed.
    m_channel->setMethodCallHandler(
        [self = QPointer<RunnerMcpTransport>(this)](MethodCall call) { return onCall(self, std::move(call)); });
}

RunnerMcpTransport::~RunnerMcpTransport() = default;

// The map and its "id" are checked before the method name, so an unknown method without a number
// as id throws instead of giving none.
std::optional<McpTransportEvent> RunnerMcpTransport::eventOf(const QString &method, const QVariant &arguments)
{
    if (!isWireMap(arguments))
        throw std::invalid_argument("arguments must be a map");
    const QVariantMap args = arguments.toMap();
    const std::optional<qint64> id = wireNumber(args.value(QStringLiteral("id")));
    if (!id)
        throw std::invalid_argument("id must be a number");
    if (method == QLatin1String("open")) {
        const QVariant peerValue = args.value(QStringLiteral("peer"));
        if (!isWireMap(peerValue))
            throw std::invalid_argument("peer must be a map");
        const QVariantMap peer = peerValue.toMap();
        (void)execInfoOf(peer.value(QStringLiteral("helper"))); // checked, not kept
        // A missing "parent" is accepted and gives an empty ExecInfo, but a missing "peer" has
        // already been refused above.
        return McpOpened{*id, McpPeer{isWireTrue(peer.value(QStringLiteral("helperOk"))),
                                                 execInfoOf(peer.value(QStringLiteral("parent")))}};
    }
    if (method == QLatin1String("data")) {
        const QVariant line = args.value(QStringLiteral("line"));
        if (!isWireText(line))
            throw std::invalid_argument("line must be a text");
        return McpLine{*id, line.toString()};
    }
    if (method == QLatin1String("close"))
        return McpClosed{*id};
    return std::nullopt;
}

// Turns a shape error into the "bad-arguments" channel error for the runner. The check runs even
// when the object is gone; only the emit depends on `self`.
QCoro::Task<QVariant> RunnerMcpTransport::onCall(QPointer<RunnerMcpTransport> self, MethodCall call)
{
    // The event is complete before anything is emitted, so listeners never see part of a refused
    // call.
    std::optional<McpTransportEvent> event;
    try {
        event = eventOf(call.method, call.arguments);
    } catch (const std::invalid_argument &e) {
        throw ChannelError::platform(QStringLiteral("bad-arguments"), QString::fromUtf8(e.what()));
    }
    if (event && self)
        Q_EMIT self->received(*event);
    co_return QVariant();
}

QCoro::Task<McpTransportStart> RunnerMcpTransport::start()
{
    QCoro::Task<QVariant> call = m_channel->invokeMethod(QStringLiteral("start"));
    // From here on only the reply is used and no member is touched. A ChannelError from the call
    // passes through to the caller.
    const QVariant reply = co_await call;
    if (!isWireMap(reply))
        throw std::runtime_error("MCP start: no answer from the runner");
    const QVariantMap map = reply.toMap();
    const QVariant socket = map.value(QStringLiteral("socket"));
    const QVariant helper = map.value(QStringLiteral("helper"));
    const QVariant error = map.value(QStringLiteral("error"));
    // Both paths are required even when the runner reports an error, and "error" itself may be
    // absent or null.
    if (!isWireText(socket) || !isWireText(helper) || !(isWireAbsent(error) || isWireText(error)))
        throw std::runtime_error("MCP start: the runner's answer has the wrong shape");
    McpTransportStart result;
    result.socketPath = socket.toString();
    result.helperPath = helper.toString();
    // The runner's own error is returned in the result; exceptions are kept for a failed call or a
    // malformed answer.
    if (isWireText(error))
        result.error = error.toString();
    co_return result;
}

// Unlike start(), this awaits nothing, and no outcome is looked at here; close() and handled()
// work the same way.
void RunnerMcpTransport::send(qint64 id, const QString &line)
{
    m_channel->send(QStringLiteral("send"), QVariantMap{{QStringLiteral("id"), id}, {QStringLiteral("line"), line}});
}

void RunnerMcpTransport::close(qint64 id)
{
    m_channel->send(QStringLiteral("close"), QVariantMap{{QStringLiteral("id"), id}});
}

void RunnerMcpTransport::handled(qint64 id)
{
    m_channel->send(QStringLiteral("handled"), QVariantMap{{QStringLiteral("id"), id}});
}

} // namespace vt
