// The deploy key tools over a signed-in app's host book and the real key tool: creating and listing
// keys and the checks made before any command runs; then installing keys and tokens for a service
// user on a real sshd, with a second sshd as the git server.

#include "app/hosts/host_book.h"
#include "app/logs/work_log_book.h"
#include "app/mcp/mcp_protocol.h"
#include "app/mcp/mcp_tools.h"
#include "app/terminal/host_key_board.h"
#include "data/ssh/open_ssh_key_tool.h"
#include "remote_tools_fixture.h"
#include "support/app_instance.h"
#include "support/async.h"
#include "support/fake_clock.h"

#include <QProcess>

#include <gtest/gtest.h>

namespace vt::deploy_tools_test {
namespace {

class DeployTools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        app = std::make_unique<test::AppInstance>(service, browser, clock);
        app->startWithNewVault();
        Host host;
        host.id = QStringLiteral("h-a");
        host.name = QStringLiteral("alpha");
        host.address = QStringLiteral("127.0.0.1");
        host.username = QStringLiteral("deploy");
        test::await(app->hosts->saveHost(host));
        tools = std::make_unique<McpTools>(app->hosts.get());
        tools->parts.logs = app->logs.get();
        tools->parts.keyTool = &keyTool;
        tools->parts.clock = &clock;
        mcp::registerDeployTools(*tools);
    }
    void TearDown() override
    {
        tools.reset();
        app.reset();
    }
    Json call(const char *tool, Json arguments)
    {
        return test::await(tools->call(QStringLiteral("ai-1"), QString::fromLatin1(tool), std::move(arguments),
                                                      AiState{true, false, true},
                                                      QStringLiteral("Claude")))["structuredContent"];
    }

    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    std::unique_ptr<test::AppInstance> app;
    OpenSshKeyTool keyTool;
    std::unique_ptr<McpTools> tools;
};

TEST_F(DeployTools, OneKeyPerRepositoryWhateverItsSpellingAndNoSecretListed)
{
    const Json first =
        call("create_deploy_key", Json{{"host_id", "h-a"}, {"repository", "git@git.example.com:g/r.git"}});
    EXPECT_EQ(first["created"], true);
    const std::string publicKey = first["public_key"].get<std::string>();
    EXPECT_TRUE(publicKey.starts_with("ssh-ed25519 "));
    EXPECT_TRUE(publicKey.ends_with("velmar-deploy git-example-com-g-r"));
    const Json again =
        call("create_deploy_key", Json{{"host_id", "h-a"}, {"repository", "ssh://git@git.example.com:2222/g/r"}});
    EXPECT_EQ(again["key_id"], first["key_id"]);
    EXPECT_EQ(again["created"], false);
    EXPECT_EQ(again["repository"], "git@git.example.com:g/r.git");

    const Json listed = call("list_deploy_keys", Json{{"host_id", "h-a"}});
    ASSERT_EQ(listed["keys"].size(), 1u);
    const Json &row = listed["keys"][0];
    EXPECT_EQ(row["kind"], "ssh");
    EXPECT_EQ(row["public_key"], publicKey);
    EXPECT_TRUE(row["installed_at"].is_null());
    EXPECT_EQ(listed.dump().find("PRIVATE KEY"), std::string::npos);
    EXPECT_EQ(call("list_deploy_keys", Json{{"host_id", "h-none"}})["code"], "HOST_NOT_FOUND");
}

TEST_F(DeployTools, RefusesBadInputBeforeAnyCommand)
{
    const std::string repoRule = "입력이 맞지 않아요: repository(SSH 꼴 git@host:group/repo.git · "
                                 "ssh://git@host:port/path 또는 계정 · 토큰 없는 https://host/path)";
    const std::string userRule = "입력이 맞지 않아요: user(서비스 사용자 이름 — <앱>-<인스턴스>)";
    const struct {
        const char *tool;
        Json arguments;
        std::string error;
    } cases[] = {
        {"create_deploy_key", {{"host_id", "h-a"}, {"repository", "git@-fxyz.io:g/r"}}, repoRule},
        {"create_deploy_key",
         {{"host_id", "h-a"}, {"repository", "https://git.example.com/g/r"}},
         "입력이 맞지 않아요: repository — https 저장소는 배포 키가 아니라 배포 토큰(사람이 호스트 › 키 › 「배포 "
         "토큰」에 넣고 install_deploy_token)"},
        {"install_deploy_key",
         {{"host_id", "h-a"}, {"repository", "git@git.example.com:g/r"}, {"user", "Svc"}},
         userRule},
        {"install_deploy_key",
         {{"host_id", "h-a"}, {"repository", "git@git.example.com:g/r"}, {"user", std::string(33, 'a')}},
         userRule},
        {"install_deploy_token",
         {{"host_id", "h-a"}, {"repository", "git@git.example.com:g/r"}, {"user", "svc"}},
         "입력이 맞지 않아요: repository — SSH 저장소는 create_deploy_key · install_deploy_key 로 받아요"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(call(c.tool, c.arguments)["error"], c.error) << c.arguments.dump();
    EXPECT_EQ(call("install_deploy_key",
                   Json{{"host_id", "h-a"}, {"repository", "git@git.example.com:g/r"}, {"user", "svc"}})["code"],
              "KEY_NOT_FOUND");
    EXPECT_EQ(call("install_deploy_token",
                   Json{{"host_id", "h-a"}, {"repository", "https://git.example.com/g/r"}, {"user", "svc"}})["code"],
              "TOKEN_NOT_FOUND");
    EXPECT_TRUE(app->hosts->keys().isEmpty());
}

// The server's sessions know the service user "svc" and reach the git server, a second sshd, as
// git.example.com. Root acts as svc through runuser, so these need a test run as root.
class DeployInstall : public remote_tools_test::RemoteToolsTest
{
protected:
    DeployInstall() { world = {{QStringLiteral("svc")}, {QStringLiteral("git.example.com")}}; }

    void SetUp() override
    {
        RemoteToolsTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        if (geteuid() != 0)
            GTEST_SKIP() << "acting as the service user needs root";
        gitServer.emplace();
        VT_REQUIRE_SSHD(*gitServer);
        tools->parts.keyTool = &keyTool;
        tools->parts.hostKeys = &hostKeys;
        mcp::registerDeployTools(*tools);
        mcp::registerWorkTools(*tools);
        saveHost();
    }
    void TearDown() override
    {
        gitServer.reset();
        RemoteToolsTest::TearDown();
    }

    QString repository(int port) const { return QStringLiteral("ssh://alice@git.example.com:%1/g/r").arg(port); }
    Json install(const QString &repo, const char *user = "svc")
    {
        return payload(
            call("install_deploy_key", Json{{"host_id", "h1"}, {"repository", toStd(repo)}, {"user", user}}));
    }
    QString svcHome() const { return sshd->home(QStringLiteral("svc")); }
    QString svcFile(const QString &relative) const { return svcHome() + QLatin1Char('/') + relative; }
    static QByteArray bytesOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    static QString read(const QString &path) { return QString::fromUtf8(bytesOf(path)); }
    static void write(const QString &path, const QByteArray &bytes)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
    }
    static void write(const QString &path, const QString &text) { write(path, text.toUtf8()); }
    // Owner, group and mode as the server reports them.
    QString statOf(const mcp::SessionHandle &handle, const QString &path)
    {
        return onServer(handle, QStringLiteral("stat -c '%U %G %a' ") + mcp::shellQuoted(path));
    }
    // The git server's host key as "{type} {data}".
    QString gitServerKey() const
    {
        const QStringList fields =
            read(gitServer->folder() + QStringLiteral("/host_ed25519.pub")).split(QLatin1Char(' '));
        return fields.value(0) + QLatin1Char(' ') + fields.value(1);
    }
    QString configBlock(int port) const
    {
        const QString slug = QStringLiteral("git-example-com-g-r");
        return QStringLiteral("# >>> velmar deploy %1\nHost velmar-%1\n  HostName git.example.com\n  Port %2\n"
                              "  User alice\n  IdentityFile %3/.ssh/velmar_deploy_%1\n  IdentitiesOnly yes\n"
                              "# <<< velmar deploy %1\n")
                                  .arg(slug)
                                  .arg(port)
                                  .arg(svcHome());
    }

    OpenSshKeyTool keyTool;
    HostKeyBoard hostKeys;
    std::optional<test::LocalSshd> gitServer;
};

TEST_F(DeployInstall, ANewGitServerWaitsForThePersonThenEverythingIsPlacedAndWorks)
{
    const mcp::SessionHandle handle = openSession();
    const QString repo = repository(gitServer->port());
    const Json created = payload(call("create_deploy_key", Json{{"host_id", "h1"}, {"repository", toStd(repo)}}));
    const QString publicKey = toQString(created["public_key"]);

    // The git server's key is new to svc: the person is asked and nothing is written.
    const Json waiting = install(repo);
    EXPECT_EQ(waiting["state"], "waiting_for_person") << waiting;
    EXPECT_EQ(waiting["waiting_for"], "host_key");
    QProcess keygen;
    keygen.start(QStringLiteral("ssh-keygen"),
        {QStringLiteral("-l"), QStringLiteral("-f"), gitServer->folder() + QStringLiteral("/host_ed25519.pub")});
    ASSERT_TRUE(keygen.waitForFinished());
    const QString fingerprint = QString::fromLatin1(keygen.readAllStandardOutput()).split(QLatin1Char(' ')).value(1);
    EXPECT_EQ(waiting["fingerprints"], (Json{toStd(QStringLiteral("ssh-ed25519 ") + fingerprint)}));
    EXPECT_TRUE(toQString(waiting["hint"]).startsWith(QStringLiteral("사용자에게 AI 패널의 「저장소 서버 지문」")));
    const QString requestId = toQString(waiting["request_id"]);
    ASSERT_TRUE(hostKeys.byId(requestId));
    EXPECT_EQ(hostKeys.byId(requestId)->port, gitServer->port());
    EXPECT_FALSE(QFileInfo::exists(svcFile(QStringLiteral(".ssh"))));
    // Asking again reuses the pending request.
    EXPECT_EQ(toQString(install(repo)["request_id"]), requestId);

    // The agent waits on the request; the person trusts the keys.
    std::optional<Json> decided;
    QCoro::connect(tools->call(remote_tools_test::kAi,
                               QStringLiteral("get_work_request"),
                                              Json{{"request_id", toStd(requestId)}, {"wait_seconds", 50}},
                                              AiState{true, false, true}, QStringLiteral("Claude")),
                               &hostKeys, [&decided](Json result) { decided = payload(result); });
    test::drainEvents();
    EXPECT_FALSE(decided);
    hostKeys.approve(requestId);
    ASSERT_TRUE(test::spinUntil([&] { return decided.has_value(); }));
    EXPECT_EQ(*decided, (Json{{"request_id", toStd(requestId)}, {"state", "ended"}, {"result", "trusted"}}));
    const Json done = install(repo);
    const QString keyPath = svcFile(QStringLiteral(".ssh/velmar_deploy_git-example-com-g-r"));
    EXPECT_EQ(done, (Json{{"user", "svc"},
                          {"key_path", toStd(keyPath)},
                          {"clone_url", "alice@velmar-git-example-com-g-r:g/r"},
                          {"known_hosts", "added"},
                          {"owner_set", true},
                          {"hint", "서버에서 svc 로 git clone alice@velmar-git-example-com-g-r:g/r 하세요(이 배포 키만 "
                                   "써요)."}}));
    EXPECT_EQ(statOf(handle, svcFile(QStringLiteral(".ssh"))), QStringLiteral("svc svc 700"));
    EXPECT_EQ(statOf(handle, keyPath), QStringLiteral("svc svc 600"));
    EXPECT_EQ(statOf(handle, svcFile(QStringLiteral(".ssh/config"))), QStringLiteral("svc svc 600"));
    EXPECT_EQ(statOf(handle, svcFile(QStringLiteral(".ssh/known_hosts"))), QStringLiteral("svc svc 644"));
    const QString stored = a->hosts->keys().value(0).privateKey;
    EXPECT_EQ(read(keyPath).trimmed(), stored.trimmed());
    EXPECT_EQ(read(svcFile(QStringLiteral(".ssh/config"))), configBlock(gitServer->port()));
    EXPECT_EQ(read(svcFile(QStringLiteral(".ssh/known_hosts"))),
                   QStringLiteral("[git.example.com]:%1 ").arg(gitServer->port()) + gitServerKey() + QLatin1Char('\n'));

    // svc's ssh reads the alias as written, and the key, config and known hosts get it in.
    const mcp::ExecResult shown = test::await(mcp::execAs(
        *tools, handle, QStringLiteral("svc"), svcHome(), QStringLiteral("ssh -G velmar-git-example-com-g-r")));
    const QStringList lines = shown.output.split(QLatin1Char('\n'));
    EXPECT_TRUE(lines.contains(QStringLiteral("hostname git.example.com"))) << shown.output.toStdString();
    EXPECT_TRUE(lines.contains(QStringLiteral("port %1").arg(gitServer->port())));
    EXPECT_TRUE(lines.contains(QStringLiteral("identityfile ") + keyPath));
    gitServer->authorize(publicKey);
    const mcp::ExecResult reached = test::await(
        mcp::execAs(*tools, handle,
                    QStringLiteral("svc"), svcHome(),
                                   QStringLiteral("ssh -o BatchMode=yes velmar-git-example-com-g-r echo reached")));
    EXPECT_EQ(reached.exitCode, 0) << reached.output.toStdString();
    EXPECT_TRUE(reached.output.endsWith(QStringLiteral("reached"))) << reached.output.toStdString();

    const std::vector<WorkLogEvent> events = logged(WorkLogType::deployKey, 2);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[0].command, QStringLiteral("install_deploy_key git.example.com:g/r → svc (%1)").arg(keyPath));
    EXPECT_EQ(events[0].summary, QStringLiteral("배포 키 넣음 · known_hosts 1줄(사람 확인)"));
    EXPECT_EQ(events[0].sessionId, handle->recordId());
    const Json listed = payload(call("list_deploy_keys", Json{{"host_id", "h1"}}));
    EXPECT_EQ(listed["keys"][0]["installed_user"], "svc");
    EXPECT_TRUE(listed["keys"][0]["installed_at"].is_string());
    EXPECT_EQ(listed.dump().find("PRIVATE KEY"), std::string::npos);
    EXPECT_FALSE(handle->screenText().contains(QStringLiteral("PRIVATE KEY")));
}

TEST_F(DeployInstall, KnownKeysAreNotAskedForAndTheConfigKeepsEverythingElseWhole)
{
    const mcp::SessionHandle handle = openSession();
    const QString repo = repository(gitServer->port());
    call("create_deploy_key", Json{{"host_id", "h1"}, {"repository", toStd(repo)}});
    // svc already trusts the key, under another name.
    const QString known = QStringLiteral("git-old.example.com ") + gitServerKey() + QLatin1Char('\n');
    write(svcFile(QStringLiteral(".ssh/known_hosts")), known);
    // Longer than a command's output cut, multi-byte text across the read's chunks, a stale block of
    // this repository in the middle and blank lines at the end.
    QString head = QStringLiteral("Host other\n  HostName other.example.com\n");
    for (int i = 0; head.size() < 6000; ++i)
        head += QStringLiteral("# 메모 %1 — 이 줄은 그대로 남아야 해요 ....................\n").arg(i, 4, 10,
                                                                                                    QLatin1Char('0'));
    const QString stale = QStringLiteral("# >>> velmar deploy git-example-com-g-r\nHost velmar-git-example-com-g-r\n"
                                         "  HostName old.example.com\n# <<< velmar deploy git-example-com-g-r\n");
    const QString tail = QStringLiteral("Host last\n  User nobody\n\n\n");
    write(svcFile(QStringLiteral(".ssh/config")), head + stale + tail);

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const Json done = install(repo);
        EXPECT_EQ(done["known_hosts"], "present") << done;
        EXPECT_EQ(read(svcFile(QStringLiteral(".ssh/config"))), head + tail + configBlock(gitServer->port()));
    }
    EXPECT_EQ(hostKeys.count(), 0);
    EXPECT_EQ(read(svcFile(QStringLiteral(".ssh/known_hosts"))), known);
    EXPECT_EQ(logged(WorkLogType::deployKey, 3).at(0).summary, QStringLiteral("배포 키 넣음"));
}

// A config too large to read whole, or not UTF-8, is left byte for byte as it is, and nothing else
// is placed.
TEST_F(DeployInstall, AConfigThatCannotBeKeptByteForByteIsNotRewritten)
{
    openSession();
    const QString repo = repository(gitServer->port());
    call("create_deploy_key", Json{{"host_id", "h1"}, {"repository", toStd(repo)}});
    write(svcFile(QStringLiteral(".ssh/known_hosts")),
                  QStringLiteral("git-old.example.com ") + gitServerKey() + QLatin1Char('\n'));
    const QByteArray configs[] = {"# " + QByteArray(1 << 20, 'x') + '\n', "Host caf\xe9\n  User nobody\n"};
    for (const QByteArray &config : configs) {
        SCOPED_TRACE(config.left(20).toStdString());
        write(svcFile(QStringLiteral(".ssh/config")), config);
        const Json refused = install(repo);
        EXPECT_EQ(refused["code"], "WRITE_FAILED") << refused;
        EXPECT_EQ(bytesOf(svcFile(QStringLiteral(".ssh/config"))), config);
        EXPECT_FALSE(QFileInfo::exists(svcFile(QStringLiteral(".ssh/velmar_deploy_git-example-com-g-r"))));
    }
}

// A new git server key goes after svc's own lines, which stay as they were: blank lines,
// indentation and a last line without its newline.
TEST_F(DeployInstall, KnownHostsKeepsItsLinesAndGetsTheNewKeyAppended)
{
    openSession();
    const QString repo = repository(gitServer->port());
    call("create_deploy_key", Json{{"host_id", "h1"}, {"repository", toStd(repo)}});
    const QByteArray known = "# 손으로 쓴 메모\n\n   other.example.com ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOther\n\n"
                             "\t# tab-indented";
    write(svcFile(QStringLiteral(".ssh/known_hosts")), known);
    const Json waiting = install(repo);
    ASSERT_EQ(waiting["state"], "waiting_for_person") << waiting;
    hostKeys.approve(toQString(waiting["request_id"]));
    EXPECT_EQ(install(repo)["known_hosts"], "added");
    EXPECT_EQ(bytesOf(svcFile(QStringLiteral(".ssh/known_hosts"))),
              known + '\n' + QStringLiteral("[git.example.com]:%1 ").arg(gitServer->port()).toUtf8()
                  + gitServerKey().toUtf8() + '\n');
}

TEST_F(DeployInstall, ATokenReachesOnlyItsFileAndSvcsGitConfiguration)
{
    const mcp::SessionHandle handle = openSession();
    const QString token = QStringLiteral("x:y/z-7c1e9");
    SshKey key;
    key.id = QStringLiteral("t-1");
    key.name = QStringLiteral("배포 토큰");
    key.type = QStringLiteral("token");
    key.privateKey = token;
    key.deploy = DeployTag{QStringLiteral("h1"), QStringLiteral("https://git.example.com/g/r"),
                                                                clock.now(),          std::nullopt,
                                                                std::nullopt,         QStringLiteral("a@b")};
    test::await(a->hosts->saveKey(key));

    const Json done =
        payload(call("install_deploy_token",
                     Json{{"host_id", "h1"}, {"repository", "https://git.example.com/g/r.git "}, {"user", "svc"}}));
    const QString file = svcFile(QStringLiteral(".git-credentials-velmar-git-example-com-g-r"));
    EXPECT_EQ(done,
              (Json{{"user", "svc"},
                    {"credential_file", toStd(file)},
                    {"clone_url", "https://git.example.com/g/r.git"},
                    {"hint", "서버에서 svc 로 git clone https://git.example.com/g/r.git 하세요(그 저장소 주소에만 "
                             "이 토큰을 써요)."}}));
    EXPECT_EQ(read(file), QStringLiteral("https://a%40b:x%3Ay%2Fz-7c1e9@git.example.com/g/r.git\n"));
    EXPECT_EQ(statOf(handle, file), QStringLiteral("svc svc 600"));
    const auto setting = [&](const char *name) {
        return test::await(
            mcp::execAs(*tools, handle,
                        QStringLiteral("svc"), svcHome(),
                                       QStringLiteral("git config --global --get credential.https://git.example.com/g/"
                                                      "r.git.")
                                                      + QString::fromLatin1(name)))
                            .output;
    };
    EXPECT_EQ(setting("helper"), QStringLiteral("store --file=") + file);
    EXPECT_EQ(setting("useHttpPath"), QStringLiteral("true"));

    const std::vector<WorkLogEvent> events = logged(WorkLogType::deployKey, 1);
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].command,
              QStringLiteral("install_deploy_token https://git.example.com/g/r.git → svc (%1)").arg(file));
    EXPECT_EQ(events[0].summary, QStringLiteral("배포 토큰 넣음"));
    EXPECT_EQ(payload(call("list_deploy_keys", Json{{"host_id", "h1"}}))["keys"][0]["installed_user"], "svc");
    // Neither the token nor its encoded form shows anywhere but the file.
    QStringList seen{QString::fromUtf8(dumpJson(done)), handle->screenText(),
                     QString::fromUtf8(dumpJson(payload(call("list_deploy_keys", Json{{"host_id", "h1"}}))))};
    for (const WorkLogEvent &e : test::await(a->logs->events(50)).events)
        seen << QString::fromStdString(e.toJson().dump());
    for (const QString &text : seen) {
        EXPECT_FALSE(text.contains(QStringLiteral("7c1e9"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("a@b")) || text.contains(QStringLiteral("a%40b")))
                                   << text.toStdString();
    }
}

TEST_F(DeployInstall, FailuresBeforeAnythingIsWritten)
{
    const QString repo = repository(gitServer->port());
    const Json keyArgs{{"host_id", "h1"}, {"repository", toStd(repo)}, {"user", "svc"}};
    call("create_deploy_key", Json{{"host_id", "h1"}, {"repository", toStd(repo)}});
    EXPECT_EQ(code(call("install_deploy_key", keyArgs)), QStringLiteral("SESSION_REQUIRED"));
    openSession();

    SshKey token;
    token.id = QStringLiteral("t-1");
    token.type = QStringLiteral("token");
    token.privateKey = QStringLiteral("secret");
    token.deploy = DeployTag{QStringLiteral("h1"), QStringLiteral("https://git.example.com/g/r"),
                                                                  clock.now(),          std::nullopt,
                                                                  std::nullopt,         QStringLiteral("a")};
    test::await(a->hosts->saveKey(token));
    const Json missing = payload(
        call("install_deploy_key", Json{{"host_id", "h1"}, {"repository", toStd(repo)}, {"user", "nobody-here"}}));
    EXPECT_EQ(missing["code"], "USER_NOT_FOUND");
    EXPECT_EQ(missing["error"], "서버에 nobody-here 사용자가 없어요.");
    EXPECT_EQ(missing["hint"], "설치 스크립트로 서비스 사용자를 먼저 만드세요.");
    EXPECT_EQ(
        code(call("install_deploy_token",
                  Json{{"host_id", "h1"}, {"repository", "https://git.example.com/g/r"}, {"user", "nobody-here"}})),
        QStringLiteral("USER_NOT_FOUND"));

    // Nothing listens on the port: the same repository's key, but no fingerprint to read.
    const int closed = test::freeLoopbackPort();
    const Json unreachable = install(repository(closed));
    EXPECT_EQ(unreachable["code"], "GIT_HOST_UNREACHABLE");
    EXPECT_EQ(unreachable["error"], "서버에서 git.example.com 의 지문을 읽지 못했어요.");
    EXPECT_EQ(toQString(unreachable["hint"]),
              QStringLiteral("서버에서 그 저장소 서버로 나가는 SSH(%1) 가 막히지 않았는지 보세요 — 막혔으면 https "
                             "저장소 + install_deploy_token.")
                                 .arg(closed));

    // New keys and no board to ask on.
    tools->parts.hostKeys = nullptr;
    EXPECT_EQ(code(call("install_deploy_key", keyArgs)), QStringLiteral("HOST_KEY_UNTRUSTED"));
    EXPECT_TRUE(QDir(svcHome()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
}

} // namespace
} // namespace vt::deploy_tools_test
