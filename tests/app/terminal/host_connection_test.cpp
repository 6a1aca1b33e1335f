// Host panes of the workspace against a real sshd: the login with the host's saved secret or the
// person's answer, the server key against the known hosts, and what is saved on the way. The
// person's prompts are scripted here; their dialogs have tests of their own.
#include "app/hosts/host_book.h"
#include "app/mcp/mcp_tools.h"
#include "app/terminal/ssh_prompts.h"
#include "app/terminal/terminal_workspace.h"
#include "app/terminal/workspace_ai_sessions.h"
#include "data/ssh/client_ssh_connector.h"
#include "data/ssh/open_ssh_key_tool.h"
#include "data/ssh/socket_ssh_agent.h"
#include "domain/ports/command_channel.h"
#include "domain/ports/tab_layout_store.h"
#include "l10n/app_localizations.h"
#include "platform/terminal/pty_launcher.h"
#include "support/app_instance.h"
#include "support/local_ssh_agent.h"
#include "support/local_sshd.h"
#include "support/qt_printers.h"
#include "support/ssh_workspace.h"

namespace vt::host_connection_test {
namespace {

using namespace std::chrono_literals;
using test::LocalSshd;

// Answers from its fields and keeps every question ("kind failedBefore keyName").
class ScriptedPrompts final : public SshPrompts
{
public:
    // The question is recorded and the key kept in shown before heard() runs, so an onAsk callback
    // already sees this question as the last entry in asked. The task has no suspension point of
    // its own, so the scripted answer follows at once.
    QCoro::Task<std::optional<bool>> trustHostKey(Host, HostKeyInfo info) override
    {
        asked << QStringLiteral("host_key");
        shown = info;
        heard();
        co_return trust;
    }
    QCoro::Task<> hostKeyChanged(Host, KnownHost, HostKeyInfo info) override
    {
        asked << QStringLiteral("host_key_changed");
        shown = info;
        heard();
        co_return;
    }
    // Answering false or nothing here does not end the connect by itself: the workspace then goes
    // on to ask for the password.
    QCoro::Task<std::optional<bool>> confirmMovedPassword(Host) override
    {
        asked << QStringLiteral("moved_password");
        heard();
        co_return moved;
    }
    // The recorded text is what the tests compare. The bool prints as 0 or 1 and a missing key
    // name as "-", so a first passphrase question for the key "deploy" becomes "passphrase 0
    // deploy" and a repeated password question becomes "password 1 -".
    QCoro::Task<std::optional<SecretAnswer>> askSecret(Host, SecretKind kind, bool failedBefore,
                                                       std::optional<QString> keyName) override
    {
        asked << QStringLiteral("%1 %2 %3")
                                    .arg(kind == SecretKind::password ? u"password" : u"passphrase")
                                    .arg(failedBefore)
                                    .arg(keyName.value_or(QStringLiteral("-")));
        heard();
        co_return secret;
    }

    // All prompts of one round become a single entry, trimmed and joined with "|", so one call
    // adds one element to asked however many questions the server sent.
    QCoro::Task<std::optional<QStringList>> answerQuestions(Host, SshQuestions questions) override
    {
        QStringList prompts;
        for (const SshQuestion &q : questions.questions)
            prompts << q.prompt.trimmed();
        asked << QStringLiteral("questions ") + prompts.join(u'|');
        heard();
        co_return answers;
    }

    // The two yes/no answers default to agreement so that a test not concerned with them gets
    // through. The secret and the answers start empty, which stands for a dismissed prompt: an
    // unplanned password question then ends the connect as cancelled.
    std::optional<bool> trust = true;
    std::optional<bool> moved = true;
    std::optional<QStringList> answers;
    std::optional<SecretAnswer> secret;
    std::optional<HostKeyInfo> shown;
    QStringList asked;
    // Runs while the prompt is still open, after the question is recorded and before the answer is
    // returned. Tests use it to sample what a pane or session reports while it waits for the
    // person.
    std::function<void()> onAsk;

private:
    // The check matters because calling an empty std::function throws, and most tests leave onAsk
    // unset.
    void heard()
    {
        if (onAsk)
            onAsk();
    }
};

// Gives a test a local sshd, a signed-in app with an open vault, and a workspace whose questions
// go to prompts. A test saves a host, scripts the answers, opens or reconnects a pane, and then
// compares prompts.asked. That list keeps growing across connects until the test clears it, so
// clear it before checking a later attempt on its own.
class HostConnectionTest : public test::AppInstanceTest
{
protected:
    // The order is fixed by what each step needs: the workspace is built over the running app
    // instance and the prompts, so the sign-in, the vault and waitRunning() come first. The
    // workspace pointer is borrowed from ssh and is valid only as long as ssh holds the same
    // object.
    void SetUp() override
    {
        test::AppInstanceTest::SetUp();
        sshd.emplace();
        VT_REQUIRE_SSHD(*sshd);
        a = std::make_unique<test::AppInstance>(service, browser, clock);
        a->signIn();
        a->createVault();
        a->waitRunning();
        ssh.emplace(*a, clock, prompts);
        workspace = ssh->workspace.get();
    }

    // The workspace refers to the app instance it was built from, so it has to go before the base
    // class takes its own state down.
    void TearDown() override
    {
        ssh.reset();
        test::AppInstanceTest::TearDown();
    }

    // Builds the host but does not save it. Passing std::nullopt leaves it without a stored
    // password, which makes a password login ask. The port is read from sshd at the time of the
    // call, so a test that replaces the server must call this afterwards.
    Host host(std::optional<QString> password = LocalSshd::alice.password)
    {
        Host h;
        h.id = QStringLiteral("h1");
        h.name = QStringLiteral("web-1");
        h.address = QStringLiteral("127.0.0.1");
        h.port = sshd->port();
        h.username = LocalSshd::alice.name;
        h.password = std::move(password);
        h.grade = ServerGrade::staging;
        return h;
    }
    void save(const Host &h) { test::await(a->hosts->saveHost(h)); }

    // Opens the host in a new tab and waits until its connect has ended one way or the other.
    std::shared_ptr<PaneLeaf> open(const QString &hostId = QStringLiteral("h1"))
    {
        // openHost() makes the new tab current, so its active leaf is the pane just opened. This
        // also holds for an unknown host id: the pane exists and carries the failure.
        workspace->openHost(hostId);
        std::shared_ptr<PaneLeaf> pane = workspace->current()->active;
        // The injected clock is stepped by hand. The same 300 ms step stands between the start of
        // a connect and settle() throughout these tests, so a new test that calls
        // workspace->connect() itself needs it too.
        clock.advance(300ms);
        settle(pane);
        return pane;
    }
    // Leaving the connecting state covers success and failure alike, so callers still have to
    // check which one it was. A timeout is recorded with EXPECT and does not stop the test.
    static void settle(const std::shared_ptr<PaneLeaf> &pane)
    {
        EXPECT_TRUE(test::spinUntil([&] { return pane->session->state() != SessionState::connecting; }));
    }
    // The terminal may echo the typed command, so the expected text must not occur in the command
    // itself. Typing echo "U=$USER" and waiting for "U=" plus the user name works because only the
    // shell's output has the name filled in. The session must be running, since its process is
    // written to directly.
    static bool prints(const std::shared_ptr<PaneLeaf> &pane, const QString &command, const QString &text)
    {
        pane->session->process()->write(command + u'\n');
        const bool shown = test::spinUntil([&] { return pane->session->screenText().contains(text); });
        EXPECT_TRUE(shown) << pane->session->screenText().toStdString();
        return shown;
    }
    static std::optional<SshFailure> failure(const std::shared_ptr<PaneLeaf> &pane) { return pane->session->failure(); }
    std::vector<WorkLogEvent> logged(WorkLogType type) { return test::loggedEvents(*a->logs, type); }

    // Members are destroyed in reverse order, so ssh, which uses prompts, goes before prompts and
    // the server even if TearDown() has not already reset it.
    std::optional<LocalSshd> sshd;
    ScriptedPrompts prompts;
    std::optional<test::SshWorkspace> ssh;
    TerminalWorkspace *workspace = nullptr;
};

TEST_F(HostConnectionTest, ANewServerKeyIsTrustedOnceSavedAndLoggedAndThenNotAskedAgain)
{
    save(host());
    const std::shared_ptr<PaneLeaf> pane = open();
    ASSERT_EQ(pane->session->state(), SessionState::running) << failure(pane).has_value();
    // The stored password is correct, so the unknown server key is the one thing left to ask
    // about.
    EXPECT_EQ(prompts.asked, QStringList{QStringLiteral("host_key")});
    EXPECT_EQ(pane->hostName, QStringLiteral("web-1"));
    EXPECT_EQ(pane->hostGrade, ServerGrade::staging);
    EXPECT_TRUE(prints(pane, QStringLiteral("echo \"U=$USER\""), u"U=" + LocalSshd::alice.name));

    // Known hosts are looked up by address and port, not by host id; the id is stored in the
    // record and checked separately below.
    const std::optional<KnownHost> known = a->hosts->knownFor(QStringLiteral("127.0.0.1"), sshd->port());
    ASSERT_TRUE(known);
    ASSERT_TRUE(prompts.shown);
    EXPECT_EQ(known->keyType, prompts.shown->keyType);
    EXPECT_EQ(known->fingerprint, prompts.shown->fingerprint);
    EXPECT_TRUE(known->fingerprint.startsWith(u"SHA256:"));
    EXPECT_EQ(known->hostId, QStringLiteral("h1"));
    // Exact equality is possible because the time comes from the injected clock, which was last
    // stepped before the key was accepted.
    EXPECT_EQ(known->trustedAt, clock.now());
    const std::vector<WorkLogEvent> trusted = logged(WorkLogType::fingerprintTrusted);
    ASSERT_EQ(trusted.size(), 1u);
    EXPECT_EQ(trusted[0].actor, WorkLogActor::person());
    EXPECT_EQ(trusted[0].hostId, QStringLiteral("h1"));
    EXPECT_EQ(trusted[0].hostName, QStringLiteral("web-1"));
    EXPECT_EQ(trusted[0].summary, known->keyType + u' ' + known->fingerprint);

    // asked is deliberately not cleared here: a total of one after two connects shows that the
    // second one found the saved key. The same goes for the single log entry.
    const std::shared_ptr<PaneLeaf> again = open();
    EXPECT_EQ(again->session->state(), SessionState::running);
    EXPECT_EQ(prompts.asked.size(), 1);
    EXPECT_EQ(logged(WorkLogType::fingerprintTrusted).size(), 1u);
}

TEST_F(HostConnectionTest, AnUntrustedOrChangedServerKeyEndsTheSessionWithHostKey)
{
    save(host());
    // A refusal (false) and a dismissed question (no value) must end the same way.
    // hostKeyChanged() stays false in both, which separates a server that is merely unknown from
    // one whose key differs from the saved one.
    for (const std::optional<bool> answer : {std::optional<bool>(false), std::optional<bool>()}) {
        prompts.trust = answer;
        const std::shared_ptr<PaneLeaf> pane = open();
        EXPECT_EQ(failure(pane), SshFailure::hostKey);
        EXPECT_FALSE(pane->session->hostKeyChanged());
    }
    // Nothing may be saved without consent. If the first round had stored the key, the second
    // would have connected without asking.
    EXPECT_FALSE(a->hosts->knownFor(QStringLiteral("127.0.0.1"), sshd->port()));

    // Same fingerprint text under another key type counts as changed, as does another fingerprint.
    prompts.trust = true;
    // This accepted connect stores the real key, which the loop below then alters one field at a
    // time.
    ASSERT_EQ(open()->session->state(), SessionState::running);
    const KnownHost trusted = *a->hosts->knownFor(QStringLiteral("127.0.0.1"), sshd->port());
    // The first pair changes only the key type and the second only the fingerprint. The first is a
    // real change only while the test server's key is not itself of type ssh-rsa.
    for (const auto &[keyType, fingerprint] : {std::pair{QStringLiteral("ssh-rsa"), trusted.fingerprint},
                                                         std::pair{trusted.keyType, QStringLiteral("SHA256:other")}}) {
        KnownHost stale = trusted;
        stale.keyType = keyType;
        stale.fingerprint = fingerprint;
        // Saving replaces the record for this address and port, so the server's true key now looks
        // like a changed one.
        test::await(a->hosts->saveKnownHost(stale));
        prompts.asked.clear();
        const std::shared_ptr<PaneLeaf> pane = open();
        EXPECT_EQ(failure(pane), SshFailure::hostKey);
        EXPECT_TRUE(pane->session->hostKeyChanged());
        EXPECT_EQ(prompts.asked, QStringList{QStringLiteral("host_key_changed")});
        // The person is told but not offered a way to accept, and the saved record must remain the
        // altered one. Writing the new key over it would make the next connect succeed silently.
        EXPECT_EQ(a->hosts->knownFor(QStringLiteral("127.0.0.1"), sshd->port()), stale);
    }
}

TEST_F(HostConnectionTest, AFailedPasswordIsAskedForNextTimeAndARememberedOneIsSaved)
{
    save(host(QStringLiteral("wrong")));
    const std::shared_ptr<PaneLeaf> pane = open();
    // The server key is accepted before the password is tried, so it is saved although the login
    // fails. That is why the reconnects below do not ask about it again.
    EXPECT_EQ(failure(pane), SshFailure::auth);
    EXPECT_TRUE(pane->authFailed);
    EXPECT_EQ(prompts.asked, QStringList{QStringLiteral("host_key")});

    // Without an answer the reconnect is cancelled and nothing is saved.
    prompts.asked.clear();
    // Reconnects the same pane, which remembers the failed login through authFailed. The stored
    // password is therefore not simply sent again: the question arrives as "password 1 -", with 1
    // for failed before.
    workspace->connect(pane);
    clock.advance(300ms);
    settle(pane);
    EXPECT_EQ(failure(pane), SshFailure::cancelled);
    EXPECT_EQ(prompts.asked, QStringList{QStringLiteral("password 1 -")});

    // The second field asks for the password to be remembered, so after the successful login it
    // replaces "wrong" in the saved host.
    prompts.secret = SecretAnswer{LocalSshd::alice.password, true};
    workspace->connect(pane);
    clock.advance(300ms);
    settle(pane);
    ASSERT_EQ(pane->session->state(), SessionState::running);
    EXPECT_FALSE(pane->authFailed);
    EXPECT_EQ(a->hosts->host(QStringLiteral("h1"))->password, LocalSshd::alice.password);
}

TEST_F(HostConnectionTest, AMovedHostsStoredPasswordIsSentOnlyWhenThePersonAgrees)
{
    Host moved = host();
    // This mark is what makes the workspace ask before it sends the stored password to the new
    // address.
    moved.addressChangedAt = clock.now();
    save(moved);
    ASSERT_TRUE(a->hosts->host(QStringLiteral("h1"))->addressChangedAt);

    prompts.moved = false;
    // Two questions are asked: may the stored password be used, and, after the no, which password
    // to use instead. The secret is empty, so the connect is cancelled. No host_key entry appears,
    // which shows that the credentials are settled before the server's key is judged.
    EXPECT_EQ(failure(open()), SshFailure::cancelled); // no password typed
    EXPECT_EQ(prompts.asked, (QStringList{QStringLiteral("moved_password"), QStringLiteral("password 0 -")}));
    // The mark survives a refusal, so the next connect asks again.
    EXPECT_TRUE(a->hosts->host(QStringLiteral("h1"))->addressChangedAt);

    prompts.moved = true;
    prompts.asked.clear();
    const std::shared_ptr<PaneLeaf> pane = open();
    EXPECT_EQ(pane->session->state(), SessionState::running);
    EXPECT_EQ(prompts.asked, (QStringList{QStringLiteral("moved_password"), QStringLiteral("host_key")}));
    const std::optional<Host> saved = a->hosts->host(QStringLiteral("h1"));
    // Agreement followed by a successful login clears the mark and leaves the password in place.
    EXPECT_FALSE(saved->addressChangedAt);
    EXPECT_EQ(saved->password, LocalSshd::alice.password);
}

TEST_F(HostConnectionTest, AnEncryptedKeysPassphraseIsAskedUntilRememberedAndAgainAfterAFailure)
{
    const GeneratedKey made = OpenSshKeyTool::makeEd25519(QStringLiteral("t"), QStringLiteral("pw"));
    sshd->authorize(made.publicKey);
    const OpenSshKeyTool tool;
    // The workspace learns through this hook whether a private key needs a passphrase; here it is
    // answered by the real key tool instead of a fixed value.
    workspace->isEncryptedHook = [&tool](const QString &pem) { return tool.isEncrypted(pem); };
    SshKey key{.id = QStringLiteral("k1"), .name = QStringLiteral("deploy"),
                                                                  .type = QStringLiteral("ed25519"),
                                                                                         .privateKey = made.privateKey,
                                                                                         .publicKey = made.publicKey};
    test::await(a->hosts->saveKey(key));
    Host keyed = host(std::nullopt);
    keyed.auth = HostAuth::key;
    keyed.keyId = QStringLiteral("k1");
    save(keyed);

    prompts.secret = SecretAnswer{QStringLiteral("pw"), true};
    const std::shared_ptr<PaneLeaf> pane = open();
    ASSERT_EQ(pane->session->state(), SessionState::running);
    // The passphrase comes before the server key, the same order as with a password.
    EXPECT_EQ(prompts.asked, (QStringList{QStringLiteral("passphrase 0 deploy"), QStringLiteral("host_key")}));
    // A remembered passphrase is stored with the key and not with the host, so it would serve any
    // host that uses the key.
    EXPECT_EQ(a->hosts->key(QStringLiteral("k1"))->passphrase, QStringLiteral("pw"));

    // Stored: nothing asked. A wrong stored one fails, and the next connect asks despite it.
    prompts.asked.clear();
    EXPECT_EQ(open()->session->state(), SessionState::running);
    EXPECT_TRUE(prompts.asked.isEmpty());
    key.passphrase = QStringLiteral("wrong");
    test::await(a->hosts->saveKey(key));
    const std::shared_ptr<PaneLeaf> failed = open();
    // A passphrase that does not open the key has its own failure, distinct from auth, which
    // stands for a login the server refused. Both set authFailed and so make the next connect ask.
    EXPECT_EQ(failure(failed), SshFailure::passphrase);
    EXPECT_TRUE(failed->authFailed);
    prompts.secret = SecretAnswer{QStringLiteral("pw"), false};
    workspace->connect(failed);
    clock.advance(300ms);
    settle(failed);
    EXPECT_EQ(failed->session->state(), SessionState::running);
    EXPECT_EQ(prompts.asked, QStringList{QStringLiteral("passphrase 1 deploy")});
    // The login worked with the typed passphrase, but it was given without the wish to remember
    // it, so the wrong stored one stays.
    EXPECT_EQ(a->hosts->key(QStringLiteral("k1"))->passphrase, QStringLiteral("wrong"));
}

// An encrypted key the person's ssh-agent holds logs in through the agent, nothing asked; one the
// server refuses through the agent has its passphrase asked next time; without the agent the
// passphrase is asked as before.
TEST_F(HostConnectionTest, AnEncryptedKeyTheAgentHoldsLogsInWithoutItsPassphrase)
{
    test::LocalSshAgent agent;
    ASSERT_TRUE(agent.running());
    const OpenSshKeyTool tool;
    QTemporaryDir dir;
    // A key in the agent, and in the book with a passphrase on it.
    const auto bookAndAgentKey = [&](const QString &id, const QString &name) -> std::optional<SshKey> {
        // The agent receives the key without a passphrase, while the book gets the same key
        // encrypted. A login without a question can then only have come through the agent.
        const GeneratedKey made = OpenSshKeyTool::makeEd25519(name, std::nullopt);
        if (!agent.add(made.privateKey))
            return std::nullopt;
        const QString file = dir.filePath(id);
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            return std::nullopt;
        out.write(made.privateKey.toUtf8());
        out.close();
        // ssh-keygen refuses a private key file that other users can read, so the permissions are
        // narrowed before it runs.
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QProcess keygen;
        // Changes the passphrase in place: -P gives the old one, here empty, and -N the new one.
        // With both on the command line ssh-keygen has nothing to ask for and cannot hang on a
        // prompt.
        keygen.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-p"), QStringLiteral("-P"),
                                                    QString(), QStringLiteral("-N"), QStringLiteral("pw"),
                                                    QStringLiteral("-f"), file});
        if (!keygen.waitForFinished(30000) || keygen.exitCode() != 0 || !out.open(QIODevice::ReadOnly))
            return std::nullopt;
        const SshKey key{.id = id, .name = name, .type = QStringLiteral("ed25519"),
                         .privateKey = QString::fromUtf8(out.readAll()), .publicKey = made.publicKey};
        // Without this check a key left unencrypted would log in by itself, and the test would
        // pass without using the agent at all.
        if (!tool.isEncrypted(key.privateKey))
            return std::nullopt;
        test::await(a->hosts->saveKey(key));
        return key;
    };
    const std::optional<SshKey> accepted = bookAndAgentKey(QStringLiteral("k1"), QStringLiteral("deploy"));
    const std::optional<SshKey> refused = bookAndAgentKey(QStringLiteral("k2"), QStringLiteral("other"));
    ASSERT_TRUE(accepted && refused);
    // Both keys are in the agent, but the server knows only this one. That makes k2 the refused
    // case and k1 the accepted one.
    sshd->authorize(accepted->publicKey);
    workspace->isEncryptedHook = [&tool](const QString &pem) { return tool.isEncrypted(pem); };
    SocketSshAgent agentKeys(agent.socketPath());
    workspace->agentKeys = &agentKeys;
    const QByteArray ownSocket = qgetenv("SSH_AUTH_SOCK");
    qputenv("SSH_AUTH_SOCK", agent.socketPath().toLocal8Bit()); // where the SSH library finds the agent
    // The environment belongs to the whole process, so the old value is put back on any way out of
    // the test, including a failed ASSERT, which returns early.
    const auto restore = qScopeGuard([&] { qputenv("SSH_AUTH_SOCK", ownSocket); });
    Host keyed = host(std::nullopt);
    keyed.auth = HostAuth::key;
    keyed.keyId = QStringLiteral("k2");
    save(keyed);

    // Refused through the agent: the next attempt asks for the passphrase.
    const std::shared_ptr<PaneLeaf> failed = open();
    EXPECT_EQ(failure(failed), SshFailure::auth);
    // Only the server key was asked about: as the agent holds k2, no passphrase was needed to try
    // it.
    EXPECT_EQ(prompts.asked, QStringList{QStringLiteral("host_key")});
    prompts.asked.clear();
    prompts.secret.reset();
    workspace->connect(failed);
    clock.advance(300ms);
    settle(failed);
    // After the refusal the agent is no longer relied on for this pane. The 1 marks the earlier
    // failure, and the empty secret ends this attempt.
    EXPECT_EQ(prompts.asked, QStringList{QStringLiteral("passphrase 1 other")});

    keyed.keyId = QStringLiteral("k1");
    save(keyed);
    prompts.asked.clear();
    // Nothing is asked at all: the agent signs for k1, and the server key was saved during the
    // first attempt with k2.
    EXPECT_EQ(open()->session->state(), SessionState::running);
    EXPECT_TRUE(prompts.asked.isEmpty());

    agent.stop();
    prompts.secret = SecretAnswer{QStringLiteral("pw"), false};
    EXPECT_EQ(open()->session->state(), SessionState::running);
    // With the agent gone the stored, encrypted key is used. The pane is new and has no failure
    // behind it, hence the 0.
    EXPECT_EQ(prompts.asked, QStringList{QStringLiteral("passphrase 0 deploy")});
}

TEST_F(HostConnectionTest, MissingHostsAndKeysFailWithoutAsking)
{
    Host keyed = host(std::nullopt);
    keyed.auth = HostAuth::key;
    keyed.keyId = QStringLiteral("gone");
    save(keyed);
    const std::shared_ptr<PaneLeaf> pane = open();
    // The host names a key that is not in the book. That ends as auth before the server key
    // question, while an unknown host id ends as unreachable.
    EXPECT_EQ(failure(pane), SshFailure::auth);
    const std::shared_ptr<PaneLeaf> nowhere = open(QStringLiteral("nobody"));
    EXPECT_EQ(failure(nowhere), SshFailure::unreachable);
    EXPECT_TRUE(prompts.asked.isEmpty());
}

TEST_F(HostConnectionTest, AnAgentsPaneShowsWhatItWaitsForAndCallsTheHookAPersonsDoesNot)
{
    save(host(std::nullopt));
    prompts.trust = true;
    prompts.secret = SecretAnswer{LocalSshd::alice.password, false};
    QStringList hooked;
    // The entry joins the session id and the kind of wait, so the check below also proves that the
    // hook was given the right pane.
    workspace->onAiWaiting = [&](const PaneLeaf &pane, const QString &kind) { hooked << pane.sessionId + u' ' + kind; };
    QStringList waiting;
    prompts.onAsk = [&] {
        // The pane being opened is the newest one, so it is last in the list. The "none" fallback
        // would expose a prompt shown without the wait being marked first.
        waiting << workspace->panes().back()->session->waitingFor().value_or(QStringLiteral("none"));
    };

    std::shared_ptr<PaneLeaf> current =
        workspace->openForAi(QStringLiteral("ai-1"), false, QStringLiteral("h1"), false);
    clock.advance(300ms);
    settle(current);
    EXPECT_EQ(current->session->state(), SessionState::running);
    EXPECT_EQ(waiting, (QStringList{QStringLiteral("password"), QStringLiteral("host_key")}));
    EXPECT_EQ(hooked, (QStringList{current->sessionId + u" password", current->sessionId + u" host_key"}));
    // Once the answers are in, the pane must no longer claim to wait.
    EXPECT_FALSE(current->session->waitingFor());

    hooked.clear();
    waiting.clear();
    current = open();
    // The person's pane marks its wait in the same way, but the hook stays silent because no agent
    // opened it. The server key is already known, so the password is the only question.
    EXPECT_EQ(waiting, QStringList{QStringLiteral("password")});
    EXPECT_TRUE(hooked.isEmpty());
}

TEST_F(HostConnectionTest, AServerThatAsksMoreThanThePasswordAsksThePerson)
{
    // The server asks for the password and then a code (here the password again, shown as typed).
    sshd.emplace(QStringList{QStringLiteral("KbdInteractiveAuthentication yes"),
                             QStringLiteral("PasswordAuthentication no")},
                 QString(), LocalSshd::SessionWorld{}, QStringLiteral("echo"));
    VT_REQUIRE_SSHD(*sshd);
    // Saved after the server was replaced, so that the host gets the new server's port.
    save(host());
    QStringList waiting;
    prompts.onAsk = [&] {
        waiting << workspace->panes().back()->session->waitingFor().value_or(QStringLiteral("none"));
    };
    prompts.answers = QStringList{LocalSshd::alice.password};
    std::shared_ptr<PaneLeaf> pane = open();
    EXPECT_EQ(pane->session->state(), SessionState::running) << prompts.asked.join(u',').toStdString();
    // The new server's key is the first entry and the extra question the second. The stored
    // password answered the server's first question without the person.
    ASSERT_EQ(prompts.asked.size(), 2);
    EXPECT_TRUE(prompts.asked[1].startsWith(QStringLiteral("questions "))) << prompts.asked[1].toStdString();
    // A wait on the server's own questions is reported under the same kind as a password prompt.
    EXPECT_EQ(waiting.last(), QStringLiteral("password"));
    // The sum is worked out by the remote shell, so "Z=42" cannot come from an echo of the typed
    // line.
    EXPECT_TRUE(prints(pane, QStringLiteral("echo \"Z=$((6*7))\""), QStringLiteral("Z=42")));

    // Dismissed: the login ends refused, and the next connect asks for the password first.
    prompts.asked.clear();
    prompts.answers.reset();
    pane = open();
    EXPECT_EQ(failure(pane), SshFailure::auth);
    // The server key is already saved, so the dismissed question is the only entry.
    EXPECT_EQ(prompts.asked.size(), 1);
    prompts.asked.clear();
    prompts.secret = SecretAnswer{LocalSshd::alice.password, false};
    prompts.answers = QStringList{LocalSshd::alice.password};
    workspace->connect(pane);
    clock.advance(300ms);
    settle(pane);
    EXPECT_EQ(pane->session->state(), SessionState::running);
    // value(0) gives an empty string if nothing was asked, so a failure is reported here instead
    // of reading past the end of the list.
    EXPECT_TRUE(prompts.asked.value(0).startsWith(QStringLiteral("password 1"))) << prompts.asked.join(u',').toStdString();
}

TEST_F(HostConnectionTest, AnAiAccountLogsInAsItsOwnUserAndSavesNothingToTheHost)
{
    Host shared = host();
    // The account has a name but no password, so it must be asked for, although the host stores
    // one for its own user.
    shared.aiAccount = AiAccount{.username = LocalSshd::bob.name, .auth = HostAuth::password};
    save(shared);
    prompts.secret = SecretAnswer{LocalSshd::bob.password, true};
    const std::shared_ptr<PaneLeaf> pane =
        workspace->openForAi(QStringLiteral("ai-1"), false, QStringLiteral("h1"), true);
    clock.advance(300ms);
    settle(pane);
    ASSERT_EQ(pane->session->state(), SessionState::running);
    EXPECT_TRUE(prints(pane, QStringLiteral("echo \"U=$USER\""), u"U=" + LocalSshd::bob.name));
    // The answer asked to be remembered, yet the whole host record must be unchanged. Saving the
    // password would have put the agent account's secret into the host.
    EXPECT_EQ(a->hosts->host(QStringLiteral("h1")), shared);
}

TEST_F(HostConnectionTest, TheAiSessionsBridgeReadsHostPanesLiveFromConnectingToTheirFailure)
{
    save(host(std::nullopt));
    WorkspaceAiSessions sessions(*workspace);
    // Opens the host for an agent and returns once the connect has ended. The connecting state is
    // checked before the clock is stepped, because the handle reads the pane live and would show a
    // later state afterwards.
    const auto openHostFor = [&](bool trust) {
        prompts.trust = trust;
        // The scripted answer is used up by each ask.
        prompts.secret = SecretAnswer{LocalSshd::alice.password, false};
        std::shared_ptr<AiSessionHandle> handle = sessions.open(QStringLiteral("ai-1"), true, QStringLiteral("h1"), false);
        EXPECT_EQ(handle->state(), AiSessionState::connecting);
        clock.advance(300ms);
        settle(workspace->paneById(handle->sessionId()));
        return handle;
    };

    // A refused new server: the person did not trust it.
    QList<AiSessionState> seen;
    std::shared_ptr<AiSessionHandle> refused;
    prompts.onAsk = [&] { seen << sessions.all().back()->state(); };
    refused = openHostFor(false);
    // Two entries, one for the password and one for the server key: the handle reports the wait
    // during both.
    EXPECT_EQ(seen, (QList<AiSessionState>{AiSessionState::waitingForPerson, AiSessionState::waitingForPerson}));
    EXPECT_EQ(refused->state(), AiSessionState::closed);
    EXPECT_EQ(refused->failureCode(), QStringLiteral("CONNECT_FAILED"));
    EXPECT_EQ(refused->failureDetail(), QStringLiteral("사람이 서버 지문을 믿지 않아 끊었어요."));
    // A refused key and an unreachable server share the code CONNECT_FAILED; unreachable() and the
    // detail text tell them apart.
    EXPECT_FALSE(refused->unreachable());

    // Trusted: a connected host pane with its name, grade, command runs and file writes.
    const std::shared_ptr<AiSessionHandle> handle = openHostFor(true);
    ASSERT_EQ(handle->state(), AiSessionState::connected);
    EXPECT_FALSE(handle->failureCode());
    EXPECT_FALSE(handle->failureDetail());
    EXPECT_EQ(handle->name(), QStringLiteral("web-1"));
    EXPECT_EQ(handle->grade(), ServerGrade::staging);
    EXPECT_EQ(handle->hostId(), QStringLiteral("h1"));
    EXPECT_FALSE(handle->viaAiAccount());
    EXPECT_EQ(handle->inputOwnerFor(QStringLiteral("ai-1")), InputOwner::thisAi);
    ASSERT_NE(handle->files(), nullptr);
    ASSERT_NE(handle->commands(), nullptr);
    // The command's output is collected apart from the terminal screen, which is why it can be
    // compared exactly, down to the final newline.
    const CommandOutput out = test::await(collectRun(handle->commands()->run(QStringLiteral("echo \"U=$USER\""))));
    EXPECT_EQ(out.standardOutput, "U=" + LocalSshd::alice.name.toUtf8() + '\n');
    EXPECT_EQ(out.exitCode, 0);

    // The saved key no longer matches.
    KnownHost stale = *a->hosts->knownFor(QStringLiteral("127.0.0.1"), sshd->port());
    stale.fingerprint = QStringLiteral("SHA256:other");
    test::await(a->hosts->saveKnownHost(stale));
    const std::shared_ptr<AiSessionHandle> changed = openHostFor(true);
    EXPECT_EQ(changed->failureCode(), QStringLiteral("FINGERPRINT_CHANGED"));
    EXPECT_EQ(changed->failureDetail(), QStringLiteral("서버 지문이 저장된 것과 달라 막았어요."));
    // A session that failed to connect offers no file access, so callers must check for null
    // before using it.
    EXPECT_EQ(changed->files(), nullptr);

    // A host that no server answers.
    Host gone = host();
    gone.id = QStringLiteral("h2");
    // A free port has no listener, so the connect fails at the network level. The host keeps its
    // stored password and raises no question on the way.
    gone.port = test::freeLoopbackPort();
    save(gone);
    const std::shared_ptr<AiSessionHandle> nowhere = sessions.open(QStringLiteral("ai-1"), false, gone.id, false);
    clock.advance(300ms);
    settle(workspace->paneById(nowhere->sessionId()));
    EXPECT_TRUE(nowhere->unreachable());
    EXPECT_EQ(nowhere->failureCode(), QStringLiteral("CONNECT_FAILED"));
    EXPECT_EQ(nowhere->failureDetail(), QStringLiteral("서버에 닿지 않아요(주소 · 포트 · 네트워크)."));
}

// An agent's command runs on the host's own connection: exact streams, and the emergency stop
// ends the remote command itself.
TEST_F(HostConnectionTest, AgentsCommandRunsOnTheHostAndTheEmergencyStopEndsThemThere)
{
    // Agents type into a development host without work mode.
    Host dev = host();
    dev.grade = ServerGrade::development;
    save(dev);
    WorkspaceAiSessions sessions(*workspace);
    const std::shared_ptr<AiSessionHandle> handle =
        sessions.open(QStringLiteral("ai-1"), true, QStringLiteral("h1"), false);
    clock.advance(300ms);
    settle(workspace->paneById(handle->sessionId()));
    ASSERT_EQ(handle->state(), AiSessionState::connected);
    McpTools tools(a->hosts.get(), &sessions);
    tools.parts.clock = &clock;
    tools.parts.logs = a->logs.get();
    // Returns the running call without awaiting it, so that the caller can step the clock while
    // the tool is still waiting. The session id is filled in here for every tool.
    const auto call = [&](const char *tool, Json arguments) {
        arguments["session_id"] = toStd(handle->sessionId());
        QCoro::Task<Json> calling = tools.call(QStringLiteral("ai-1"), QString::fromLatin1(tool),
                                               std::move(arguments), AiState{true, false, true},
                                               QStringLiteral("Claude"));
        return calling;
    };

    const Json out =
        test::await(call("run_command", Json{{"command", "echo a; echo b >&2; exit 4"}}))["structuredContent"];
    // A "code" field would mean the tool reported an error; a command that exits with 4 is still
    // an ordinary result.
    ASSERT_FALSE(out.contains("code")) << out;
    EXPECT_EQ(out["exit_code"], 4);
    EXPECT_EQ(out["stdout"], "a\n");
    EXPECT_EQ(out["stderr"], "b\n");
    EXPECT_EQ(out["truncated"], false);

    // The unusual sleep length makes the process easy to find by its command line. The one-second
    // limit ends the call and not the command: stepping the clock by 1 s yields a run id while the
    // sleep goes on.
    QCoro::Task<Json> calling = call("run_command", Json{{"command", "sleep 4281; echo done"}, {"timeout_seconds", 1}});
    clock.advance(1s);
    ASSERT_EQ(test::await(std::move(calling))["structuredContent"]["run_id"], "run-1");
    // pgrep exits with 0 when something matches. The server runs on this machine, so its processes
    // are visible here, and -f also matches the shell whose command line contains the sleep.
    const auto sleeping = [] {
        QProcess pgrep;
        pgrep.start(QStringLiteral("pgrep"), {QStringLiteral("-f"), QStringLiteral("sleep 4281")});
        pgrep.waitForFinished();
        return pgrep.exitCode() == 0;
    };
    // Waits until the remote process really exists. Otherwise the later check that it is gone
    // could pass because it had not started yet.
    ASSERT_TRUE(test::spinUntil(sleeping));
    tools.killRunning();
    QCoro::Task<Json> waiting = call("wait_output", Json{{"run_id", "run-1"}, {"timeout_seconds", 10}});
    const Json killed = test::await(std::move(waiting))["structuredContent"];
    // A killed run has no exit code, so the field is null. The empty output shows that the shell
    // did not go on to "echo done" after its sleep was ended.
    EXPECT_EQ(killed["exit_code"], nullptr);
    EXPECT_EQ(killed["stdout"], "");
    EXPECT_TRUE(test::spinUntil([&] { return !sleeping(); }, 5s));

    std::vector<std::optional<std::int64_t>> codes;
    for (const WorkLogEvent &e : logged(WorkLogType::aiRun))
        codes.push_back(e.exitCode);
    // The later run comes first: the killed one without a code, then the one that exited with 4.
    EXPECT_EQ(codes, (std::vector<std::optional<std::int64_t>>{std::nullopt, 4}));
}

} // namespace
} // namespace vt::host_connection_test
