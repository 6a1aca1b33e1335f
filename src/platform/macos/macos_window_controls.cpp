/*
 * Carries window commands and events over one method channel between the app and the macOS runner.
 * Outgoing calls mostly go through one helper that awaits the reply and drops it; printing reads
 * its reply instead. Incoming calls become signals, except that a close request with no listener
 * turns into a quit.
 */
#include "platform/macos/macos_window_controls.h"

#include "engine/channel_names.h"

#include <QMetaMethod>

namespace vt {

const QString MacosWindowControls::updateMenuTitle = QStringLiteral("업데이트 확인…");

MacosWindowControls::MacosWindowControls(BinaryMessenger *messenger, QObject *parent)
    : WindowControls(parent)
    , m_channel(new MethodChannel(messenger, channels::window, ChannelSide::app, this))
{
    m_channel->setMethodCallHandler([this](MethodCall c) { return handle(std::move(c)); });
}

MacosWindowControls::~MacosWindowControls() = default;

// Both known methods and unknown ones are answered with an empty QVariant; unknown ones have no
// other effect.
QCoro::Task<QVariant> MacosWindowControls::handle(MethodCall call)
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
    co_return QVariant();
}

// Both parameters are taken by value, so the coroutine owns them. A failed call is not caught here
// and reaches whoever awaits the task.
QCoro::Task<> MacosWindowControls::call(QString method, QVariant arguments)
{
    QCoro::Task<QVariant> pending = m_channel->invokeMethod(std::move(method), std::move(arguments));
    co_await pending;
}

QCoro::Task<> MacosWindowControls::startDrag()
{
    return call(QStringLiteral("startDrag"));
}

QCoro::Task<> MacosWindowControls::titleBarDoubleClick()
{
    return call(QStringLiteral("titleBarDoubleClick"));
}

QCoro::Task<bool> MacosWindowControls::printText(QString text)
{
    QCoro::Task<QVariant> pending = m_channel->invokeMethod(QStringLiteral("printText"), QVariant(std::move(text)));
    const QVariant printed = co_await pending;
    // Only a real boolean true counts as printed; an empty reply or one of another type gives
    // false.
    co_return printed.typeId() == QMetaType::Bool &&printed.toBool();
}

QCoro::Task<> MacosWindowControls::hide()
{
    return call(QStringLiteral("hide"));
}

QCoro::Task<> MacosWindowControls::show()
{
    return call(QStringLiteral("show"));
}

QCoro::Task<> MacosWindowControls::quit()
{
    return call(QStringLiteral("quit"));
}

// The menu title itself is the argument, so the runner is told which text to use.
QCoro::Task<> MacosWindowControls::showUpdateMenu()
{
    return call(QStringLiteral("setUpdateMenu"), QVariant(updateMenuTitle));
}

} // namespace vt
