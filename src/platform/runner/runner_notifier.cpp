/*
 * Carries notification requests to the runner as method calls and turns its "open" calls into the
 * opened signal. Every request awaits one reply on the shared channel; a ChannelError of kind
 * platform becomes an ordinary result, while other kinds are rethrown to whoever awaits the task.
 */
#include "platform/runner/runner_notifier.h"

#include "engine/channel_names.h"
#include "engine/method_channel.h"

namespace vt {

namespace {

QCoro::Task<QVariant> notifierNoAnswer()
{
    co_return QVariant();
}

} // namespace

RunnerNotifier::RunnerNotifier(BinaryMessenger &messenger, QObject *parent)
    : Notifier(parent)
    , m_channel(new MethodChannel(&messenger, channels::notify, ChannelSide::app, this))
{
    // The handler holds a guarded pointer, so a call that arrives after the notifier is gone emits
    // nothing and is still answered.
    QPointer<RunnerNotifier> self(this);
    m_channel->setMethodCallHandler([self](MethodCall call) {
        if (self && call.method == QLatin1String("open")) {
            const QVariant id = call.argumentMap().value(QStringLiteral("id"));
            // A missing or non-string id still emits opened, with a null string.
            Q_EMIT self->opened(id.typeId() == QMetaType::QString ? id.toString() : QString());
        }
        return notifierNoAnswer();
    });
}

RunnerNotifier::~RunnerNotifier() = default;

QCoro::Task<QString> RunnerNotifier::post(QString id, QString title, QString body)
{
    QVariantMap args;
    args.insert(QStringLiteral("id"), id);
    args.insert(QStringLiteral("title"), title);
    args.insert(QStringLiteral("body"), body);
    QVariant reply;
    try {
        QCoro::Task<QVariant> call = m_channel->invokeMethod(QStringLiteral("post"), args);
        reply = co_await call;
    } catch (const ChannelError &e) {
        // A platform error whose code is denied comes back as the text "error: denied".
        if (e.kind() != ChannelError::Kind::platform)
            throw;
        co_return QStringLiteral("error: ") + e.code();
    }
    if (reply.typeId() != QMetaType::QString)
        co_return QStringLiteral("error");
    co_return reply.toString();
}

QCoro::Task<NotifyAccess> RunnerNotifier::access()
{
    QVariant reply;
    try {
        QCoro::Task<QVariant> call = m_channel->invokeMethod(QStringLiteral("access"));
        reply = co_await call;
    } catch (const ChannelError &e) {
        if (e.kind() != ChannelError::Kind::platform)
            throw;
        co_return NotifyAccess::unknown;
    }
    // A reply of another type, or an empty one, counts as unknown and skips the name lookup.
    co_return reply.typeId() == QMetaType::QString ? notifyAccessFromName(reply.toString()) : NotifyAccess::unknown;
}

QCoro::Task<> RunnerNotifier::openSystemSettings()
{
    try {
        QCoro::Task<QVariant> call = m_channel->invokeMethod(QStringLiteral("openSettings"));
        co_await call;
    } catch (const ChannelError &e) {
        if (e.kind() != ChannelError::Kind::platform)
            throw;
    }
}

} // namespace vt
