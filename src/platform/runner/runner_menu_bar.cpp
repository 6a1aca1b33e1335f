/*
 * Links the menu bar item to the runner. update() sends the state out, "action" calls come back as
 * `actions`, and tray availability arrives both as the answer to a question asked at construction
 * and as later "tray" calls. Both of those end in setTrayAvailable(), so the last to arrive holds.
 */
#include "platform/runner/runner_menu_bar.h"

#include "domain/async/detached.h"
#include "engine/channel_names.h"
#include "engine/method_channel.h"

#include <QLoggingCategory>

namespace vt {

namespace {

Q_LOGGING_CATEGORY(lcMenuBar, "vt.platform.menubar")

QCoro::Task<QVariant> noAnswer()
{
    co_return QVariant();
}

// A missing value or one that is not a bool counts as false, so an unclear answer means no tray.
bool isTrue(const QVariant &v)
{
    return v.typeId() == QMetaType::Bool && v.toBool();
}

} // namespace

RunnerMenuBar::RunnerMenuBar(BinaryMessenger &messenger, QObject *parent)
    : MenuBar(parent)
    , m_channel(new MethodChannel(&messenger, channels::menubar, ChannelSide::app, this))
{
    QPointer<RunnerMenuBar> self(this);
    // Other methods from the runner are ignored.
    m_channel->setMethodCallHandler([self](MethodCall call) {
        if (self && call.method == QLatin1String("action")) {
            const QVariant id = call.argumentMap().value(QStringLiteral("id"));
            // An id that is not a text is still emitted, as an empty string.
            Q_EMIT self->actions(id.typeId() == QMetaType::QString ? id.toString() : QString());
        } else if (self && call.method == QLatin1String("tray")) {
            self->setTrayAvailable(isTrue(call.argumentMap().value(QStringLiteral("available"))));
        }
        return noAnswer();
    });
    // Asked only after the handler is set, so that a "tray" call arriving in the meantime is
    // heard.
    detach(askTray(self), lcMenuBar(), QStringLiteral("트레이 확인 못 함: "));
}

QCoro::Task<> RunnerMenuBar::askTray(QPointer<RunnerMenuBar> self)
{
    if (!self)
        co_return;
    QVariant answer;
    try {
        QCoro::Task<QVariant> call = self->m_channel->invokeMethod(QStringLiteral("trayAvailable"));
        answer = co_await call;
    } catch (const ChannelError &) {
        // No runner end, or one without a tray to tell of: no tray.
        co_return;
    }
    // The object may be gone after the wait, so the pointer is tested again.
    if (self)
        self->setTrayAvailable(isTrue(answer));
}

RunnerMenuBar::~RunnerMenuBar() = default;

QCoro::Task<> RunnerMenuBar::update(MenuBarState state)
{
    const QVariantMap payload = state.toMap();
    try {
        QCoro::Task<QVariant> call = m_channel->invokeMethod(QStringLiteral("update"), payload);
        co_await call;
    } catch (const ChannelError &e) {
        // No runner end (or one that does not know "update") means nobody draws the item.
        if (e.kind() == ChannelError::Kind::platform)
            throw;
    }
}

} // namespace vt
