#pragma once

#include "app/terminal/pane_tree.h"
#include "app/terminal/terminal_session.h"
#include "domain/async/lifetime.h"
#include "domain/async/serial_chain.h"
#include "domain/models/work_log_event.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vt {

class AppSettings;
class HostBook;
class SshAgentKeys;
class SshConnector;
class SshPrompts;
struct Host;
struct HostKeyInfo;
struct SshLogin;
class OutputRecorder;
class TabLayoutStore;
class WorkLogBook;

// Every terminal of the app: the tabs in strip order, each tab's pane tree, every pane's session,
// the selected tab, the recently opened hosts and the saved layout. Opens panes for the person and
// for agents, follows the host book and the settings, turns bells and output of background tabs
// into marks, keeps each pane's progress as its program reports it, records sessions in the work
// log and the output recorder, and saves the layout after every structural change (sessions are
// not restored). Built once by start-up; lives for the process; owns its sessions. UI thread only.
class TerminalWorkspace : public QObject
{
    Q_OBJECT
public:
    static constexpr int maxRecentHosts = 8;
    static constexpr double minRatio = 0.12;
    static constexpr double maxRatio = 0.88;
    static constexpr std::chrono::seconds noticeSpacing{2};
    // A progress with no report for this long is taken for one whose program died or forgot it (a
    // build stopped with Ctrl-C leaves its shell behind). Long enough for a step that reports
    // nothing for a while (a link, a slow download) to keep its bar.
    static constexpr std::chrono::seconds progressStaleAfter{30};

    TerminalWorkspace(AppSettings &settings, TabLayoutStore &store, TerminalSessionSupport support,
                      QObject *parent = nullptr);
    ~TerminalWorkspace() override;

    // Rebuilds the tabs from the store without sessions; selects the first; saves nothing.
    QCoro::Task<> restore();

    const std::vector<std::shared_ptr<TerminalTab>> &tabs() const { return m_tabs; }
    TerminalTab *current() const { return m_current.get(); }
    const QStringList &recentHosts() const { return m_recentHosts; }
    // Every pane, tab by tab in tree order.
    std::vector<std::shared_ptr<PaneLeaf>> panes() const;
    std::shared_ptr<PaneLeaf> paneById(const QString &sessionId) const;
    TerminalTab *tabOf(const PaneNode *node) const;
    ServerGrade localGrade() const;
    // Panes whose session exists and has not ended (connecting ones count).
    int runningSessionCount() const;
    int scrollback() const { return m_scrollback; }
    // The clock the sessions run on.
    Clock &clock() const { return m_support.clock; }
    // The chain of layout saves; waiting for it never fails.
    QCoro::Task<> pendingSave();

    // Follows `book` (none stops following) and refreshes the panes' host names and grades; a
    // pane whose host the book no longer holds keeps its last name and is marked `hostGone`.
    void setHosts(HostBook *book);
    HostBook *hosts() const { return m_hosts; }

    // A new selected tab with one local pane, started where the focused local shell is.
    void openLocal();
    // A new selected tab for the saved host, remembered as the most recent, connected.
    void openHost(const QString &hostId);
    // A pane for an agent in a new tab; the person's selected tab stays selected.
    std::shared_ptr<PaneLeaf> openForAi(const QString &agentId, bool holdInput, const std::optional<QString> &hostId,
                                        bool useAiAccount);
    // (Re)connects a pane: a local shell here (in `workingDirectory`), a host over SSH.
    void connect(const std::shared_ptr<PaneLeaf> &pane, bool notify = true,
                 std::optional<QString> workingDirectory = std::nullopt);
    // Splits the focused pane of the selected tab; the new local pane goes second and takes focus.
    void split(SplitAxis axis);
    // Clamped to minRatio..maxRatio; not saved (a drag saves at its end with `saveLayout`).
    void setRatio(PaneSplit &split, double ratio);
    void saveLayout();
    // `byAi`: the agent's tool writes the work-log entry itself.
    QCoro::Task<> closePane(std::shared_ptr<PaneLeaf> pane, bool byAi = false);
    QCoro::Task<> closeTab(std::shared_ptr<TerminalTab> tab);
    void focus(const std::shared_ptr<PaneLeaf> &pane);
    void selectTab(const std::shared_ptr<TerminalTab> &tab);
    // 1..n; 9 is the last tab.
    void selectNumber(int n);
    // Wraps around either end.
    void selectRelative(int delta);
    // Makes the pane that shares an edge with the active pane on that side active; panes that
    // only meet at a corner are no neighbours, and there is no wrap-around.
    void focusDirection(PaneDirection direction);
    void moveTab(int from, int to);
    // Trimmed; empty clears the name.
    void renameTab(const std::shared_ptr<TerminalTab> &tab, const QString &name);
    // Closes every session, pane by pane; the panes stay. No work-log entries, no layout save.
    QCoro::Task<> disconnectAll();
    void setScrollback(int lines);

    // Agent input.
    void markAiInput(const std::shared_ptr<PaneLeaf> &pane);
    void humanTried(const std::shared_ptr<PaneLeaf> &pane);
    void grantInput(const QString &agentId, const QStringList &hostIds);
    void takeOver(const std::shared_ptr<PaneLeaf> &pane);
    void giveBack(const std::shared_ptr<PaneLeaf> &pane);
    void setVisibleTo(const std::shared_ptr<PaneLeaf> &pane, const QString &agentId, bool visible);

    // Set by start-up; each may stay unset.
    SshConnector *connector = nullptr;
    SshPrompts *prompts = nullptr;
    std::function<bool(const QString &privateKey)> isEncryptedHook;
    // The person's ssh-agent: an encrypted key it holds logs in through it, no passphrase asked.
    SshAgentKeys *agentKeys = nullptr;
    std::function<void()> onBellSound;
    WorkLogBook *logs = nullptr;
    OutputRecorder *recorder = nullptr;
    std::function<std::optional<QString>(const QString &agentId)> aiNameOf;
    std::function<std::optional<QString>(const QString &agentId, const QString &hostId)> requestIdFor;
    // A program in a pane asked for a desktop notification (OSC 9, OSC 777); `selected`: its tab
    // is the selected one. At most one a pane every `noticeSpacing`: the newest of those that come
    // sooner waits for the time.
    std::function<void(const PaneLeaf &, const ProgramNotice &, bool selected)> onNotice;
    // A session an agent opened waits for the person; kind "host_key", "host_key_changed",
    // "moved_password", "password" or "passphrase".
    std::function<void(const PaneLeaf &, const QString &kind)> onAiWaiting;
    // This machine's name, for recordings.
    std::optional<QString> deviceName;
    // When set, replaces the SSH connection of host panes (views that only open tabs).
    std::function<void(const std::shared_ptr<PaneLeaf> &, bool notify)> connectHost;

Q_SIGNALS:
    void changed();
    // A bell rang in a pane, selected or not, while the bell setting is not off.
    void rang();
    // A pane's progress (`PaneLeaf::progress`) changed; only for a change, however often a
    // program repeats its report.
    void progressChanged();

private:
    QString nextId(const char *prefix);
    std::shared_ptr<PaneLeaf> newLeaf(std::optional<QString> hostId);
    std::shared_ptr<PaneLeaf> newLocalLeaf();
    std::optional<QString> hereDirectory() const;
    std::shared_ptr<TerminalTab> tabPtrOf(const PaneNode *node) const;
    void appendTab(std::shared_ptr<TerminalTab> tab);
    void select(const std::shared_ptr<TerminalTab> &tab);
    void changedAndSave();
    QCoro::Task<> closeTabNow(std::shared_ptr<TerminalTab> tab, bool withEntries);
    QCoro::Task<> closeSession(std::shared_ptr<PaneLeaf> pane);
    void unhook(TerminalSession &session);
    void watch(const std::shared_ptr<PaneLeaf> &pane, TerminalSession &session);
    static void endQuietly(PaneLeaf &pane);
    void opened(const PaneLeaf &pane, TerminalSession &session);
    void record(WorkLogType type, const PaneLeaf &pane);
    QString hostNameFor(const PaneLeaf &pane) const;
    // The pane a session's mark comes from, with its tab; none once either is gone.
    std::pair<std::shared_ptr<PaneLeaf>, std::shared_ptr<TerminalTab>>
    markedPane(const std::weak_ptr<PaneLeaf> &pane) const;
    void markBell(TerminalTab &tab);
    void activity(const std::weak_ptr<PaneLeaf> &pane);
    void bell(const std::weak_ptr<PaneLeaf> &pane);
    void notice(const std::weak_ptr<PaneLeaf> &pane, const ProgramNotice &notice);
    void passNotice(PaneLeaf &pane, const ProgramNotice &notice);
    void progress(const std::weak_ptr<PaneLeaf> &pane, const ProgramProgress &progress);
    void setProgress(PaneLeaf &pane, const ProgramProgress &progress);
    // Looks again after `wait` whether the pane's progress has gone stale.
    void checkProgress(const std::weak_ptr<PaneLeaf> &pane, std::chrono::milliseconds wait);
    // The pane's host name and grade from the book, or its mark when the loaded book has no such
    // host; true when anything changed.
    bool adoptHost(PaneLeaf &pane) const;
    void refreshHosts();
    // Host panes (host_connection.cpp).
    struct HostConnect;
    class WaitingPrompts;
    void connectHostPane(const std::shared_ptr<PaneLeaf> &pane, bool notify);
    QCoro::Task<std::unique_ptr<PtyProcess>> connectRemote(std::weak_ptr<PaneLeaf> pane,
                                                          std::weak_ptr<TerminalSession> session,
                                                          std::shared_ptr<HostConnect> state, int columns, int rows);
    QCoro::Task<SshLogin> loginAs(Host host, bool maySave, std::shared_ptr<PaneLeaf> pane,
                                  std::shared_ptr<WaitingPrompts> asker);
    QCoro::Task<bool> verifyHostKey(Host host, HostKeyInfo info, std::weak_ptr<TerminalSession> session,
                                    std::shared_ptr<WaitingPrompts> asker);
    void followSettings();

    AppSettings &m_settings;
    TabLayoutStore &m_store;
    TerminalSessionSupport m_support;
    std::vector<std::shared_ptr<TerminalTab>> m_tabs;
    std::shared_ptr<TerminalTab> m_current;
    int m_nextId = 1;
    SerialChain m_saves;
    HostBook *m_hosts = nullptr;
    QMetaObject::Connection m_hostsConnection;
    int m_scrollback;
    std::unique_ptr<ClockTimer> m_aiInputTimer;
    QStringList m_recentHosts;
    // Ended first in the destructor: closings and prompts still running stop touching the workspace.
    Lifetime m_life;
};

} // namespace vt
