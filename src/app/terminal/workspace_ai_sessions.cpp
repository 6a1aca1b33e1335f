/*
 * Presents each workspace pane that has a terminal session as an AI session. The workspace opens
 * or lists panes, handleFor finds or makes the one handle that belongs to a pane, and that handle
 * answers by locking its weak pane reference and reading the pane and its session at the moment of
 * the call. Nothing about the session is cached, so answers can differ between two calls; only
 * identity fields copied at construction outlive the pane. Writing and closing go back through the
 * workspace's panes, so the handle never owns what it controls.
 */
#include "app/terminal/workspace_ai_sessions.h"

#include "app/terminal/terminal_workspace.h"
#include "domain/models/work_log_event.h"
#include "domain/ports/command_channel.h"
#include "domain/ports/file_channel.h"
#include "domain/terminal/output_log.h"

#include <algorithm>

namespace vt {

namespace {

// Stands in when there is no session. The log is static because log() returns a reference, which
// must stay valid after the call ends.
const OutputLog &emptyOutputLog()
{
    static const OutputLog log;
    return log;
}

} // namespace

// One pane as an AI session. Holds the pane weakly: once it is gone the handle reads as a pane
// without a session, answering with what it knew of the pane's identity.
class WorkspaceAiSessions::Handle final : public AiSessionHandle
{
public:
    // The pane must not be null, since its identity is copied here. Those copies are what the
    // getters fall back on once the weak reference no longer locks.
    Handle(WorkspaceAiSessions &owner, const std::shared_ptr<PaneLeaf> &pane)
        : m_owner(owner)
        , m_pane(pane)
        , m_sessionId(pane->sessionId)
        , m_hostId(pane->hostId)
        , m_openedBy(pane->openedByAi)
        , m_viaAiAccount(pane->viaAiAccount)
        , m_hostName(pane->hostName)
        , m_grade(pane->grade())
    {
    }

    QString sessionId() const override { return m_sessionId; }
    std::optional<QString> hostId() const override { return m_hostId; }
    std::optional<QString> openedBy() const override
    {
        // Read from the live pane while it exists, because the value may have changed since the
        // handle was made; the copy answers afterwards.
        const std::shared_ptr<PaneLeaf> pane = m_pane.lock();
        return pane ? pane->openedByAi : m_openedBy;
    }
    bool viaAiAccount() const override
    {
        const std::shared_ptr<PaneLeaf> pane = m_pane.lock();
        return pane ? pane->viaAiAccount : m_viaAiAccount;
    }

    // Folds the session's state, its process and any pending question into one value. The order
    // matters: a missing session wins over everything, and a pending question wins over the
    // session's own state.
    AiSessionState state() const override
    {
        TerminalSession *s = session();
        if (!s)
            return AiSessionState::closed;
        // Tested before the switch, so a session that is still connecting but has a question open
        // reports waitingForPerson, not connecting.
        if (s->waitingFor())
            return AiSessionState::waitingForPerson;
        switch (s->state()) {
        case SessionState::connecting:
            return AiSessionState::connecting;
        case SessionState::running:
            // Running alone is not enough to be connected: until there is a process to talk to,
            // the session still reads as connecting.
            return s->process() ? AiSessionState::connected : AiSessionState::connecting;
        case SessionState::ended:
            return AiSessionState::closed;
        }
        return AiSessionState::closed;
    }

    // With no holder, or no pane, the person owns the input. If the holder is client "a", asking
    // for "a" gives thisAi and asking for "b" gives otherAi.
    InputOwner inputOwnerFor(const QString &aiClientId) const override
    {
        const std::shared_ptr<PaneLeaf> pane = m_pane.lock();
        if (!pane || !pane->inputHolder)
            return InputOwner::person;
        return *pane->inputHolder == aiClientId ? InputOwner::thisAi : InputOwner::otherAi;
    }

    bool visibleTo(const QString &aiClientId) const override
    {
        const std::shared_ptr<PaneLeaf> pane = m_pane.lock();
        return pane && pane->visibleTo.contains(aiClientId);
    }

    ServerGrade grade() const override
    {
        const std::shared_ptr<PaneLeaf> pane = m_pane.lock();
        return pane ? pane->grade() : m_grade;
    }

    QString name() const override
    {
        // A pane without a host id is the local shell. This test also guarantees that the
        // dereference of m_hostId below has a value.
        if (!m_hostId)
            return localHostName();
        const std::shared_ptr<PaneLeaf> pane = m_pane.lock();
        const std::optional<QString> hostName = pane ? pane->hostName : m_hostName;
        // A host without a known name is shown by its id.
        return hostName.value_or(*m_hostId);
    }

    QString recordId() const override
    {
        TerminalSession *s = session();
        return s ? s->recordId() : m_sessionId;
    }

    const OutputLog &log() const override
    {
        TerminalSession *s = session();
        return s ? s->outputLog() : emptyOutputLog();
    }

    QString screenText() const override
    {
        TerminalSession *s = session();
        return s ? s->screenText() : QString();
    }

    bool readsHiddenInput() const override
    {
        const PtyProcess *process = runningProcess();
        return process && process->readsHiddenInput();
    }

    // Connects to the session present now. Without one the returned connection is empty, so the
    // callback never runs. Qt drops the connection when the context object is destroyed.
    QMetaObject::Connection watchChanges(QObject *context, std::function<void()> onChange) const override
    {
        TerminalSession *s = session();
        if (!s)
            return {};
        return QObject::connect(s, &TerminalSession::changes, context, std::move(onChange));
    }

    // Returns false without sending anything unless the session is running and has a process. The
    // strong pane reference is held throughout, so the pane cannot vanish between the write and
    // the marking of AI input.
    bool write(const QString &text) override
    {
        const std::shared_ptr<PaneLeaf> pane = m_pane.lock();
        TerminalSession *s = pane ? pane->session.get() : nullptr;
        if (!s || !s->process() || s->state() != SessionState::running)
            return false;
        s->process()->write(text);
        m_owner.m_workspace.markAiInput(pane);
        return true;
    }

    // Null in two cases: no process is running, or the running one does not implement this
    // interface. Callers must test the result. The same holds for files().
    CommandChannel *commands() const override { return dynamic_cast<CommandChannel *>(runningProcess()); }
    FileChannel *files() const override { return dynamic_cast<FileChannel *>(runningProcess()); }

    void showAiRun(const QString &command, const QString &output, std::optional<int> exitCode) override
    {
        if (TerminalSession *s = session())
            s->showAiRun(command, output, exitCode);
    }

    std::optional<QString> waitingFor() const override
    {
        TerminalSession *s = session();
        return s ? s->waitingFor() : std::nullopt;
    }

    // Gives a code only for an ended session; one that ended without a failure has none. A changed
    // host key is tested first so that it keeps its own code and is not reported as a general
    // connection failure.
    std::optional<QString> failureCode() const override
    {
        TerminalSession *s = session();
        if (!s || s->state() != SessionState::ended)
            return std::nullopt;
        if (s->hostKeyChanged())
            return QStringLiteral("FINGERPRINT_CHANGED");
        if (s->failure())
            return QStringLiteral("CONNECT_FAILED");
        return std::nullopt;
    }

    // Unlike failureCode, this does not require the session to have ended; a recorded failure is
    // enough.
    std::optional<QString> failureDetail() const override
    {
        TerminalSession *s = session();
        if (!s || !s->failure())
            return std::nullopt;
        switch (*s->failure()) {
        case SshFailure::unreachable:
            // A deleted host also arrives as unreachable, so it is told apart here to avoid
            // sending the person to check the network.
            if (s->hostGone())
                return QStringLiteral("호스트가 지워졌어요.");
            return QStringLiteral("서버에 닿지 않아요(주소 · 포트 · 네트워크).");
        case SshFailure::auth:
            return QStringLiteral("로그인하지 못했어요(사용자 · 비밀번호 · 키).");
        case SshFailure::passphrase:
            return QStringLiteral("키 암호가 맞지 않아요.");
        case SshFailure::hostKey:
            return s->hostKeyChanged() ? QStringLiteral("서버 지문이 저장된 것과 달라 막았어요.")
                                       : QStringLiteral("사람이 서버 지문을 믿지 않아 끊었어요.");
        case SshFailure::cancelled:
            return QStringLiteral("사람이 접속을 취소했어요.");
        }
        return std::nullopt;
    }

    bool unreachable() const override
    {
        TerminalSession *s = session();
        // An empty failure compares unequal to the enum value, so a session that ended normally
        // gives false.
        return s && s->state() == SessionState::ended && s->failure() == SshFailure::unreachable;
    }

    QCoro::Task<> close() override
    {
        std::shared_ptr<PaneLeaf> pane = m_pane.lock();
        if (!pane)
            co_return;
        // The pane reference is moved into the workspace's call, so this coroutine does not hold
        // the pane itself while it waits.
        QCoro::Task<> closing = m_owner.m_workspace.closePane(std::move(pane), true);
        co_await closing;
    }

private:
    // The strong reference is released on return, so the pointer is borrowed: use it within the
    // current call and do not store it or keep it across a co_await.
    TerminalSession *session() const
    {
        const std::shared_ptr<PaneLeaf> pane = m_pane.lock();
        return pane ? pane->session.get() : nullptr;
    }

    // The local or SSH shell of a running session.
    PtyProcess *runningProcess() const
    {
        TerminalSession *s = session();
        // A process can have exited while the session still says running, so both are checked
        // before the pointer is handed out.
        if (!s || s->state() != SessionState::running || !s->process() || s->process()->hasExited())
            return nullptr;
        return s->process();
    }

    WorkspaceAiSessions &m_owner;
    // Weak because the owner's list holds the handle strongly: a strong reference here would keep
    // the pane alive and its entry would never expire.
    const std::weak_ptr<PaneLeaf> m_pane;
    const QString m_sessionId;
    const std::optional<QString> m_hostId;
    const std::optional<QString> m_openedBy;
    const bool m_viaAiAccount;
    const std::optional<QString> m_hostName;
    const ServerGrade m_grade;
};

WorkspaceAiSessions::WorkspaceAiSessions(TerminalWorkspace &workspace)
    : m_workspace(workspace)
{
}

WorkspaceAiSessions::~WorkspaceAiSessions() = default;

// Returns the same handle for the same pane, so callers can compare handles by pointer. The pane
// must not be null, because a new handle reads it at once.
std::shared_ptr<AiSessionHandle> WorkspaceAiSessions::handleFor(const std::shared_ptr<PaneLeaf> &pane)
{
    // Entries of destroyed panes are dropped before the search. A caller may still hold such a
    // handle, which then answers from its copies.
    std::erase_if(m_handles, [](const auto &entry) { return entry.first.expired(); });
    for (const auto &entry : m_handles) {
        if (entry.first.lock() == pane)
            return entry.second;
    }
    auto handle = std::make_shared<Handle>(*this, pane);
    m_handles.emplace_back(pane, handle);
    return handle;
}

// Panes without a session are left out, though a handle made for one earlier stays in the list and
// is reused if the pane gains a session.
std::vector<std::shared_ptr<AiSessionHandle>> WorkspaceAiSessions::all()
{
    std::vector<std::shared_ptr<AiSessionHandle>> found;
    for (const std::shared_ptr<PaneLeaf> &pane : m_workspace.panes()) {
        if (pane->session)
            found.push_back(handleFor(pane));
    }
    return found;
}

std::shared_ptr<AiSessionHandle> WorkspaceAiSessions::open(const QString &aiClientId, bool holdInput,
                                                           const std::optional<QString> &hostId, bool viaAiAccount)
{
    const std::shared_ptr<PaneLeaf> pane = m_workspace.openForAi(aiClientId, holdInput, hostId, viaAiAccount);
    return handleFor(pane);
}

void WorkspaceAiSessions::grantInput(const QString &aiClientId, const QStringList &hostIds)
{
    m_workspace.grantInput(aiClientId, hostIds);
}

} // namespace vt
