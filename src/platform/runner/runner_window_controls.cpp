/*
 * Forwards window requests to the runner by method name and handles the events it sends back.
 * Every request but printText goes through call, which drops the reply. Incoming calls land in
 * handle, which emits a signal or, for a close request nobody listens to, sends quit over the same
 * channel.
 */
#include "platform/runner/runner_window_controls.h"

#include "engine/channel_names.h"

#include <QMetaMethod>

namespace vt {

const QString RunnerWindowControls::updateMenuTitle = QStringLiteral("업데이트 확인…");

RunnerWindowControls::RunnerWindowControls(BinaryMessenger *messenger, QObject *parent)
    : WindowControls(parent)
    , m_channel(new MethodChannel(messenger, channels::window, ChannelSide::app, this))
{
    m_channel->setMethodCallHandler([this](MethodCall c) { return handle(std::move(c)); });
}

RunnerWindowControls::~RunnerWindowControls() = default;

QCoro::Task<QVariant> RunnerWindowControls::handle(MethodCall call)
{
    if (call.method == QLatin1String("checkForUpdates")) {
        Q_EMIT updateRequests();
    } else if (call.method == QLatin1String("closeRequested")) {
        // Nobody to decide (sign-in screens, before the shell): the close request must not be
        // lost, so it quits.
        if (isSignalConnected(QMetaMethod::fromSignal(&WindowControls::closeRequests))) {
            Q_EMIT closeRequests();
        } else {
            QCoro::Task<> quitting = quit();
            co_await quitting;
        }
    }
    // Unknown methods are answered with an empty value too. After an unheard close request this
    // answer waits until the runner has replied to quit.
    co_return QVariant();
}

// Both arguments are taken by value, so the coroutine frame owns them while it is suspended.
// Errors from the channel reach the awaiting caller.
QCoro::Task<> RunnerWindowControls::call(QString method, QVariant arguments)
{
    QCoro::Task<QVariant> pending = m_channel->invokeMethod(std::move(method), std::move(arguments));
    co_await pending;
}

QCoro::Task<> RunnerWindowControls::startDrag()
{
    return call(QStringLiteral("startDrag"));
}

QCoro::Task<> RunnerWindowControls::titleBarDoubleClick()
{
    return call(QStringLiteral("titleBarDoubleClick"));
}

QCoro::Task<bool> RunnerWindowControls::printText(QString text)
{
    QCoro::Task<QVariant> pending = m_channel->invokeMethod(QStringLiteral("printText"), QVariant(std::move(text)));
    const QVariant printed = co_await pending;
    // Only a boolean true counts as printed: an empty reply or the string "true" gives false.
    co_return printed.typeId() == QMetaType::Bool &&printed.toBool();
}

QCoro::Task<> RunnerWindowControls::hide()
{
    return call(QStringLiteral("hide"));
}

QCoro::Task<> RunnerWindowControls::show()
{
    return call(QStringLiteral("show"));
}

QCoro::Task<> RunnerWindowControls::quit()
{
    return call(QStringLiteral("quit"));
}

QCoro::Task<> RunnerWindowControls::showUpdateMenu()
{
    return call(QStringLiteral("setUpdateMenu"), QVariant(updateMenuTitle));
}

} // namespace vt
