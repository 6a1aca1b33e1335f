#include "platform/macos/macos_menu_bar.h"

#include "engine/channel_names.h"
#include "engine/method_channel.h"

namespace vt {

namespace {

QCoro::Task<QVariant> noAnswer()
{
    co_return QVariant();
}

} // namespace

MacosMenuBar::MacosMenuBar(BinaryMessenger &messenger, QObject *parent)
    : MenuBar(parent)
    , m_channel(new MethodChannel(&messenger, channels::menubar, ChannelSide::app, this))
{
    QPointer<MacosMenuBar> self(this);
    // Other methods from the runner are ignored.
    m_channel->setMethodCallHandler([self](MethodCall call) {
        if (self && call.method == QLatin1String("action")) {
            const QVariant id = call.argumentMap().value(QStringLiteral("id"));
            Q_EMIT self->actions(id.typeId() == QMetaType::QString ? id.toString() : QString());
        }
        return noAnswer();
    });
}

MacosMenuBar::~MacosMenuBar() = default;

QCoro::Task<> MacosMenuBar::update(MenuBarState state)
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
