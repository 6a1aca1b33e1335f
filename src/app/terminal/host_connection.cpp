// A host pane's road to a remote shell: the login (the host's own or its AI account), the questions
// to the person, the server key against the known hosts, and the connector.
#include "app/hosts/host_book.h"
#include "app/logs/work_log_book.h"
#include "app/terminal/ssh_prompts.h"
#include "app/terminal/terminal_workspace.h"
#include "domain/async/detached.h"
#include "domain/ports/clock.h"
#include "domain/ports/ssh_agent_keys.h"
#include "domain/rules/identifiers.h"

#include <QLoggingCategory>

namespace vt {

Q_LOGGING_CATEGORY(lcHostConnect, "vt.app.hostConnect")

// One connect of one session: the running attempt's cancel and whether the person cancelled.
struct TerminalWorkspace::HostConnect {
    // Filled by connectRemote once an attempt has started and emptied when that attempt ends, so a
    // late cancel does not reach a finished attempt.
    std::function<void()> cancelAttempt;
    bool cancelled = false;
};

// The person's prompts for one session: while one is open the session shows what it waits for,
// and the hook (an agent's pane) hears of it. Without prompts nothing is answered.
class TerminalWorkspace::WaitingPrompts
{
public:
    WaitingPrompts(SshPrompts *prompts, std::weak_ptr<TerminalSession> session,
                   std::function<void(const QString &)> hook)
        : m_prompts(prompts)
        , m_session(std::move(session))
        , m_hook(std::move(hook))
    {
    }

    // No answer counts as a refusal further on. Without prompts, verifyHostKey reads the nullopt
    // as false and rejects an unknown key, while loginAs turns a missing secret into a cancelled
    // connect.
    QCoro::Task<std::optional<bool>> trustHostKey(Host host, HostKeyInfo info)
    {
        if (!m_prompts)
            co_return std::nullopt;
        const Waiting waiting(*this, QStringLiteral("host_key"));
        QCoro::Task<std::optional<bool>> asked = m_prompts->trustHostKey(std::move(host), std::move(info));
        co_return co_await asked;
    }
    QCoro::Task<> hostKeyChanged(Host host, KnownHost known, HostKeyInfo info)
    {
        if (!m_prompts)
            co_return;
        const Waiting waiting(*this, QStringLiteral("host_key_changed"));
        QCoro::Task<> shown = m_prompts->hostKeyChanged(std::move(host), std::move(known), std::move(info));
        co_await shown;
    }
    QCoro::Task<std::optional<bool>> confirmMovedPassword(Host host)
    {
        if (!m_prompts)
            co_return std::nullopt;
        const Waiting waiting(*this, QStringLiteral("moved_password"));
        QCoro::Task<std::optional<bool>> asked = m_prompts->confirmMovedPassword(std::move(host));
        co_return co_await asked;
    }
    QCoro::Task<std::optional<SecretAnswer>> askSecret(Host host, SecretKind kind, bool failedBefore,
                                                       std::optional<QString> keyName)
    {
        if (!m_prompts)
            co_return std::nullopt;
        // Both kinds go through the same prompt, but the session shows which one is wanted.
        const Waiting waiting(*this,
                              kind == SecretKind::password ? QStringLiteral("password") : QStringLiteral("passphrase"));
        QCoro::Task<std::optional<SecretAnswer>> asked =
            m_prompts->askSecret(std::move(host), kind, failedBefore, std::move(keyName));
        co_return co_await asked;
    }

    // Shown as a password being waited for: the person types a secret either way.
    QCoro::Task<std::optional<QStringList>> answerQuestions(Host host, SshQuestions questions)
    {
        if (!m_prompts)
            co_return std::nullopt;
        const Waiting waiting(*this, QStringLiteral("password"));
        QCoro::Task<std::optional<QStringList>> asked =
            m_prompts->answerQuestions(std::move(host), std::move(questions));
        co_return co_await asked;
    }

private:
    // Shows the kind from before the prompt opens until it is answered or fails.
    struct Waiting {
        // A local of the prompt coroutine, so it lives across the co_await and its destructor runs
        // on an answer and on an exception alike. It refers to its owner, which therefore has to
        // outlive the open prompt; connectRemote holds the shared pointer for that long.
        Waiting(WaitingPrompts &owner, const QString &kind)
            : owner(owner)
        {
            if (const std::shared_ptr<TerminalSession> session = owner.m_session.lock())
                session->setWaitingFor(kind);
            if (owner.m_hook)
                owner.m_hook(kind);
        }
        // Only the session is cleared here. The hook hears of a prompt that opens, not of one that
        // closes.
        ~Waiting()
        {
            if (const std::shared_ptr<TerminalSession> session = owner.m_session.lock())
                session->setWaitingFor(std::nullopt);
        }
        WaitingPrompts &owner;
    };

    SshPrompts *m_prompts;
    // Weak, so an unanswered prompt does not keep a closed session alive; once the session is
    // gone, showing and clearing the state are skipped.
    std::weak_ptr<TerminalSession> m_session;
    std::function<void(const QString &)> m_hook;
};

void TerminalWorkspace::connectHostPane(const std::shared_ptr<PaneLeaf> &pane, bool notify)
{
    if (pane->session)
        detach(closeSession(pane), lcHostConnect(), QStringLiteral("세션 닫기 실패: "));
    // The last holder may let go inside one of the session's own signals or callbacks. With
    // deleteLater the object is destroyed from the event loop, after that call has returned.
    auto session = std::shared_ptr<TerminalSession>(new TerminalSession(pane->sessionId, m_scrollback, m_support),
                                                    [](TerminalSession *s) { s->deleteLater(); });
    watch(pane, *session);
    pane->session = session;
    opened(*pane, *session);
    auto state = std::make_shared<HostConnect>();
    // The session is handed the callback below, so a strong pointer to the session in it, or to
    // the pane that owns the session, would form a cycle that is never freed.
    const std::weak_ptr<PaneLeaf> weakPane = pane;
    const std::weak_ptr<TerminalSession> weakSession = session;
    session->startRemote(
        [this, weakPane, weakSession, state](int columns, int rows) {
            return connectRemote(weakPane, weakSession, state, columns, rows);
        },
        [state] {
            // The flag covers the time before an attempt exists, such as an open password prompt:
            // connectRemote reads it after the login is built and starts nothing. A running
            // attempt is ended through cancelAttempt.
            state->cancelled = true;
            if (state->cancelAttempt)
                state->cancelAttempt();
        });
    if (notify)
        Q_EMIT changed();
}

QCoro::Task<std::unique_ptr<PtyProcess>> TerminalWorkspace::connectRemote(std::weak_ptr<PaneLeaf> weakPane,
                                                                          std::weak_ptr<TerminalSession> weakSession,
                                                                          std::shared_ptr<HostConnect> state,
                                                                          int columns, int rows)
{
    const RunToken run = m_life.token();
    const std::shared_ptr<PaneLeaf> pane = weakPane.lock();
    // Three cases leave this empty: the pane is gone, there is no host book, or the book does not
    // know the id. Only the last, and only with a loaded book, means the host was deleted; before
    // loading, the id may simply not have been read yet.
    const std::optional<Host> found = pane && m_hosts ? m_hosts->host(pane->hostId) : std::nullopt;
    if (!found && pane && m_hosts && m_hosts->loaded()) {
        // Deleted, here or on another machine: the ending says so instead of blaming the network
        // (and its notice carries the pane's mark to the views).
        adoptHost(*pane);
        if (const std::shared_ptr<TerminalSession> session = weakSession.lock())
            session->setHostGone(true);
        throw SshError(SshFailure::unreachable, QStringLiteral("호스트 지워짐"));
    }
    if (!found || !connector)
        throw SshError(SshFailure::unreachable, QStringLiteral("호스트 없음"));
    // The pane keeps its own copy of name and grade, refreshed on each connect, and a pane once
    // marked as gone loses the mark when its host is found again.
    pane->hostName = found->name;
    pane->hostGrade = found->grade;
    pane->hostGone = false;

    std::function<void(const QString &)> hook;
    // Set only for a pane an agent opened. For a pane the person opened the hook stays empty, and
    // Waiting then tells the session alone.
    if (pane->openedByAi && onAiWaiting) {
        hook = [this, weakPane](const QString &kind) {
            if (const std::shared_ptr<PaneLeaf> p = weakPane.lock())
                onAiWaiting(*p, kind);
        };
    }
    auto asker = std::make_shared<WaitingPrompts>(prompts, weakSession, std::move(hook));

    // An agent's login on the host's AI account: the host's place with the account's login, and
    // nothing learnt here is saved to the host.
    Host host = *found;
    bool maySave = true;
    // Address, port and id stay the host's, so verifyHostKey looks up the same known key for both
    // logins. A pane that asks for the AI account on a host without one uses the host's own login.
    if (pane->viaAiAccount && found->aiAccount) {
        const AiAccount &ai = *found->aiAccount;
        host.username = ai.username;
        host.auth = ai.auth;
        host.keyId = ai.keyId;
        host.password = ai.password;
        host.tags.clear();
        host.memo.clear();
        maySave = false;
    }
    // Passwords and passphrases are gathered before the connector starts. During the attempt only
    // the server key and the server's own questions can still bring up a prompt.
    QCoro::Task<SshLogin> building = loginAs(host, maySave, pane, asker);
    const SshLogin login = co_await building;
    if (state->cancelled || !run)
        throw SshError(SshFailure::cancelled);

    const std::shared_ptr<TerminalSession> session = weakSession.lock();
    if (!session)
        throw SshError(SshFailure::cancelled);
    SshAttempt attempt = connector->start(
        login, columns, rows,
        [weakSession](const SshProgress &progress) {
            if (const std::shared_ptr<TerminalSession> s = weakSession.lock())
                s->logConnect(progress);
        },
        [this, host, weakSession, asker](HostKeyInfo info) {
            return verifyHostKey(host, std::move(info), weakSession, asker);
        },
        [host, asker](SshQuestions questions) { return asker->answerQuestions(host, std::move(questions)); });
    // No suspension lies between the start and this assignment, so on the UI thread no cancel can
    // slip in between and miss the attempt.
    state->cancelAttempt = attempt.cancel;
    try {
        // After this wait only `state` and `weakPane` are used, not the workspace, so the run
        // token needs no further check.
        std::unique_ptr<PtyProcess> process = co_await attempt.process;
        state->cancelAttempt = nullptr;
        if (const std::shared_ptr<PaneLeaf> p = weakPane.lock())
            p->authFailed = false;
        co_return process;
    } catch (const SshError &error) {
        state->cancelAttempt = nullptr;
        // Remembered on the pane for the next connect, where loginAs passes over the agent and the
        // saved secret and asks the person. Other failures, such as an unreachable host, leave the
        // flag as it was, so a network fault does not make a saved password be asked for again.
        if (error.failure == SshFailure::auth || error.failure == SshFailure::passphrase) {
            if (const std::shared_ptr<PaneLeaf> p = weakPane.lock())
                p->authFailed = true;
        }
        throw;
    }
}

QCoro::Task<SshLogin> TerminalWorkspace::loginAs(Host host, bool maySave, std::shared_ptr<PaneLeaf> pane,
                                                 std::shared_ptr<WaitingPrompts> asker)
{
    // The prompts wait on a person: the workspace may be gone when they answer.
    const RunToken run = m_life.token();
    SshLogin login{.host = host.address, .port = host.port, .user = host.username};
    if (host.auth == HostAuth::key) {
        std::optional<SshKey> key = m_hosts->key(host.keyId);
        // Thrown while the login is being built, outside the try block in connectRemote, so a
        // missing key does not set `authFailed` although the failure is of the auth kind.
        if (!key)
            throw SshError(SshFailure::auth, QStringLiteral("키 없음"));
        login.privateKeyPem = key->privateKey;
        const bool encrypted = isEncryptedHook && isEncryptedHook(key->privateKey);
        // As ssh does, the agent comes first; once it failed (pane->authFailed) the passphrase is asked.
        if (encrypted && !key->passphrase && !pane->authFailed && agentKeys) {
            // For an encrypted key without a saved passphrase, a first connect that finds the key
            // in the agent returns without a prompt. If the server refuses it, authFailed is set
            // and the next connect skips this block and asks for the passphrase.
            QCoro::Task<bool> asking = agentKeys->holds(key->publicKey);
            const bool held = co_await asking;
            if (!run)
                throw SshError(SshFailure::cancelled);
            if (held) {
                // The login carries either the private key text or the public key that names the
                // agent's key, not both.
                login.privateKeyPem.reset();
                login.agentKey = key->publicKey;
                co_return login;
            }
        }
        // A saved passphrase is passed over after a failed login, so the person can type another.
        // With authFailed false, the prompt is opened as a first request rather than a repeated
        // one.
        if ((encrypted && !key->passphrase) || pane->authFailed) {
            QCoro::Task<std::optional<SecretAnswer>> asking =
                asker->askSecret(host, SecretKind::passphrase, pane->authFailed, key->name);
            const std::optional<SecretAnswer> answer = co_await asking;
            if (!answer || !run)
                throw SshError(SshFailure::cancelled);
            login.passphrase = answer->value;
            if (answer->remember) {
                // The key is a record of its own: kept also for an AI-account login.
                key->passphrase = answer->value;
                QCoro::Task<> saving = m_hosts->saveKey(*key);
                co_await saving;
            }
        } else if (encrypted) {
            login.passphrase = key->passphrase;
        }
        co_return login;
    }

    // After a refused login the saved password is not sent again; the person is asked instead.
    std::optional<QString> password = pane->authFailed ? std::nullopt : host.password;
    // The saved password belongs to the earlier address, so the person confirms before it goes to
    // the new one. No answer counts as no: the password is dropped and the prompt below asks for
    // one.
    if (password && host.addressChangedAt) {
        QCoro::Task<std::optional<bool>> asking = asker->confirmMovedPassword(host);
        const std::optional<bool> send = co_await asking;
        if (!run)
            throw SshError(SshFailure::cancelled);
        if (send.value_or(false) && maySave) {
            Host moved = host;
            // Confirming removes the mark from the stored host, so later connects use the saved
            // password without this question.
            moved.addressChangedAt.reset();
            QCoro::Task<> saving = m_hosts->saveHost(std::move(moved));
            co_await saving;
        } else {
            password.reset();
        }
    }
    if (!password) {
        QCoro::Task<std::optional<SecretAnswer>> asking =
            asker->askSecret(host, SecretKind::password, pane->authFailed, std::nullopt);
        const std::optional<SecretAnswer> answer = co_await asking;
        if (!answer || !run)
            throw SshError(SshFailure::cancelled);
        password = answer->value;
        if (answer->remember && maySave) {
            Host kept = host;
            kept.password = answer->value;
            // This password was typed for the present address, so the mark of a moved address no
            // longer applies to it.
            kept.addressChangedAt.reset();
            QCoro::Task<> saving = m_hosts->saveHost(std::move(kept));
            co_await saving;
        }
    }
    login.password = password;
    co_return login;
}

QCoro::Task<bool> TerminalWorkspace::verifyHostKey(Host host, HostKeyInfo info, std::weak_ptr<TerminalSession> session,
                                                   std::shared_ptr<WaitingPrompts> asker)
{
    const RunToken run = m_life.token();
    const std::optional<KnownHost> known = m_hosts ? m_hosts->knownFor(host.address, host.port) : std::nullopt;
    if (!known) {
        QCoro::Task<std::optional<bool>> asking = asker->trustHostKey(host, info);
        const std::optional<bool> trusted = co_await asking;
        // The workspace may have ended during the prompt, so `run` is tested before any member is
        // touched. A refusal and a missing answer both reject the key, and nothing is stored.
        if (!run || !trusted.value_or(false) || !m_hosts)
            co_return false;
        const KnownHost fresh{.id = newUuidV4(),
                              .address = host.address,
                              .port = host.port,
                              .keyType = info.keyType,
                              .fingerprint = info.fingerprint,
                              .trustedAt = m_support.clock.now(),
                              .hostId = host.id};
        // Stored before the key is accepted: if saving throws, the coroutine ends with that
        // exception and does not return true.
        QCoro::Task<> saving = m_hosts->saveKnownHost(fresh);
        co_await saving;
        if (run && logs) {
            logs->record(WorkLogType::fingerprintTrusted, WorkLogActor::person(),
                         {.hostId = host.id, .hostName = host.name, .summary = info.keyType + u' ' + info.fingerprint});
        }
        co_return true;
    }
    // Type and fingerprint must both match. A server that now offers a key of another type is
    // treated as changed, even if it holds the old key as well.
    if (known->fingerprint == info.fingerprint && known->keyType == info.keyType)
        co_return true;
    if (const std::shared_ptr<TerminalSession> s = session.lock())
        s->setHostKeyChanged(true);
    // The prompt brings back no answer, so the connect is refused whatever the person does in it.
    // The stored key is not replaced here, and a later connect is refused again while the record
    // and the server still differ.
    QCoro::Task<> showing = asker->hostKeyChanged(host, *known, info);
    co_await showing;
    co_return false;
}

} // namespace vt
