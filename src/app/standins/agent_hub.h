#pragma once

#include "app/mcp/mcp_hub.h"
#include "domain/models/server_grade.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vt {

class CfDashboard;
class CfZoneBook;
class DnsRequestBoard;
class Ec2Book;
class HostBook;
class HostKeyBoard;
class LocalFiles;
class OutputRecorder;
class PortRequestBoard;
class PreviewBook;
class SecretBook;
class SshKeyTool;
class SshOpeningBook;
class TunnelRequestBoard;
class WorkBoard;
class WorkLogBook;
class WorkspaceAiSessions;

// What the tools are given once they exist, beside what they are built with.
struct McpToolsParts {
    WorkLogBook *logs = nullptr;
    OutputRecorder *recorder = nullptr;
    SecretBook *secrets = nullptr;
    const LocalFiles *localFiles = nullptr;
    CfZoneBook *zones = nullptr;
    DnsRequestBoard *dns = nullptr;
    PreviewBook *previews = nullptr;
    TunnelRequestBoard *tunnels = nullptr;
    const SshKeyTool *keyTool = nullptr;
    HostKeyBoard *hostKeys = nullptr;
    std::function<std::optional<QString>(const QString &name)> pairedIdOf;
    Ec2Book *ec2 = nullptr;
    SshOpeningBook *openings = nullptr;
    CfDashboard *dashboard = nullptr;
    PortRequestBoard *ports = nullptr;
};

// The tools agents call, as the frame needs them until they exist: what they are built with and
// given, and stopping whatever they run beside a terminal. Until then only get_status is listed
// (the hub answers it) and every other tool answers that it is unknown. Built exactly once by
// start-up.
class McpTools : public McpToolSet
{
public:
    McpTools(HostBook &hosts, WorkspaceAiSessions &sessions, WorkBoard &work, std::function<ServerGrade()> localGrade,
             std::function<QString()> rules, std::function<int()> workDefaultMinutes)
        : hosts(hosts)
        , sessions(sessions)
        , work(work)
        , localGrade(std::move(localGrade))
        , rules(std::move(rules))
        , workDefaultMinutes(std::move(workDefaultMinutes))
    {
    }

    Json toolDefs() const override;
    QString resourceText(const QString &uri) const override;
    QString guide() const override;
    int mySessionCount(const QString &) const override { return 0; }
    int activeWorkRequests(const QString &) const override { return 0; }
    QCoro::Task<Json> call(QString aiId, QString tool, Json arguments, AiState state, QString shownName) override;

    // Stops every command the tools run beside a terminal; returns at once.
    void killRunning() { ++m_kills; }
    int killRunningCalls() const { return m_kills; }

    HostBook &hosts;
    WorkspaceAiSessions &sessions;
    WorkBoard &work;
    const std::function<ServerGrade()> localGrade;
    const std::function<QString()> rules;
    const std::function<int()> workDefaultMinutes;
    // Given after construction.
    McpToolsParts parts;

private:
    int m_kills = 0;
};

} // namespace vt
