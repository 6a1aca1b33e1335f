#include "main/composition_root.h"

#include "app/auth/auth_session.h"
#include "app/auth/auth_trail.h"
#include "app/hosts/secret_book.h"
#include "app/logs/output_recorder.h"
#include "app/logs/work_log_book.h"
#include "app/notify/notify_access_watch.h"
#include "app/settings/app_settings.h"
#include "data/local/atomic_file.h"
#include "data/local/local_database.h"
#include "data/remote/velmar_api_client.h"
#include "domain/models/api_failure.h"
#include "domain/ports/ssh_openings.h"
#include "domain/ports/velmar_account.h"
#include "domain/ports/window_controls.h"
#include "engine/channel_names.h"
#include "engine/engine.h"
#include "engine/method_channel.h"
#include "features/shell/velmar_term_app.h"
#include "l10n/app_localizations.h"
#include "support/async.h"
#include "support/local_account_service.h"
#include "support/private_keyring.h"
#include "support/sqlite_cli.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <memory>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

namespace vt {
namespace {

// Names separated by blanks.
QStringList names(const char *text)
{
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Start-up builds services in the order of its steps and shows the root view last.
const QStringList kConstructionOrder =
    names("SecureStorage SecretServiceSessionStore XdgLinkOpener OAuthLogin hostName VelmarApiClient " // 2-4
          "VelmarAccountClient AuthSession supportDir AuthTrail "                                 // 4-5
          "TermVaultClient FileDeviceVaultStore AesGcmVaultCipher VaultSession "                  // 7
          "LocalDatabase AppSettings "                                                            // 8-9
          "TermItemsClient TermEventStream SqlItemStore AesGcmVaultCipher ItemSync "              // 11
          "TermWorkLogsClient SqlWorkLogStore AesGcmVaultCipher WorkLogBook "                     // 12
          "TermOutputsClient SqlOutputStore AesGcmVaultCipher OutputRecorder followSync "         // 13-14
          "HostBook SecretBook CloudflareClient CloudflareConnection CfZoneBook DnsRequestBoard " // 15-16
          "HostKeyBoard CfDashboard "                                                             // 17-18
          "AwsClient AwsAccounts Ec2Book SqlSshOpeningStore SshOpeningBook "                      // 19
          "SqlTunnelStore SecretServiceTunnelTokenStore BundledCloudflared ThisMachineTunnel "             // 21
          "RunnerWindowControls SqlPreviewStore PreviewBook TunnelRequestBoard "                   // 22-23
          "SqlTabLayoutStore TerminalWorkspace PortRequestBoard "                                 // 24-25
          "ClientSshConnector DialogSshPrompts OpenSshKeyTool SocketSshAgent "                    // 26
          "ShellState WorkspaceAiSessions WorkBoard AiStop "                                      // 27-30
          "AppLocalizations RunnerNotifier NotifyAccessWatch RunnerMenuBar MenuBarSync "            // 33-36
          "RunnerMcpTransport SqlPairedAiStore McpHub DialogPairingPrompt McpTools IoLocalFiles "  // 38-39
          "AppcastUpdater "                                                                       // 41
          "RunnerFileDrops RunnerDeepLinks TermDevicesClient AwsProfileFiles ProcLocalPorts SshConfigFiles " // 44
          "VelmarTermApp");

struct Provided {
    const char *name;
    ProvisionForm form;
    bool optional;
};

constexpr ProvisionForm kValue = ProvisionForm::value;
constexpr ProvisionForm kNotifying = ProvisionForm::changeNotifying;

// The provision table in nesting order.
const Provided kProvision[] = {
    {"WindowControls", kValue, false},
    {"LinkOpener", kValue, true},
    {"FileDrops", kValue, true},
    {"DeepLinks", kValue, true},
    {"AppShutdown", kValue, true},
    {"VelmarAccountApi", kValue, false},
    {"AppUpdater", kValue, true},
    {"NotifyAccessWatch", kNotifying, true},
    {"TermDevicesApi", kValue, true},
    {"AuthSession", kNotifying, false},
    {"VaultSession", kNotifying, false},
    {"AppSettings", kNotifying, false},
    {"ItemSync", kNotifying, false},
    {"HostBook", kNotifying, false},
    {"SecretBook", kNotifying, false},
    {"CloudflareConnection", kNotifying, false},
    {"AwsAccounts", kNotifying, false},
    {"Ec2Book", kNotifying, false},
    {"CfZoneBook", kNotifying, false},
    {"CfDashboard", kNotifying, false},
    {"SshOpeningBook", kNotifying, false},
    {"PortRequestBoard", kNotifying, true},
    {"DnsRequestBoard", kNotifying, true},
    {"HostKeyBoard", kNotifying, true},
    {"TunnelRequestBoard", kNotifying, true},
    {"AwsProfileSource", kValue, false},
    {"ThisMachineTunnel", kNotifying, false},
    {"PreviewBook", kNotifying, false},
    {"LocalPorts", kValue, true},
    {"SshKeyTool", kValue, false},
    {"SshConfigSource", kValue, true},
    {"ShellState", kNotifying, false},
    {"McpHub", kNotifying, false},
    {"WorkBoard", kNotifying, true},
    {"AiStop", kNotifying, true},
    {"WorkLogBook", kNotifying, true},
    {"OutputRecorder", kNotifying, true},
    {"TerminalWorkspace", kNotifying, false},
};
static_assert(std::size(kProvision) == 38);

// The runner's end of the window channel: records each call; a quit goes out once the exit hook
// allows it.
QCoro::Task<QVariant> answerAsRunner(Engine *engine, QStringList *calls, MethodCall call)
{
    if (call.method == QLatin1String("quit")) {
        QCoro::Task<ExitAnswer> asking = engine->requestExit();
        if (co_await asking != ExitAnswer::exit)
            co_return QVariant();
    }
    *calls << call.method;
    co_return QVariant();
}

// Start-up restores the stored session from the Secret Service before the first screen, so every
// root here runs against the process's private keyring, emptied before each test.
// A root that goes leaves work it started (the update check) to end on the event loop: let it end
// before the next test, so nothing of it is left when the process exits.
class RootTest : public ::testing::Test
{
protected:
    void TearDown() override { test::drainEvents(20); }
};

class CompositionRootTest : public RootTest
{
protected:
    static void SetUpTestSuite() { test::PrivateKeyring::shared(); }
    void SetUp() override { test::PrivateKeyring::shared().clear(); }
};

using CompositionRootWithoutSecretService = RootTest;

TEST_F(CompositionRootTest, BuildsInOrderProvidesInTableOrderAndShowsTheRootViewLast)
{
    Engine engine;
    CompositionRoot root(engine, makeVelmarTermApp);
    test::await(root.start());
    ASSERT_TRUE(root.isStarted());
    EXPECT_EQ(root.trace(), kConstructionOrder);
    EXPECT_TRUE(QDir(root.supportDir()).exists());
    EXPECT_TRUE(root.supportDir().endsWith(QStringLiteral("/velmar-term")));
    EXPECT_TRUE(qobject_cast<VelmarTermApp *>(engine.view()->root()));
    EXPECT_EQ(root.localizations().localeName(), QStringLiteral("ko"));

    const auto &entries = root.services().entries();
    ASSERT_EQ(entries.size(), std::size(kProvision));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(kProvision[i].name);
        EXPECT_EQ(entries[i].name, QLatin1String(kProvision[i].name));
        EXPECT_EQ(entries[i].form, kProvision[i].form);
        EXPECT_EQ(entries[i].optional, kProvision[i].optional);
        EXPECT_TRUE(entries[i].present);
    }
    EXPECT_TRUE(root.services().find<WindowControls>());
    EXPECT_TRUE(root.services().find<NotifyAccessWatch>());
    EXPECT_TRUE(root.services().find<VelmarAccountApi>());
    // Lent to the screens without being provided services: the session view's SSH openings.
    EXPECT_TRUE(root.services().find<SshOpenings>());
    // The secret book masks what the log book and the recorder keep; with no sets, nothing.
    ASSERT_EQ(root.services().find<SecretBook>(), root.secretBook());
    ASSERT_TRUE(root.workLogBook()->mask && root.outputRecorder()->mask);
    EXPECT_EQ(root.workLogBook()->mask(QStringLiteral("password hunter22")), QStringLiteral("password hunter22"));
    // Nobody signed in: the session came back as signed out; the device id was made and kept.
    ASSERT_TRUE(root.services().find<AuthSession>());
    EXPECT_EQ(root.services().get<AuthSession>().status(), AuthStatus::signedOut);
    ASSERT_TRUE(root.settings()->deviceId());
    EXPECT_EQ(root.settings()->deviceId(),
              test::PrivateKeyring::shared().lookup(QStringLiteral("velmar-term.device_id")));

    // The database file is created at the current version in the background after start (the
    // close queues behind that opening).
    const QString dbFile = root.supportDir() + QStringLiteral("/velmar_term.sqlite");
    test::await(root.database()->close());
    EXPECT_EQ(test::sqliteCli(
        dbFile, QStringLiteral("PRAGMA user_version; SELECT count(*) FROM sqlite_master WHERE type = 'table';")),
        (QStringList{QStringLiteral("7"), QStringLiteral("12")}));
}

TEST_F(CompositionRootTest, PointsTheAccountClientAtTheGivenOrigins)
{
    test::LocalAccountService service;
    ASSERT_TRUE(service.start());
    const QUrl origin(QString::fromStdString(service.origin()));
    Engine engine;
    CompositionRoot root(engine, makeVelmarTermApp,
                         ServiceOrigins{origin, origin, QUrl(QStringLiteral("http://127.0.0.1:1"))});
    test::await(root.start());
    ASSERT_NE(root.apiClient(), nullptr);
    EXPECT_EQ(root.apiClient()->requestUrl(QStringLiteral("/bootstrap")).toString(),
                                           origin.toString() + QStringLiteral("/api/bootstrap"));
    // Nobody is signed in: an authorised call is refused before anything is sent.
    EXPECT_ANY_THROW(test::await(root.apiClient()->member("GET", QStringLiteral("/bootstrap"))));
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(CompositionRootTest, StoredSessionIsSignedInBeforeTheFirstScreenWithTheServiceDown)
{
    test::LocalAccountService service;
    ASSERT_TRUE(service.start());
    const QUrl origin(QString::fromStdString(service.origin()));
    const auto tokens = service.signInDirectly();
    service.stop();
    test::PrivateKeyring::shared().store(QStringLiteral("velmar-term.session"),
        QStringLiteral(R"({"access_token":"%1","refresh_token":"%2","account":{"id":"acct-0001","username":"dev@velmar.local","display_name":"Dev","status":"active"},"auth":"oauth"})")
                .arg(QString::fromStdString(tokens.access), QString::fromStdString(tokens.refresh)));

    Engine engine;
    CompositionRoot root(engine, makeVelmarTermApp,
                         ServiceOrigins{origin, origin, QUrl(QStringLiteral("http://127.0.0.1:1"))});
    AuthStatus whenShown = AuthStatus::checking;
    QObject::connect(&root, &CompositionRoot::started, [&] { whenShown = root.authSession()->status(); });
    test::await(root.start());
    EXPECT_EQ(whenShown, AuthStatus::signedIn);
    ASSERT_TRUE(root.authSession()->account());
    EXPECT_EQ(root.authSession()->account()->shownName(), QStringLiteral("Dev"));
    // The unawaited account re-read finds no service and changes nothing.
    test::drainEvents(50);
    EXPECT_EQ(root.authSession()->status(), AuthStatus::signedIn);
}

TEST_F(CompositionRootTest, SessionItemWithoutTheOAuthMarkIsDeletedAndStartsSignedOut)
{
    test::PrivateKeyring::shared().store(QStringLiteral("velmar-term.session"),
        QStringLiteral(R"({"access_token":"a","refresh_token":"r","account":{"id":"acct-0001","username":"u"}})"));
    Engine engine;
    CompositionRoot root(engine, makeVelmarTermApp);
    test::await(root.start());
    EXPECT_EQ(root.authSession()->status(), AuthStatus::signedOut);
    EXPECT_EQ(test::PrivateKeyring::shared().lookup(QStringLiteral("velmar-term.session")), std::nullopt);
}

TEST_F(CompositionRootTest, TheTrailHooksWriteAuthLogInTheSupportFolder)
{
    Engine engine;
    CompositionRoot root(engine, makeVelmarTermApp);
    // The process's earlier tests wrote theirs into the same support folder.
    QFile::remove(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/velmar-term/auth.log"));
    test::await(root.start());
    root.authSession()->sessionEnded(QStringLiteral("AUTH_REQUIRED")); // already signed out: no line
    Q_EMIT root.apiClient()->noted(QStringLiteral("refresh kept 503 HTTP_503"));
    test::await(root.authTrail()->idle());
    QFile log(root.supportDir() + QStringLiteral("/auth.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.endsWith(QStringLiteral(" v0.3.3 refresh kept 503 HTTP_503\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("signed out")));
}

TEST_F(CompositionRootTest, TheSupportFolderAndEveryFileInItArePrivateAndTheUmaskStaysAsItWas)
{
    const mode_t umaskBefore = ::umask(022);
    // A folder an older version left open is tightened.
    const QString support = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/velmar-term");
    ASSERT_TRUE(QDir().mkpath(support));
    ASSERT_EQ(::chmod(QFile::encodeName(support).constData(), 0755), 0);

    Engine engine;
    CompositionRoot root(engine, makeVelmarTermApp);
    test::await(root.start());
    ASSERT_EQ(root.supportDir(), support);
    Q_EMIT root.apiClient()->noted(QStringLiteral("refresh kept 503 HTTP_503"));
    root.settings()->setThemeMode(ThemeMode::light);
    test::await(root.authTrail()->idle());
    test::await(root.settings()->pendingSave());
    test::await(root.database()->open());

    // As `stat -c %a` prints it.
    const auto modeOf = [](const QString &path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? QString::number(st.st_mode & 07777, 8)
                                                                     : QString();
    };
    EXPECT_EQ(modeOf(support), QStringLiteral("700"));
    QStringList files;
    for (const QFileInfo &file : QDir(support).entryInfoList(QDir::Files | QDir::Hidden)) {
        files << file.fileName();
        EXPECT_EQ(modeOf(file.filePath()), QStringLiteral("600")) << file.fileName().toStdString();
    }
    // The database is open in WAL mode, so its -wal and -shm files are there too.
    for (const char *name :
         {"auth.log", "settings.json", "velmar_term.sqlite", "velmar_term.sqlite-wal", "velmar_term.sqlite-shm"})
        EXPECT_TRUE(files.contains(QLatin1String(name))) << name << " in " << files.join(u' ').toStdString();
    test::await(root.database()->close());

    // Programs started from here get the person's own umask.
    QProcess shell;
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("umask")});
    ASSERT_TRUE(shell.waitForFinished(10'000));
    EXPECT_EQ(shell.readAllStandardOutput().trimmed(), QByteArrayLiteral("0022"));
    ::umask(umaskBefore);
}

TEST_F(CompositionRootTest, ClosingTheWindowRunsTheShutdownThenQuits)
{
    Engine engine;
    MethodChannel native(engine.messenger(), channels::window, ChannelSide::native);
    QStringList calls;
    // As the runner does, a quit first asks the engine's exit hook.
    native.setMethodCallHandler(
        [&calls, &engine](MethodCall call) { return answerAsRunner(&engine, &calls, std::move(call)); });
    CompositionRoot root(engine, makeVelmarTermApp);
    test::await(root.start());
    root.settings()->setThemeMode(ThemeMode::light); // a pending save the shutdown must wait for
    native.send(QStringLiteral("closeRequested"));
    ASSERT_TRUE(test::spinUntil([&] { return calls.contains(QStringLiteral("quit")); }));
    // The settings were saved before the quit went out.
    const auto saved = readFileIfExists(root.supportDir() + QStringLiteral("/settings.json"));
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->contains("\"light\""));
    EXPECT_TRUE(root.database()->isClosed());
}

TEST_F(CompositionRootWithoutSecretService, OpensSignedOutAndShowsTheRootView)
{
    // glib keeps a process's first session-bus connection: after an earlier test of this process
    // (a shuffled or whole-program run) the app still reaches the private keyring, which must then
    // hold no session another test stored. Cleared while the bus is still named.
    if (test::PrivateKeyring::isShared())
        test::PrivateKeyring::shared().clear();
    // No session bus at all: secure storage is unavailable. The address comes back afterwards: a
    // private keyring of this process may serve later tests.
    const QByteArray bus = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    const std::unique_ptr<const QByteArray, void (*)(const QByteArray *)> restore(
        &bus, [](const QByteArray *old) { qputenv("DBUS_SESSION_BUS_ADDRESS", *old); });
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmar-test-bus");
    Engine engine;
    CompositionRoot root(engine, makeVelmarTermApp);
    test::await(root.start());
    EXPECT_TRUE(root.isStarted());
    EXPECT_EQ(root.authSession()->status(), AuthStatus::signedOut);
    EXPECT_TRUE(qobject_cast<VelmarTermApp *>(engine.view()->root()));
}

} // namespace
} // namespace vt
