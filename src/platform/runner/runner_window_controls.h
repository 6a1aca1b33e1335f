#pragma once

#include "domain/ports/window_controls.h"
#include "engine/method_channel.h"

namespace vt {

class BinaryMessenger;

// Window controls over the runner's window channel. Installs its handler when built, so window
// events that arrive before any screen exists are already handled: a close request that nobody
// listens to quits the app. Built once by the composition root; UI thread only.
class RunnerWindowControls final : public WindowControls
{
    Q_OBJECT
public:
    // Title of the update item in the application menu.
    static const QString updateMenuTitle;

    explicit RunnerWindowControls(BinaryMessenger *messenger, QObject *parent = nullptr);
    ~RunnerWindowControls() override;

    QCoro::Task<> startDrag() override;
    QCoro::Task<> titleBarDoubleClick() override;
    QCoro::Task<bool> printText(QString text) override;
    QCoro::Task<> hide() override;
    QCoro::Task<> show() override;
    QCoro::Task<> quit() override;
    QCoro::Task<> showUpdateMenu() override;

private:
    QCoro::Task<QVariant> handle(MethodCall call);
    QCoro::Task<> call(QString method, QVariant arguments = {});

    MethodChannel *m_channel;
};

} // namespace vt
