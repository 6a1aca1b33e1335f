#pragma once

#include "domain/ports/notifier.h"

#include <QPointer>

namespace vt {

class BinaryMessenger;
class MethodChannel;

// The app's end of the runner's notify channel. Installs the channel's handler on construction
// (clicks arrive as "open"). A failure the runner reports while posting becomes a reply text, so
// posting hooks never see an exception; a missing runner end is not caught. Built once by the
// composition root; UI thread only.
class RunnerNotifier : public Notifier
{
    Q_OBJECT
public:
    explicit RunnerNotifier(BinaryMessenger &messenger, QObject *parent = nullptr);
    ~RunnerNotifier() override;

    QCoro::Task<QString> post(QString id, QString title, QString body) override;
    QCoro::Task<NotifyAccess> access() override;
    QCoro::Task<> openSystemSettings() override;

private:
    QPointer<MethodChannel> m_channel;
};

} // namespace vt
