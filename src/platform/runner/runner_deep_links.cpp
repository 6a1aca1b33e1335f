/*
 * Brings links from two sources, the answer to "ready" and later "open" calls, through accept()
 * into one stream. The collecting runs as a detached coroutine that may outlast the object, so it
 * holds a QPointer instead of `this`.
 */
#include "platform/runner/runner_deep_links.h"

#include "domain/async/detached.h"
#include "engine/channel_names.h"

#include <QLoggingCategory>

namespace vt {

Q_LOGGING_CATEGORY(lcDeepLinks, "vt.platform.deeplinks")

RunnerDeepLinks::RunnerDeepLinks(BinaryMessenger *messenger, QObject *parent)
    : QObject(parent)
    , m_channel(new MethodChannel(messenger, channels::link, ChannelSide::app, this))
{
    // The handler must be in place before "ready" goes out, or an "open" sent right after it would
    // find no listener.
    m_channel->setMethodCallHandler([this](MethodCall c) { return handle(std::move(c)); });
    detach(collectPending(this, m_channel), lcDeepLinks());
}

RunnerDeepLinks::~RunnerDeepLinks() = default;

QCoro::Task<> RunnerDeepLinks::collectPending(QPointer<RunnerDeepLinks> self, MethodChannel *channel)
{
    QVariant pending;
    try {
        QCoro::Task<QVariant> ready = channel->invokeMethod(QStringLiteral("ready"));
        pending = co_await ready;
    } catch (const ChannelError &e) {
        // No native end (or an older runner): only later "open" calls arrive.
        qCDebug(lcDeepLinks) << "ready failed:" << e.what();
        co_return;
    }
    // The object may have been destroyed during the wait.
    if (!self)
        co_return;
    for (const QVariant &link : pending.toList())
        self->accept(link);
}

QCoro::Task<QVariant> RunnerDeepLinks::handle(MethodCall call)
{
    if (call.method == QLatin1String("open"))
        accept(call.arguments);
    co_return QVariant();
}

void RunnerDeepLinks::accept(const QVariant &link)
{
    // The type is checked first because toString() would turn a number such as 5 into "5".
    if (link.typeId() != QMetaType::QString)
        return;
    const QString text = link.toString();
    const QUrl url(text, QUrl::TolerantMode);
    if (text.isEmpty() || !url.isValid())
        return;
    m_links.add(url);
}

} // namespace vt
