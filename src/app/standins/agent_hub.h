#pragma once

#include "app/standins/notifying_service.h"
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
class RootNavigatorKey;
class SqlPairedAiStore;
class WorkBoard;
class WorkLogBook;
class WorkspaceAiSessions;

// The app's end of the MCP channel: the runner opens the socket agents connect to. Built once by
// start-up.
class MacosMcpTransport
{
public:
    // Asks the runner to open the socket.
    QCoro::Task<> start() { co_return; }
};

// An agent paired with this machine.
struct PairedAi {
    QString id;
    QString name;
    std::optional<QString> displayName;
    // The display name when it is not blank, else the name.
    QString shownName() const;
};

// One agent connected through the socket.
struct McpConnection {
    QString id;
    std::optional<PairedAi> paired;
    QString clientName;
    QString parentExe;
    // The pairing's shown name, else the client's name, else the last part of its parent
    // program's path, else "AI".
    QString shownName() const;
};

// What the hub tells agents about this machine.
struct McpHubState {
    bool stopped = false;
    QString grade; // "dev" or "staging"
    bool vaultOpen = false;
};

// The pairing question, shown in the root view.
class DialogPairingPrompt
{
public:
    explicit DialogPairingPrompt(RootNavigatorKey &navigator)
        : navigator(navigator)
    {
    }
    RootNavigatorKey &navigator;
};

class McpTools;

// The agent hub as the frame needs it until agents can connect: the paired agents kept in the
// store, forgetting them all, their names, and the fields start-up fills. No agent connects yet.
// Built once by start-up; lives for the process. UI thread only.
class McpHub : public NotifyingService
{
public:
    McpHub(MacosMcpTransport &transport, SqlPairedAiStore &store, std::function<McpHubState()> state,
           QObject *parent = nullptr);

    // Loads the paired agents and asks the transport to start (its failure becomes the error
    // text); notifies; never fails itself.
    QCoro::Task<> start();
    // Deletes every pairing from the store, drops the paired and connected agents, notifies.
    QCoro::Task<> forgetAll();

    // The shown name of the paired agent with that id, else of a connected agent paired under it.
    std::optional<QString> nameOf(const QString &id) const;
    const QList<PairedAi> &paired() const { return m_paired; }
    const QList<McpConnection> &connections() const { return m_connections; }
    const std::optional<QString> &errorText() const { return m_error; }
    McpHubState state() const { return m_state ? m_state() : McpHubState{}; }

    // Set by start-up.
    DialogPairingPrompt *prompt = nullptr;
    WorkLogBook *logs = nullptr;
    McpTools *tools = nullptr;

private:
    MacosMcpTransport &m_transport;
    SqlPairedAiStore &m_store;
    std::function<McpHubState()> m_state;
    QList<PairedAi> m_paired;
    QList<McpConnection> m_connections;
    std::optional<QString> m_error;
};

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
// given, and stopping whatever they run beside a terminal. Built exactly once by start-up.
class McpTools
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
