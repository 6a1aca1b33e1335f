#pragma once

#include "domain/ports/mcp_transport.h"

#include <QPointer>
#include <QVariant>

namespace vt {

class BinaryMessenger;
class MethodChannel;
struct MethodCall;

// The app's end of "app.velmar.term/mcp": the runner's socket server sends connection events as
// calls, which become `event`s in the order they arrive; a call of the wrong shape is refused as a
// whole and changes nothing. Built once by start-up before the hub; lives for the process. UI
// thread only.
class RunnerMcpTransport : public McpTransport
{
    Q_OBJECT
public:
    explicit RunnerMcpTransport(BinaryMessenger *messenger, QObject *parent = nullptr);
    ~RunnerMcpTransport() override;

    QCoro::Task<McpTransportStart> start() override;
    void send(qint64 id, const QString &line) override;
    void close(qint64 id) override;
    void handled(qint64 id) override;

    // The event a runner call stands for; none for an unknown method. Throws std::invalid_argument
    // for arguments of the wrong shape.
    static std::optional<McpTransportEvent> eventOf(const QString &method, const QVariant &arguments);

private:
    static QCoro::Task<QVariant> onCall(QPointer<RunnerMcpTransport> self, MethodCall call);

    QPointer<MethodChannel> m_channel;
};

} // namespace vt
