#pragma once

#include "app/terminal/terminal_session.h"
#include "app/standins/notifying_service.h"
#include "data/ssh/client_ssh_connector.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <optional>

namespace vt {

class AppSettings;
class HostBook;
class LocalDatabase;
class OutputRecorder;
class RootNavigatorKey;
class WorkLogBook;

// The saved tab layout over the table "open_tabs". Built once by start-up over the database.
class SqlTabLayoutStore
{
public:
    explicit SqlTabLayoutStore(LocalDatabase &db)
        : m_db(db)
    {
    }

private:
    [[maybe_unused]] LocalDatabase &m_db;
};

// A pane's session as the frame reads it; an ended session may name what ended it
// ("unreachable", …).
struct PaneSession {
    SessionState state = SessionState::connecting;
    std::optional<QString> failure;
};

// One terminal pane: its id ("pane-" and a number, the session id agents see), its host (none for
// this machine), the host name recorded when it connected, the agent that opened it, its session.
struct TerminalPane {
    QString id;
    std::optional<QString> hostId;
    QString hostName;
    std::optional<QString> agentId;
    std::optional<PaneSession> session;
};

// A git host key an agent met on one of the person's hosts and asks the person to trust.
struct HostKeyRequest {
    QString id; // "hk-" and 8 characters
    QString aiName;
    QString hostName;
    QString gitHost;
};

// Git host-key requests of agents. Built once by start-up.
class HostKeyBoard : public RequestBoard<HostKeyRequest>
{
public:
    using RequestBoard::RequestBoard;
};

// The SSH questions (trust, changed key, moved address, secrets) shown in the root view.
class DialogSshPrompts
{
public:
    explicit DialogSshPrompts(RootNavigatorKey &navigator)
        : navigator(navigator)
    {
    }
    RootNavigatorKey &navigator;
};

// The terminal workspace as the frame needs it until the terminal exists: no tabs and no panes
// yet, the fields start-up fills, and the operations the frame calls (restore, disconnect all,
// reconnect a pane). Built once by start-up; lives for the process. UI thread only.
class TerminalWorkspace : public NotifyingService
{
public:
    TerminalWorkspace(AppSettings &settings, SqlTabLayoutStore &layouts, QObject *parent = nullptr);

    // Brings the saved tabs back and notifies.
    QCoro::Task<> restore();
    // Closes every pane's session, pane by pane, then notifies; the panes stay.
    QCoro::Task<> disconnectAll();
    // Connects the pane again; nothing for an unknown id.
    QCoro::Task<> connect(const QString &paneId);

    // Every pane of every tab, in order.
    const QList<TerminalPane> &panes() const { return m_panes; }
    int tabCount() const { return 0; }
    int runningSessionCount() const;
    // The last queued save of the tab layout; never fails.
    QCoro::Task<> pendingLayoutSave() { co_return; }
    // Calls of `disconnectAll` so far.
    int disconnectAllCalls() const { return m_disconnectAllCalls; }

    // Set by start-up.
    HostBook *hosts = nullptr;
    ClientSshConnector *connector = nullptr;
    DialogSshPrompts *prompts = nullptr;
    std::function<bool(const QString &privateKey)> isEncrypted;
    std::function<void()> bell;
    WorkLogBook *logs = nullptr;
    OutputRecorder *recorder = nullptr;
    QString macName;
    std::function<std::optional<QString>(const QString &agentId, const QString &hostId)> activeRequestFor;
    std::function<std::optional<QString>(const QString &agentId)> agentName;
    // A session an agent opened waits for the person; kind "host_key", "host_key_changed",
    // "moved_password", "password" or "passphrase".
    std::function<void(const TerminalPane &, const QString &kind)> onPersonNeeded;

private:
    [[maybe_unused]] AppSettings &m_settings;
    [[maybe_unused]] SqlTabLayoutStore &m_layouts;
    QList<TerminalPane> m_panes;
    int m_disconnectAllCalls = 0;
};

// The bridge between agents and the panes they open. Built once by start-up over the workspace.
class WorkspaceAiSessions
{
public:
    explicit WorkspaceAiSessions(TerminalWorkspace &workspace)
        : m_workspace(workspace)
    {
    }
    // Gives input to the agent on the panes it opened on those hosts that nobody holds yet.
    void grantInput(const QString &agentId, const QStringList &hostIds);
    // What the last grant asked for (agent id, then the host ids).
    const QStringList &lastGrant() const { return m_lastGrant; }

private:
    [[maybe_unused]] TerminalWorkspace &m_workspace;
    QStringList m_lastGrant;
};

} // namespace vt
