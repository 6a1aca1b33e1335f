#pragma once
// The terminal sessions as the AI hub sees them: the set an agent may see and opens, and one
// session's live reads. The hub's tools never reach into the workspace itself.

#include "domain/models/server_grade.h"
#include "domain/permissions/permissions.h"

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vt {

class CommandChannel;
class FileChannel;
class OutputLog;

// A session's condition as agents are told it.
enum class AiSessionState { connecting, waitingForPerson, connected, closed };
// "connecting", "waiting_for_person", "connected", "closed".
QString aiSessionStateWireName(AiSessionState state);

// One terminal session (a pane) seen by the hub. Every read is live, taken at the call: a tool
// that awaits reads again after each wait. A handle outlives its pane and then reads as closed.
// UI thread.
class AiSessionHandle
{
public:
    virtual ~AiSessionHandle() = default;

    // The `session_id` agents use ("pane-<n>").
    virtual QString sessionId() const = 0;
    // None: a shell on this machine.
    virtual std::optional<QString> hostId() const = 0;
    // The agent that opened it; none for a person's pane.
    virtual std::optional<QString> openedBy() const = 0;
    virtual bool viaAiAccount() const = 0;
    virtual AiSessionState state() const = 0;
    virtual InputOwner inputOwnerFor(const QString &aiClientId) const = 0;
    virtual bool visibleTo(const QString &aiClientId) const = 0;
    virtual ServerGrade grade() const = 0;
    // "이 기기", the host's name, or its id.
    virtual QString name() const = 0;
    // The recording's id; the session id while there is no session.
    virtual QString recordId() const = 0;
    // The plain-text output; one shared empty log without a session. Valid until the next return
    // to the event loop.
    virtual const OutputLog &log() const = 0;
    virtual QString screenText() const = 0;
    // True while a program in the running shell's terminal reads a line without echo (a secret).
    virtual bool readsHiddenInput() const { return false; }
    // Calls `onChange` in `context` on each change of the current session's output, state or
    // prompt; an invalid connection (no calls) without a session. Disconnect when done.
    virtual QMetaObject::Connection watchChanges(QObject *context, std::function<void()> onChange) const = 0;
    // True when the text went to the running process (and the pane is marked as typed by an AI).
    virtual bool write(const QString &text) = 0;
    // The running local or SSH shell's command runs; none otherwise. Use at once, do not keep.
    virtual CommandChannel *commands() const = 0;
    // The running SSH shell's file writes; none otherwise. Use at once, do not keep.
    virtual FileChannel *files() const = 0;
    // Writes an agent's command run into the pane's terminal; nothing without a session.
    virtual void showAiRun(const QString &command, const QString &output, std::optional<int> exitCode) = 0;
    // "host_key", "host_key_changed", "moved_password", "password" or "passphrase".
    virtual std::optional<QString> waitingFor() const = 0;
    // "FINGERPRINT_CHANGED" or "CONNECT_FAILED", only once the session has ended.
    virtual std::optional<QString> failureCode() const = 0;
    // Why the connection failed, in the agents' words; none without a recorded failure.
    virtual std::optional<QString> failureDetail() const = 0;
    // The session ended because the host could not be reached.
    virtual bool unreachable() const = 0;
    // Closes the pane as an agent's close; completes when it is closed.
    virtual QCoro::Task<> close() = 0;
};

// The sessions an agent may see, and the opening of new ones. UI thread.
class AiSessions
{
public:
    virtual ~AiSessions() = default;
    // Every pane that has a session, tab by tab in tree order; the same handle object for a pane
    // on every call.
    virtual std::vector<std::shared_ptr<AiSessionHandle>> all() = 0;
    // A new pane in a new tab for the agent (on this machine when `hostId` is none), connecting
    // at once; the person's selected tab stays selected.
    virtual std::shared_ptr<AiSessionHandle> open(const QString &aiClientId, bool holdInput,
                                                  const std::optional<QString> &hostId, bool viaAiAccount) = 0;
    // Gives the agent the input of the panes it opened on those hosts ("local": this machine) that
    // nobody holds.
    virtual void grantInput(const QString &aiClientId, const QStringList &hostIds) = 0;
};

} // namespace vt
