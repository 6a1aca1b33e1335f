#pragma once

#include <QString>

#include <optional>

namespace vt {

struct Foundation;
struct DesktopServices;
struct AccountServices;
struct SyncServices;
struct SecretServices;
struct HostServices;
struct CloudServices;
struct WorkspaceServices;
struct AgentServices;
struct McpHubState;
class RootNavigatorKey;
class WorkBoard;
class HostBook;
class McpHub;
enum class ServerGrade;

// The hooks and listeners that tie the services of different areas together, each installed by
// the composition root at its start-up step. Each source's hook is a small function over the
// services built so far; every listener and every follow-up that nobody waits for catches and
// logs its own failure, so none of them can end the process. Borrows the areas (the root owns
// them and this); UI thread only.
class StartupHooks
{
public:
    struct Areas {
        Foundation &foundation;
        DesktopServices &desktop;
        AccountServices &account;
        SyncServices &sync;
        SecretServices &secrets;
        HostServices &hosts;
        CloudServices &cloud;
        WorkspaceServices &workspace;
        AgentServices &agents;
    };

    StartupHooks(Areas areas, RootNavigatorKey &navigator);

    // 20. The settings remember whether a Cloudflare account was ever linked.
    void followCloudflare();
    // 22. The window comes forward when the browser hands the sign-in back.
    void bringWindowOnReturn();
    // 24. SSH openings follow the hosts that have a live session.
    void openingsFollowSessions();
    // 25. Port requests follow the panes that failed as unreachable; retry and group pick.
    void portRequestsFollowPanes();
    // 26. The workspace's hosts, key check and bell.
    void equipWorkspace();
    // 29. What the work board names hosts by.
    void nameWorkHosts();
    // 31. The workspace's log book, recorder, machine name and active-request lookup.
    void connectWorkspaceToWork();
    // 32. An engaged stop stops whatever the tools run beside a terminal.
    void stopRunningOnStop();
    // 35. Notifications of the request boards, the work board and the workspace, and the work
    //     summary of the shell.
    void installNotifications();
    // 37. A click on a notification opens the AI panel on the terminal.
    void openPanelOnClick();
    // 39. What the tools are given after they are built.
    void equipTools();
    // 40. Agent names for the workspace; the shell lists the connected agents.
    void followAgents();
    // 41. The updater starts without being awaited; the update menu item checks at once.
    void startUpdater();
    // 43. The sign-out follow-up.
    void followSignOut();

    // Sources handed to services.
    int workDefaultMinutes() const;
    ServerGrade localGrade() const;
    QString rules() const;
    McpHubState hubState() const;
    std::optional<QString> activeRequestFor(const QString &agentId, const QString &hostId) const;
    std::optional<QString> pairedIdOf(const QString &name) const;
    QString workHostName(const QString &hostId) const;
    void openTunnel(bool cloudflare);
    void turnOnPreview(const QString &previewId);

    // The work summary: active work, minutes left of the soonest end and every waiting request.
    void syncWork();

private:
    void post(const QString &id, const QString &title, const QString &body);
    void goTo(const QString &location);

    Areas m_areas;
    RootNavigatorKey &m_navigator;
    bool m_seenSignedIn = false;
};

} // namespace vt
