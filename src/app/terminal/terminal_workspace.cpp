/*
 * Keeps the open tabs, whose panes form split trees, and ties panes to the terminal sessions
 * running in them. Sessions report output, bells, notices and progress through hooks that hold the
 * pane weakly; the hook looks the pane up again and drops the report when the pane or its tab has
 * gone. Opening, splitting, moving, renaming and closing go through `changedAndSave`, which
 * notifies and queues a save of the layout, while selection and marks just notify. The workspace
 * may be destroyed while a coroutine waits, so those that touch it after a wait take a run token
 * beforehand and check it on waking.
 */
#include "app/terminal/terminal_workspace.h"

#include "app/hosts/host_book.h"
#include "app/logs/output_recorder.h"
#include "app/logs/work_log_book.h"
#include "app/settings/app_settings.h"
#include "domain/async/detached.h"
#include "domain/ports/clock.h"
#include "domain/ports/tab_layout_store.h"
#include "platform/terminal/terminal_emulator.h"

#include <QLoggingCategory>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace vt {

Q_LOGGING_CATEGORY(lcWorkspace, "vt.app.workspace")

namespace {

// Time from an agent's input to the second `changed` that `markAiInput` sends.
constexpr auto aiInputMark = std::chrono::seconds(3);
// Stands in for the host id of a local pane, in recordings, in work log entries and in the list
// given to `grantInput`.
const QString kLocal = QStringLiteral("local");

// Rebuilds a saved layout as live nodes, calling `makeLeaf` for the panes in tree order: a split
// of A and a split of B and C asks for A, B, C.
std::shared_ptr<PaneNode>
buildTree(const PaneLayout &layout,
          const std::function<std::shared_ptr<PaneLeaf>(const std::optional<QString> &)> &makeLeaf)
{
    if (const auto *leaf = std::get_if<LeafLayout>(&layout.node))
        return makeLeaf(leaf->hostId);
    const auto &split = std::get<SplitLayout>(layout.node);
    // Two statements rather than two arguments of one call, whose evaluation order C++ leaves
    // open; the panes' ids are numbered in the order `makeLeaf` runs.
    std::shared_ptr<PaneNode> first = buildTree(*split.first, makeLeaf);
    std::shared_ptr<PaneNode> second = buildTree(*split.second, makeLeaf);
    return std::make_shared<PaneSplit>(split.axis, std::move(first), std::move(second), split.ratio);
}

} // namespace

TerminalWorkspace::TerminalWorkspace(AppSettings &settings, TabLayoutStore &store, TerminalSessionSupport support,
                                     QObject *parent)
    : QObject(parent)
    , m_settings(settings)
    , m_store(store)
    , m_support(std::move(support))
    , m_scrollback(int(settings.terminal().scrollback()))
{
    QObject::connect(&m_settings, &AppSettings::changed, this, [this] { followSettings(); });
}

TerminalWorkspace::~TerminalWorkspace()
{
    // Ended first, so that a coroutine of this workspace waking up later finds its token void and
    // leaves the members alone.
    m_life.end();
    // Sessions still open at the end of the process go without announcements.
    for (const std::shared_ptr<PaneLeaf> &pane : panes()) {
        // The session is deleted through `deleteLater` and may be held elsewhere too, so it can
        // outlive this destructor; its signals must be cut here.
        if (pane->session)
            QObject::disconnect(pane->session.get(), nullptr, this, nullptr);
        endQuietly(*pane);
    }
}

// Ends a pane's session without calling back into the workspace or the recorder, either of which
// may already be gone (so it must not touch the workspace either).
void TerminalWorkspace::endQuietly(PaneLeaf &pane)
{
    // The local reference keeps the session alive until `dispose` has returned, though the pane
    // has already let go of it.
    const std::shared_ptr<TerminalSession> session = std::move(pane.session);
    pane.session.reset();
    if (!session)
        return;
    // The hooks go before `dispose`, so that nothing it does can reach the workspace or the
    // recorder they capture.
    session->onActivity = nullptr;
    session->onBell = nullptr;
    session->onNotice = nullptr;
    session->onProgress = nullptr;
    session->outputTap = nullptr;
    session->onRecordEnd = nullptr;
    session->dispose();
}

// One counter serves all prefixes: when it stands at 4, a pane gets "pane-4" and the tab made next
// gets "tab-5". The ids are unique within this workspace object.
QString TerminalWorkspace::nextId(const char *prefix)
{
    return QString::fromLatin1(prefix) + QLatin1Char('-') + QString::number(m_nextId++);
}

ServerGrade TerminalWorkspace::localGrade() const
{
    return m_settings.localGrade();
}

// Collects the leaves tab by tab into a new list. The list holds strong references, so a caller
// can go on looping over it while tabs and panes are closed.
std::vector<std::shared_ptr<PaneLeaf>> TerminalWorkspace::panes() const
{
    std::vector<std::shared_ptr<PaneLeaf>> out;
    for (const std::shared_ptr<TerminalTab> &tab : m_tabs) {
        std::vector<std::shared_ptr<PaneLeaf>> leaves = tab->leaves();
        out.insert(out.end(), leaves.begin(), leaves.end());
    }
    return out;
}

std::shared_ptr<PaneLeaf> TerminalWorkspace::paneById(const QString &sessionId) const
{
    for (const std::shared_ptr<PaneLeaf> &pane : panes()) {
        if (pane->sessionId == sessionId)
            return pane;
    }
    return nullptr;
}

// Looks for the node by address in the tabs still open. Null means that the node is in none of
// them, which callers take as the sign that a pane was closed or has not been placed yet.
std::shared_ptr<TerminalTab> TerminalWorkspace::tabPtrOf(const PaneNode *node) const
{
    for (const std::shared_ptr<TerminalTab> &tab : m_tabs) {
        if (tab->contains(node))
            return tab;
    }
    return nullptr;
}

TerminalTab *TerminalWorkspace::tabOf(const PaneNode *node) const
{
    return tabPtrOf(node).get();
}

int TerminalWorkspace::runningSessionCount() const
{
    int count = 0;
    for (const std::shared_ptr<PaneLeaf> &pane : panes()) {
        // A session still connecting counts as running; a pane without a session does not.
        if (pane->session && pane->session->state() != SessionState::ended)
            ++count;
    }
    return count;
}

QCoro::Task<> TerminalWorkspace::pendingSave()
{
    return m_saves.idle();
}

// ---- Restore and save

QCoro::Task<> TerminalWorkspace::restore()
{
    const RunToken run = m_life.token();
    // Unreadable saved tabs cost the tabs, not the start: the workspace begins empty.
    std::vector<SavedTab> saved;
    try {
        QCoro::Task<std::vector<SavedTab>> loading = m_store.load();
        saved = co_await loading;
    } catch (...) {
        qCWarning(lcWorkspace).noquote() << QStringLiteral("저장된 탭 읽기 실패: ")
                                                          + describeException(std::current_exception());
    }
    // Destroyed while the store was read: nothing below may touch a member.
    if (!run)
        co_return;
    const ServerGrade grade = localGrade();
    // Restored panes get an id, a host and a grade but no session; a shell starts when `connect`
    // is called for the pane.
    for (const SavedTab &one : saved) {
        std::shared_ptr<PaneNode> root = buildTree(one.root, [this, grade](const std::optional<QString> &hostId) {
            auto leaf = std::make_shared<PaneLeaf>(nextId("pane"), hostId);
            leaf->localGrade = grade;
            return leaf;
        });
        std::shared_ptr<PaneLeaf> first = root->firstLeaf();
        auto tab = std::make_shared<TerminalTab>(nextId("tab"), std::move(root), std::move(first));
        tab->name = one.name;
        m_tabs.push_back(std::move(tab));
    }
    // Loaded tabs go behind any that were opened while the store was being read, and the first of
    // them all becomes the current one.
    m_current = m_tabs.empty() ? nullptr : m_tabs.front();
    // Runs after the tabs are in place, since it walks their panes to fill in host names and
    // grades.
    refreshHosts();
    Q_EMIT changed();
}

void TerminalWorkspace::saveLayout()
{
    // The layout is copied now and written when its turn in the queue comes, so changes made in
    // between do not leak into this save; they bring their own.
    std::vector<SavedTab> layout;
    layout.reserve(m_tabs.size());
    for (const std::shared_ptr<TerminalTab> &tab : m_tabs)
        layout.push_back(tab->saved());
    // The queued step captures the store and not the workspace, so it does not depend on the
    // workspace's members when it runs.
    TabLayoutStore *store = &m_store;
    // `mutable` lets the step move its copy of the layout out, so it can be run once. It is no
    // coroutine itself but hands on the store's task, and so has no frame that would need its
    // captures later.
    std::function<QCoro::Task<>()> step = [store, layout = std::move(layout)]() mutable -> QCoro::Task<> {
        return store->save(std::move(layout));
    };
    // Nobody waits for this task: a failed save ends up in the log, and the tabs stay as they are
    // on screen.
    detach(m_saves.run<void>(std::move(step)), lcWorkspace(), QStringLiteral("탭 자리 저장 실패: "));
}

void TerminalWorkspace::changedAndSave()
{
    Q_EMIT changed();
    saveLayout();
}

// ---- Opening

std::shared_ptr<PaneLeaf> TerminalWorkspace::newLeaf(std::optional<QString> hostId)
{
    auto pane = std::make_shared<PaneLeaf>(nextId("pane"), std::move(hostId));
    pane->localGrade = localGrade();
    // Takes the host's name and grade straight away when the book knows it. The result can be
    // ignored because those who ask for a leaf notify once it is placed.
    adoptHost(*pane);
    return pane;
}

// The folder a new local shell should start in: that of the active pane's shell. None without a
// current tab, for a remote pane, or while the pane has no process; the shell then picks its
// default.
std::optional<QString> TerminalWorkspace::hereDirectory() const
{
    if (!m_current)
        return std::nullopt;
    const std::shared_ptr<PaneLeaf> &active = m_current->active;
    if (!active || !active->isLocal() || !active->session || !active->session->process())
        return std::nullopt;
    return active->session->process()->currentDirectory();
}

std::shared_ptr<PaneLeaf> TerminalWorkspace::newLocalLeaf()
{
    // Asked first, while the pane the person works in is still the active one. The callers make
    // the new pane active afterwards, and its own shell could not answer yet.
    std::optional<QString> here = hereDirectory();
    std::shared_ptr<PaneLeaf> pane = newLeaf(std::nullopt);
    // Does not notify: the pane is in no tab yet, and the caller announces it once it is.
    connect(pane, false, std::move(here));
    return pane;
}

void TerminalWorkspace::appendTab(std::shared_ptr<TerminalTab> tab)
{
    m_tabs.push_back(std::move(tab));
}

void TerminalWorkspace::openLocal()
{
    std::shared_ptr<PaneLeaf> pane = newLocalLeaf();
    auto tab = std::make_shared<TerminalTab>(nextId("tab"), pane, pane);
    appendTab(tab);
    m_current = tab;
    changedAndSave();
}

void TerminalWorkspace::openHost(const QString &hostId)
{
    std::shared_ptr<PaneLeaf> pane = newLeaf(hostId);
    auto tab = std::make_shared<TerminalTab>(nextId("tab"), pane, pane);
    appendTab(tab);
    m_current = tab;
    // Moves the host to the front without a duplicate: with a, b, c in the list, opening c gives
    // c, a, b. What exceeds `maxRecentHosts` falls off the end, the longest unused first.
    m_recentHosts.removeAll(hostId);
    m_recentHosts.prepend(hostId);
    while (m_recentHosts.size() > maxRecentHosts)
        m_recentHosts.removeLast();
    // Called with the pane already in its tab, so a `connectHost` hook can find it there.
    connect(pane, false);
    changedAndSave();
}

std::shared_ptr<PaneLeaf> TerminalWorkspace::openForAi(const QString &agentId, bool holdInput,
                                                       const std::optional<QString> &hostId, bool useAiAccount)
{
    std::shared_ptr<PaneLeaf> pane = newLeaf(hostId);
    // These marks must be set before `connect`: for a local pane it goes straight to `opened`,
    // which reads them for the recording's details and to leave out the person's log entry.
    pane->openedByAi = agentId;
    if (holdInput)
        pane->inputHolder = agentId;
    // A local pane has no account to log in with, so the wish is dropped there.
    pane->viaAiAccount = useAiAccount && hostId.has_value();
    auto tab = std::make_shared<TerminalTab>(nextId("tab"), pane, pane);
    appendTab(tab);
    // An agent does not take the person's view away: its tab becomes current only when there is
    // none, and otherwise is marked as having news.
    if (!m_current)
        m_current = tab;
    else
        tab->hasNews = true;
    connect(pane, false);
    changedAndSave();
    return pane;
}

void TerminalWorkspace::connect(const std::shared_ptr<PaneLeaf> &pane, bool notify,
                                std::optional<QString> workingDirectory)
{
    // Remote panes leave here. The owner's hook takes them when it is set, else the workspace's
    // own host connect; `workingDirectory` has no meaning for them.
    if (!pane->isLocal()) {
        if (connectHost)
            connectHost(pane, notify);
        else
            connectHostPane(pane, notify);
        return;
    }
    // A reconnect. QCoro tasks start at once, so `closeSession` has taken the old session out of
    // the pane before the new one goes in below; the old shell then ends in the background.
    if (pane->session)
        detach(closeSession(pane), lcWorkspace(), QStringLiteral("세션 닫기 실패: "));
    // Deleted on a later turn of the event loop, because the last reference may be dropped inside
    // one of the session's own signals or hooks.
    auto session = std::shared_ptr<TerminalSession>(new TerminalSession(pane->sessionId, m_scrollback, m_support),
                                                    [](TerminalSession *s) { s->deleteLater(); });
    // Hooks, pane and recording are set up before `start`, so the first output already finds them.
    // The pane must hold the session before `opened`, whose log entry takes the record id from it.
    watch(pane, *session);
    pane->session = session;
    opened(*pane, *session);
    session->start(std::move(workingDirectory));
    if (notify)
        Q_EMIT changed();
}

void TerminalWorkspace::watch(const std::shared_ptr<PaneLeaf> &pane, TerminalSession &session)
{
    QObject::connect(&session, &TerminalSession::changed, this, &TerminalWorkspace::changed);
    // The pane owns the session and the session owns these hooks; a strong reference here would
    // close the circle and keep both alive for good.
    const std::weak_ptr<PaneLeaf> weak = pane;
    session.onActivity = [this, weak] { activity(weak); };
    session.onBell = [this, weak] { bell(weak); };
    session.onNotice = [this, weak](const ProgramNotice &n) { notice(weak, n); };
    session.onProgress = [this, weak](const ProgramProgress &p) { progress(weak, p); };
    // A new session (a reconnect) starts without the last one's progress.
    setProgress(*pane, {});
}

QString TerminalWorkspace::hostNameFor(const PaneLeaf &pane) const
{
    if (pane.isLocal())
        return localHostName();
    // Falls back to the host's id until the host book has supplied a name.
    return pane.hostName.value_or(*pane.hostId);
}

void TerminalWorkspace::opened(const PaneLeaf &pane, TerminalSession &session)
{
    if (recorder) {
        OutputMeta meta;
        meta.hostId = pane.hostId.value_or(kLocal);
        if (pane.isLocal()) {
            meta.hostName = localHostName();
        } else if (const std::optional<Host> host = m_hosts ? m_hosts->host(pane.hostId) : std::nullopt) {
            // The book's current name comes before the copy kept in the pane, which serves when
            // the book is not set or lacks the host.
            meta.hostName = host->name;
        } else {
            meta.hostName = hostNameFor(pane);
        }
        if (pane.openedByAi) {
            const std::optional<QString> name = aiNameOf ? aiNameOf(*pane.openedByAi) : std::nullopt;
            // An agent without a known name is entered as "AI", its id kept beside it.
            meta.openedBy = WorkLogActor::ai(*pane.openedByAi, name.value_or(QStringLiteral("AI")));
            if (requestIdFor)
                meta.requestId = requestIdFor(*pane.openedByAi, meta.hostId);
        }
        meta.deviceName = deviceName;
        meta.aiAccount = pane.viaAiAccount;
        // The recorder hooks capture the recorder and this id, not the workspace, and `unhook`
        // leaves them in place, so a session being closed can still finish its recording. The
        // recorder has to outlive them, or they must be cleared as `endQuietly` does.
        const QString id = session.recordId();
        OutputRecorder *output = recorder;
        output->open(id, std::move(meta));
        session.outputTap = [output, id](const QByteArray &utf8) { output->add(id, utf8); };
        session.onRecordEnd = [output, id] { output->close(id); };
        // Output stops while the recorder's compression is behind, for as long as it records this
        // session (a stop forgets it). The state is read rather than the signal's value: taking
        // output on a release may put the recorder behind again before every session has heard.
        const auto follow = [output, id, &session] { session.holdOutput(output->isBehind() && output->isLive(id)); };
        // With the session as context the connection ends with it, so `follow` cannot run on a
        // dead reference.
        QObject::connect(output, &OutputRecorder::behindChanged, &session, follow);
        // The recorder may be behind already, and the signal tells only of changes.
        follow();
    }
    // `record` signs its entries as the person, so a session opened by an agent gets none here.
    if (!pane.openedByAi)
        record(WorkLogType::sessionOpen, pane);
}

void TerminalWorkspace::record(WorkLogType type, const PaneLeaf &pane)
{
    if (!logs)
        return;
    // The record id belongs to one session and is the id its recording was opened under, so entry
    // and recording match, while the pane's id stays the same over reconnects. Whoever logs a
    // close must therefore do it before the session leaves the pane.
    const QString sessionId = pane.session ? pane.session->recordId() : pane.sessionId;
    logs->record(type, WorkLogActor::person(),
                 {.hostId = pane.hostId.value_or(kLocal), .hostName = hostNameFor(pane), .sessionId = sessionId});
}

// ---- Splits and ratios

void TerminalWorkspace::split(SplitAxis axis)
{
    if (!m_current) {
        openLocal();
        return;
    }
    const std::shared_ptr<TerminalTab> tab = m_current;
    const std::shared_ptr<PaneLeaf> a = tab->active;
    // The new pane is local even beside a remote one. Made before the tree changes, so its folder
    // comes from `a`, still the active pane.
    std::shared_ptr<PaneLeaf> b = newLocalLeaf();
    // The split takes the place of `a` in the tree and holds `a` as its first child, the new pane
    // as its second.
    tab->replace(a.get(), std::make_shared<PaneSplit>(axis, a, b));
    tab->active = b;
    changedAndSave();
}

void TerminalWorkspace::setRatio(PaneSplit &split, double ratio)
{
    // The limits keep both sides of the split visible. This notifies without saving, so the ratio
    // reaches the store with the next `saveLayout`.
    split.ratio = std::clamp(ratio, minRatio, maxRatio);
    Q_EMIT changed();
}

// ---- Closing

QCoro::Task<> TerminalWorkspace::closePane(std::shared_ptr<PaneLeaf> pane, bool byAi)
{
    const std::shared_ptr<TerminalTab> tab = tabPtrOf(pane.get());
    if (!tab)
        co_return;
    // Logged while the pane still has its session, whose record id the entry needs. A close by an
    // agent is not entered as the person's.
    if (!byAi && pane->session)
        record(WorkLogType::sessionClose, *pane);
    // The only pane of its tab takes the tab along. `false`, because the entry was settled just
    // above.
    if (tab->root == pane) {
        QCoro::Task<> closing = closeTabNow(tab, false);
        co_await closing;
        co_return;
    }
    PaneSplit *parent = tab->parentOf(pane.get());
    // A strong copy, since replacing the parent may free it together with its hold on the sibling.
    // In a split of A and a split of B and C, closing B puts C where the inner split was, leaving
    // A and C.
    std::shared_ptr<PaneNode> sibling = parent->first == pane ? parent->second : parent->first;
    tab->replace(parent, sibling);
    if (tab->active == pane)
        tab->active = sibling->firstLeaf();
    // The layout is announced and saved before the wait, so a shell slow to end does not hold up
    // the view. Nothing after the wait touches the workspace.
    changedAndSave();
    QCoro::Task<> closing = closeSession(pane);
    co_await closing;
}

QCoro::Task<> TerminalWorkspace::closeTab(std::shared_ptr<TerminalTab> tab)
{
    return closeTabNow(std::move(tab), true);
}

QCoro::Task<> TerminalWorkspace::closeTabNow(std::shared_ptr<TerminalTab> tab, bool withEntries)
{
    const auto it = std::find(m_tabs.begin(), m_tabs.end(), tab);
    // A tab already being closed is no longer in the list, so a second close does nothing.
    if (it == m_tabs.end())
        co_return;
    // Taken before `erase`, which invalidates the iterator.
    const auto index = std::distance(m_tabs.begin(), it);
    m_tabs.erase(it);
    if (m_current == tab) {
        if (m_tabs.empty())
            m_current = nullptr;
        else
            select(m_tabs[std::min<std::size_t>(std::size_t(index), m_tabs.size() - 1)]);
    }
    changedAndSave();
    const std::vector<std::shared_ptr<PaneLeaf>> leaves = tab->leaves();
    for (const std::shared_ptr<PaneLeaf> &pane : leaves) {
        if (withEntries && pane->session)
            record(WorkLogType::sessionClose, *pane);
        // The workspace may go while an earlier pane closes, and its destructor no longer sees
        // this tab's panes: none of them may call back into it from here on.
        if (pane->session)
            unhook(*pane->session);
    }
    // Taken before the first wait. The loop checks it before each `closeSession`, which uses the
    // workspace.
    const RunToken run = m_life.token();
    for (const std::shared_ptr<PaneLeaf> &pane : leaves) {
        if (!run) {
            // Gone while a shell closed: the sessions left end with the tab.
            for (const std::shared_ptr<PaneLeaf> &left : leaves)
                endQuietly(*left);
            co_return;
        }
        QCoro::Task<> closing = closeSession(pane);
        co_await closing;
    }
}

// Its last output may come after the workspace went; a closing pane's activity tells nothing.
void TerminalWorkspace::unhook(TerminalSession &session)
{
    QObject::disconnect(&session, nullptr, this, nullptr);
    // The output tap and the record's end are left alone: they belong to the recorder, which still
    // needs to hear that the recording is over.
    session.onActivity = nullptr;
    session.onBell = nullptr;
    session.onProgress = nullptr;
}

QCoro::Task<> TerminalWorkspace::closeSession(std::shared_ptr<PaneLeaf> pane)
{
    // Taken out before any wait, so a second close finds nothing to do and a reconnect can put its
    // new session in. The local reference keeps the old one alive until it is disposed.
    std::shared_ptr<TerminalSession> session = std::move(pane->session);
    pane->session.reset();
    if (!session)
        co_return;
    unhook(*session);
    setProgress(*pane, {}); // the pane may stay, without a shell
    QCoro::Task<> closing = session->close();
    // `dispose` has to wait for `close` to complete. From here on no member is used, so the
    // workspace may be gone by then.
    co_await closing;
    session->dispose();
}

QCoro::Task<> TerminalWorkspace::disconnectAll()
{
    const RunToken run = m_life.token();
    // Ends the sessions but keeps tabs and panes, which can be connected again. The list is a
    // copy, so changes to the tabs during the waits do not disturb the loop.
    const std::vector<std::shared_ptr<PaneLeaf>> all = panes();
    for (const std::shared_ptr<PaneLeaf> &pane : all) {
        if (!run)
            co_return;
        QCoro::Task<> closing = closeSession(pane);
        co_await closing;
    }
    if (run)
        Q_EMIT changed();
}

// ---- Selection and focus

void TerminalWorkspace::select(const std::shared_ptr<TerminalTab> &tab)
{
    // Does not notify; callers do it after all their changes, so views do not see a half-made
    // state. The tab must not be null.
    m_current = tab;
    tab->clearNews();
}

void TerminalWorkspace::focus(const std::shared_ptr<PaneLeaf> &pane)
{
    const std::shared_ptr<TerminalTab> tab = tabPtrOf(pane.get());
    // A pane already in focus sends no `changed`, and one whose tab was closed is ignored.
    if (!tab || (tab == m_current && tab->active == pane))
        return;
    tab->active = pane;
    select(tab);
    Q_EMIT changed();
}

void TerminalWorkspace::selectTab(const std::shared_ptr<TerminalTab> &tab)
{
    // A view may still hold a tab that was closed meanwhile; selecting it would make a tab current
    // that is no longer in the list.
    if (!tab || tab == m_current || std::find(m_tabs.begin(), m_tabs.end(), tab) == m_tabs.end())
        return;
    select(tab);
    Q_EMIT changed();
}

void TerminalWorkspace::selectNumber(int n)
{
    if (m_tabs.empty())
        return;
    // 9 means the last tab, however many there are: with four tabs it selects the fourth and with
    // twelve the twelfth, while 5 with four tabs does nothing.
    if (n == 9)
        selectTab(m_tabs.back());
    else if (n >= 1 && n <= int(m_tabs.size()))
        selectTab(m_tabs[std::size_t(n - 1)]);
}

void TerminalWorkspace::selectRelative(int delta)
{
    const int n = int(m_tabs.size());
    if (n < 2 || !m_current)
        return;
    const int i = int(std::distance(m_tabs.begin(), std::find(m_tabs.begin(), m_tabs.end(), m_current)));
    // In C++ the remainder keeps the sign of the dividend, hence the added n. With three tabs, one
    // step back from the first: -1 % 3 is -1, plus 3 is 2, the last tab.
    selectTab(m_tabs[std::size_t(((i + delta) % n + n) % n)]);
}

namespace {

// Edges lie between 0 and 1, with `top` smaller than `bottom`.
struct PaneRect {
    std::shared_ptr<PaneLeaf> leaf;
    double left, top, right, bottom;
};

// Every pane's share of the unit square, in tree order.
void walk(const std::shared_ptr<PaneNode> &node, double left, double top, double right, double bottom,
          std::vector<PaneRect> &out)
{
    if (PaneSplit *split = node->asSplit()) {
        if (split->axis == SplitAxis::right) {
            // Both children get this same value as their common edge. A ratio of 0.25 in a split
            // over the full width gives the first 0 to 0.25 and the second 0.25 to 1.
            const double x = left + (right - left) * split->ratio;
            walk(split->first, left, top, x, bottom, out);
            walk(split->second, x, top, right, bottom, out);
        } else {
            const double y = top + (bottom - top) * split->ratio;
            walk(split->first, left, top, right, y, out);
            walk(split->second, left, y, right, bottom, out);
        }
        return;
    }
    out.push_back({std::static_pointer_cast<PaneLeaf>(node), left, top, right, bottom});
}

} // namespace

// Finds the neighbour by geometry rather than by the tree, because panes that touch on screen may
// sit in distant branches. Of those that touch the active pane on the asked side, the one whose
// middle is closest gets the focus; without any, the focus stays.
void TerminalWorkspace::focusDirection(PaneDirection direction)
{
    if (!m_current || !m_current->root->asSplit())
        return;
    std::vector<PaneRect> rects;
    walk(m_current->root, 0, 0, 1, 1, rects);
    const auto active =
        std::find_if(rects.begin(), rects.end(), [&](const PaneRect &r) { return r.leaf == m_current->active; });
    if (active == rects.end())
        return;
    const PaneRect a = *active;
    // Edges reached through different splits are computed by different steps and may differ in the
    // last digits, so they are not compared for equality.
    constexpr double touch = 0.000001;
    std::shared_ptr<PaneLeaf> best;
    double bestDistance = 0;
    for (const PaneRect &p : rects) {
        if (p.leaf == a.leaf)
            continue;
        bool touching = false;
        bool overlapping = false;
        double distance = 0;
        switch (direction) {
        case PaneDirection::left:
        case PaneDirection::right:
            touching = direction == PaneDirection::left ? std::abs(p.right - a.left) < touch
                                                        : std::abs(p.left - a.right) < touch;
            // Strict comparisons: a pane that meets the active one just at a corner shares no
            // stretch of edge and does not count.
            overlapping = p.top < a.bottom && p.bottom > a.top;
            // Suppose the active pane fills the right half, its middle at 0.5, and the left half
            // is split at 0.3. The left middles are 0.15 and 0.65, at distances 0.35 and 0.15, so
            // moving left goes to the lower pane.
            distance = std::abs((p.top + p.bottom) / 2 - (a.top + a.bottom) / 2);
            break;
        case PaneDirection::up:
        case PaneDirection::down:
            touching = direction == PaneDirection::up ? std::abs(p.bottom - a.top) < touch
                                                      : std::abs(p.top - a.bottom) < touch;
            overlapping = p.left < a.right && p.right > a.left;
            distance = std::abs((p.left + p.right) / 2 - (a.left + a.right) / 2);
            break;
        }
        // Strictly smaller: on a tie the first in tree order stays.
        if (touching && overlapping && (!best || distance < bestDistance)) {
            best = p.leaf;
            bestDistance = distance;
        }
    }
    if (best)
        focus(best);
}

void TerminalWorkspace::moveTab(int from, int to)
{
    const int n = int(m_tabs.size());
    if (from == to || from < 0 || from >= n)
        return;
    std::shared_ptr<TerminalTab> tab = m_tabs[std::size_t(from)];
    m_tabs.erase(m_tabs.begin() + from);
    // `to` is the place in the list after the removal, and is clamped to it. Moving index 0 to 2
    // in A, B, C first leaves B, C, then inserts at the end: B, C, A. The current tab is kept by
    // pointer and so is not affected.
    m_tabs.insert(m_tabs.begin() + std::clamp(to, 0, int(m_tabs.size())), std::move(tab));
    changedAndSave();
}

void TerminalWorkspace::renameTab(const std::shared_ptr<TerminalTab> &tab, const QString &name)
{
    const QString trimmed = name.trimmed();
    // A blank name removes the tab's own name.
    std::optional<QString> next = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    if (next == tab->name)
        return;
    tab->name = std::move(next);
    changedAndSave();
}

// ---- Marks from sessions

std::pair<std::shared_ptr<PaneLeaf>, std::shared_ptr<TerminalTab>>
TerminalWorkspace::markedPane(const std::weak_ptr<PaneLeaf> &weak) const
{
    // The check that reports from sessions pass first. Both results are empty when the pane is
    // gone, has no session or is in no open tab, so callers need to test just the tab.
    std::shared_ptr<PaneLeaf> pane = weak.lock();
    if (!pane || !pane->session)
        return {};
    std::shared_ptr<TerminalTab> tab = tabPtrOf(pane.get());
    if (!tab)
        return {};
    return {std::move(pane), std::move(tab)};
}

void TerminalWorkspace::markBell(TerminalTab &tab)
{
    if (tab.hasBell)
        return;
    tab.hasBell = true;
    Q_EMIT changed();
}

void TerminalWorkspace::activity(const std::weak_ptr<PaneLeaf> &weak)
{
    const auto [pane, tab] = markedPane(weak);
    if (!tab || tab == m_current)
        return;
    // Runs after each output chunk, so `changed` goes out when a mark is first set and not again
    // while it stands. The end of the shell has a mark of its own, apart from news.
    bool &mark = pane->session->state() == SessionState::ended ? tab->hasEnded : tab->hasNews;
    if (mark)
        return;
    mark = true;
    Q_EMIT changed();
}

void TerminalWorkspace::bell(const std::weak_ptr<PaneLeaf> &weak)
{
    const auto [pane, tab] = markedPane(weak);
    if (!tab)
        return;
    if (m_settings.terminal().bell() != TerminalBell::off)
        Q_EMIT rang();
    // A tab in the background gets the mark even when the bell is set to off; sound and flash are
    // for the current tab.
    if (tab != m_current) {
        markBell(*tab);
        return;
    }
    switch (m_settings.terminal().bell()) {
    case TerminalBell::sound:
        if (onBellSound)
            onBellSound();
        break;
    case TerminalBell::flash:
        // The new count is what makes the views flash.
        pane->session->setBellCount(pane->session->bellCount() + 1);
        break;
    case TerminalBell::off:
        break;
    }
}

void TerminalWorkspace::notice(const std::weak_ptr<PaneLeaf> &weak, const ProgramNotice &notice)
{
    const auto [pane, tab] = markedPane(weak);
    if (!tab)
        return;
    if (tab != m_current)
        markBell(*tab);
    // One notice waits at a time, and a newer one replaces it while the timer runs on. Of three
    // sent in a burst, the first passes at once, the second waits, and the third takes its place
    // and is the one shown later.
    if (pane->waitingNotice) {
        pane->waitingNotice = notice;
        return;
    }
    const Instant now = m_support.clock.now();
    if (pane->noticedAt && now - *pane->noticedAt < noticeSpacing) {
        // A program that sends them in a loop gets a notification now and then, not a flood.
        pane->waitingNotice = notice;
        const auto wait =
            std::chrono::duration_cast<std::chrono::milliseconds>(noticeSpacing - (now - *pane->noticedAt));
        // The pane may outlive the workspace (an agent's tool holding it).
        pane->noticeTurn = m_support.clock.schedule(wait, [self = QPointer(this), weak] {
            const std::shared_ptr<PaneLeaf> waiting = weak.lock();
            // The slot is emptied before the notice is passed, so one that arrives meanwhile is
            // judged afresh. A session closed during the wait lets its notice drop.
            if (self && waiting && waiting->session && waiting->waitingNotice)
                self->passNotice(*waiting, *std::exchange(waiting->waitingNotice, std::nullopt));
        });
        return;
    }
    passNotice(*pane, notice);
}

void TerminalWorkspace::passNotice(PaneLeaf &pane, const ProgramNotice &notice)
{
    // The spacing counts from here, for delayed notices as for immediate ones.
    pane.noticedAt = m_support.clock.now();
    const std::shared_ptr<TerminalTab> tab = tabPtrOf(&pane);
    if (tab && onNotice)
        onNotice(pane, notice, tab == m_current);
}

void TerminalWorkspace::progress(const std::weak_ptr<PaneLeaf> &weak, const ProgramProgress &progress)
{
    const auto [pane, tab] = markedPane(weak);
    if (!tab)
        return;
    if (progress.isShown()) {
        // Every report, a repeat too, says the program is still at it. The check reads the time
        // of the last one when it falls due, so a flood of reports does not set a timer each.
        pane->progressAt = m_support.clock.now();
        // One check per pane is pending at a time; later reports just move `progressAt`.
        if (!pane->progressCheck)
            checkProgress(weak, progressStaleAfter);
    }
    setProgress(*pane, progress);
}

void TerminalWorkspace::setProgress(PaneLeaf &pane, const ProgramProgress &progress)
{
    // Done before the comparison below, so time and pending check are dropped even when the
    // progress shown does not change.
    if (!progress.isShown()) {
        pane.progressAt.reset();
        pane.progressCheck.reset();
    }
    if (progress == pane.progress)
        return;
    pane.progress = progress;
    Q_EMIT progressChanged();
}

void TerminalWorkspace::checkProgress(const std::weak_ptr<PaneLeaf> &weak, std::chrono::milliseconds wait)
{
    const std::shared_ptr<PaneLeaf> pane = weak.lock();
    if (!pane)
        return;
    // The pane may outlive the workspace (an agent's tool holding it).
    pane->progressCheck = m_support.clock.schedule(wait, [self = QPointer(this), weak] {
        const std::shared_ptr<PaneLeaf> due = weak.lock();
        if (!self || !due)
            return;
        // The timer that runs this call is released after it returns, not inside it.
        std::shared_ptr<ClockTimer> fired(std::move(due->progressCheck));
        QTimer::singleShot(0, self, [fired] {});
        if (!due->progressAt)
            return;
        const auto quiet = self->m_support.clock.now() - *due->progressAt;
        // A report came since the check was set, so it is set again for the rest. With reports at
        // 0 and at 40% of the limit, the check fires at 100%, finds 60% of quiet and waits another
        // 40%. Rounding up avoids waking just short of the limit.
        if (quiet < progressStaleAfter) {
            self->checkProgress(weak, std::chrono::ceil<std::chrono::milliseconds>(progressStaleAfter - quiet));
            return;
        }
        // The emulator forgets it too, so that a later error or pause without a value does not
        // bring back the stale one's.
        if (due->session)
            due->session->terminal().clearProgress();
        self->setProgress(*due, {});
    });
}

// ---- Following the host book and the settings

void TerminalWorkspace::setHosts(HostBook *book)
{
    // Without this the earlier book would go on refreshing the panes.
    if (m_hostsConnection)
        QObject::disconnect(m_hostsConnection);
    m_hosts = book;
    if (book)
        m_hostsConnection = QObject::connect(book, &HostBook::changed, this, [this] { refreshHosts(); });
    refreshHosts();
}

// Brings a pane in line with the host book and tells whether anything changed, so that a caller
// going over many panes can notify once.
bool TerminalWorkspace::adoptHost(PaneLeaf &pane) const
{
    if (!pane.hostId || !m_hosts)
        return false;
    const std::optional<Host> host = m_hosts->host(pane.hostId);
    if (!host) {
        // Before the book has read the account's items a missing host tells nothing.
        if (pane.hostGone || !m_hosts->loaded())
            return false;
        // Name and grade stay as last known, so the pane can still be labelled.
        pane.hostGone = true;
        return true;
    }
    // A host that is back in the book clears `hostGone`, even with the same name and grade.
    if (!pane.hostGone && pane.hostName == host->name && pane.hostGrade == host->grade)
        return false;
    pane.hostName = host->name;
    pane.hostGrade = host->grade;
    pane.hostGone = false;
    return true;
}

void TerminalWorkspace::refreshHosts()
{
    if (!m_hosts)
        return;
    bool any = false;
    // `adoptHost` stands first on purpose: with `any` in front, the short circuit would skip the
    // panes after the first one that changed.
    for (const std::shared_ptr<PaneLeaf> &pane : panes())
        any = adoptHost(*pane) || any;
    if (any)
        Q_EMIT changed();
}

void TerminalWorkspace::followSettings()
{
    // Called on any change of the settings; the comparisons here and in `setScrollback` keep
    // unrelated ones from disturbing the views.
    setScrollback(int(m_settings.terminal().scrollback()));
    const ServerGrade grade = localGrade();
    bool any = false;
    for (const std::shared_ptr<PaneLeaf> &pane : panes()) {
        if (pane->localGrade != grade) {
            pane->localGrade = grade;
            any = true;
        }
    }
    if (any)
        Q_EMIT changed();
}

void TerminalWorkspace::setScrollback(int lines)
{
    if (lines == m_scrollback)
        return;
    // Kept for sessions started later; those already open are changed in place below.
    m_scrollback = lines;
    for (const std::shared_ptr<PaneLeaf> &pane : panes()) {
        if (pane->session)
            pane->session->terminal().setScrollbackLines(lines);
    }
}

// ---- Agent input

void TerminalWorkspace::markAiInput(const std::shared_ptr<PaneLeaf> &pane)
{
    pane->aiTypedAt = m_support.clock.now();
    Q_EMIT changed();
    // The second notification lets views drop the mark once its time is over. One timer serves all
    // panes and a new input replaces it: with input at 0 s and 2 s, the one set last is due at 5
    // s.
    m_aiInputTimer = m_support.clock.schedule(aiInputMark, [this] { Q_EMIT changed(); });
}

void TerminalWorkspace::humanTried(const std::shared_ptr<PaneLeaf> &pane)
{
    pane->humanTriedAt = m_support.clock.now();
    Q_EMIT changed();
}

void TerminalWorkspace::grantInput(const QString &agentId, const QStringList &hostIds)
{
    bool any = false;
    for (const std::shared_ptr<PaneLeaf> &pane : panes()) {
        // Touches just the panes this agent opened itself and whose input nobody holds.
        if (pane->openedByAi != agentId || pane->inputHolder)
            continue;
        if (!hostIds.contains(pane->hostId.value_or(kLocal)))
            continue;
        pane->inputHolder = agentId;
        any = true;
    }
    if (any)
        Q_EMIT changed();
}

void TerminalWorkspace::takeOver(const std::shared_ptr<PaneLeaf> &pane)
{
    if (!pane->inputHolder)
        return;
    record(WorkLogType::takeover, *pane);
    // The holder is remembered in `heldBack`, from where `giveBack` restores it: with holder "x",
    // this leaves no holder and "x" held back. A person's earlier attempt to type is settled by
    // this, so its mark goes.
    pane->heldBack = std::exchange(pane->inputHolder, std::nullopt);
    pane->humanTriedAt.reset();
    Q_EMIT changed();
}

void TerminalWorkspace::giveBack(const std::shared_ptr<PaneLeaf> &pane)
{
    if (!pane->heldBack)
        return;
    record(WorkLogType::giveback, *pane);
    pane->inputHolder = std::exchange(pane->heldBack, std::nullopt);
    Q_EMIT changed();
}

void TerminalWorkspace::setVisibleTo(const std::shared_ptr<PaneLeaf> &pane, const QString &agentId, bool visible)
{
    const bool had = pane->visibleTo.contains(agentId);
    // No change, no notification.
    if (had == visible)
        return;
    if (visible)
        pane->visibleTo.insert(agentId);
    else
        pane->visibleTo.remove(agentId);
    Q_EMIT changed();
}

} // namespace vt
