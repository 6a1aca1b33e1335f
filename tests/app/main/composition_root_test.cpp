/*
 * Starts the app's object graph in-process through CompositionRoot and checks it from outside: the
 * build trace, the service table, the keyring, the files in the support folder and the window
 * channel. Each test makes an Engine, builds a root on it and awaits start() before it looks at
 * the result. What start-up should find, such as a stored session or an open folder, has to be in
 * place before that call. Trail lines, settings and the database reach the disk in the background,
 * so a test waits for them before it reads their files. The root is declared after the engine and
 * so is destroyed before it.
 */
#include "app/main/composition_root.h"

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

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

namespace vt {
namespace {

// Start-up builds services in this order (of those that exist) and shows the root view last.
const QStringList kConstructionOrder{
    QStringLiteral("SecureStorage"),
        QStringLiteral("KeychainSessionStore"),
            QStringLiteral("UrlLinkOpener"),
                QStringLiteral("OAuthLogin"),
                    QStringLiteral("hostName"),
                        QStringLiteral("VelmarApiClient"),
                            QStringLiteral("VelmarAccountClient"),
                                QStringLiteral("AuthSession"),
                                    QStringLiteral("supportDir"),
                                        QStringLiteral("AuthTrail"),
                                            QStringLiteral("TermVaultClient"),
                                                QStringLiteral("FileDeviceVaultStore"),
                                                    QStringLiteral("AesGcmVaultCipher"),
                                                        QStringLiteral("VaultSession"),
                                                            QStringLiteral("LocalDatabase"),
                                                                QStringLiteral("AppSettings"),
                                                                    QStringLiteral("TermItemsClient"),
                                                                        QStringLiteral("TermEventStream"),
                                                                            QStringLiteral("SqlItemStore"),
                                                                                QStringLiteral("AesGcmVaultCipher"),
                                                                                    QStringLiteral("ItemSync"),
                                                                                        QStringLiteral("TermWorkLogsClient"),
                                                                                            QStringLiteral("SqlWorkLogStore"),
                                                                                                QStringLiteral("AesGcmVaultCipher"),
                                                                                                    QStringLiteral("WorkLogBook"),
                                                                                                        QStringLiteral("TermOutputsClient"),
                                                                                                            QStringLiteral("SqlOutputStore"),
                                                                                                                QStringLiteral("AesGcmVaultCipher"),
                                                                                                                    QStringLiteral("OutputRecorder"),
                                                                                                                        QStringLiteral("followSync"),
                                                                                                                        QStringLiteral("SecretBook"),
                                                                                                                            QStringLiteral("MacosWindowControls"),
                                                                                                                                QStringLiteral("ShellState"),
                                                                                                                                    QStringLiteral("AppLocalizations"),
                                                                                                                                        QStringLiteral("MacosNotifier"),
                                                                                                                                            QStringLiteral("NotifyAccessWatch"),
                                                                                                                                                QStringLiteral("MacosMenuBar"),
                                                                                                                                                    QStringLiteral("MacosFileDrops"),
                                                                                                                                                        QStringLiteral("MacosDeepLinks"),
                                                                                                                                                            QStringLiteral("TermDevicesClient"),
                                                                                                                                                                QStringLiteral("VelmarTermApp"),
                                                                                                                                                            };

// One expected row of the provision table. The rows are compared with the root's entries index by
// index, so a new service has to be added here at its nesting position and not at the end. The
// optional flag describes how the service is registered, not whether it is there: the test expects
// optional rows to be present too.
struct Provided {
    const char *name;
    ProvisionForm form;
    bool optional;
};

// The provision table in nesting order, for the services that exist.
const Provided kProvision[] = {
    {"WindowControls", ProvisionForm::value, false},
    {"LinkOpener", ProvisionForm::value, true},
    {"FileDrops", ProvisionForm::value, true},
    {"DeepLinks", ProvisionForm::value, true},
    {"AppShutdown", ProvisionForm::value, true},
    {"VelmarAccountApi", ProvisionForm::value, false},
    {"NotifyAccessWatch", ProvisionForm::changeNotifying, true},
    {"TermDevicesApi", ProvisionForm::value, true},
    {"AuthSession", ProvisionForm::changeNotifying, false},
    {"VaultSession", ProvisionForm::changeNotifying, false},
    {"AppSettings", ProvisionForm::changeNotifying, false},
    {"ItemSync", ProvisionForm::changeNotifying, false},
    {"SecretBook", ProvisionForm::changeNotifying, false},
    {"ShellState", ProvisionForm::changeNotifying, false},
    {"WorkLogBook", ProvisionForm::changeNotifying, true},
    {"OutputRecorder", ProvisionForm::changeNotifying, true},
};

// Start-up restores the stored session from the Secret Service before the first screen, so every
// root here runs against the process's private keyring, emptied before each test.
class CompositionRootTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { test::PrivateKeyring::shared(); }
    // Emptying the keyring is what makes the tests independent of each other. Without it, a
    // session or device id stored by one test would be restored by the next root. The support
    // folder is not emptied here, so files from an earlier root may still be in it.
    void SetUp() override { test::PrivateKeyring::shared().clear(); }
};

TEST_F(CompositionRootTest, BuildsInOrderProvidesInTableOrderAndShowsTheRootViewLast)
{
    Engine engine;
    CompositionRoot root(engine, makeVelmarTermApp);
    test::await(root.start());
    ASSERT_TRUE(root.isStarted());
    // The whole list is compared, so a missing, extra or swapped step fails. Repeats count as
    // well: AesGcmVaultCipher appears four times, for the vault session and again after the item,
    // work log and output stores.
    EXPECT_EQ(root.trace(), kConstructionOrder);
    EXPECT_TRUE(QDir(root.supportDir()).exists());
    EXPECT_TRUE(root.supportDir().endsWith(QStringLiteral("/velmar-term")));
    // The cast gives null both for a missing root view and for one of another type, so this one
    // check covers both.
    EXPECT_TRUE(qobject_cast<VelmarTermApp *>(engine.view()->root()));
    EXPECT_EQ(root.localizations().localeName(), QStringLiteral("ko"));

    const auto &entries = root.services().entries();
    // A fatal check on purpose: the loop runs to entries.size() and indexes kProvision with the
    // same i, so a longer list would read past the end of the array.
    ASSERT_EQ(entries.size(), std::size(kProvision));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(kProvision[i].name);
        EXPECT_EQ(entries[i].name, QLatin1String(kProvision[i].name));
        EXPECT_EQ(entries[i].form, kProvision[i].form);
        EXPECT_EQ(entries[i].optional, kProvision[i].optional);
        EXPECT_TRUE(entries[i].present);
    }
    // The loop above compared registered names; these lookups go by C++ type, so they show that
    // the interface a widget asks for leads to a service.
    EXPECT_TRUE(root.services().find<WindowControls>());
    EXPECT_TRUE(root.services().find<NotifyAccessWatch>());
    EXPECT_TRUE(root.services().find<VelmarAccountApi>());
    // The secret book masks what the log book and the recorder keep; with no sets, nothing.
    ASSERT_EQ(root.services().find<SecretBook>(), root.secretBook());
    // Stops the test before an unset hook is called on the next line.
    ASSERT_TRUE(root.workLogBook()->mask && root.outputRecorder()->mask);
    // The text looks like a password and still comes back unchanged, because masking goes by the
    // values in the secret sets and not by how a text reads.
    EXPECT_EQ(root.workLogBook()->mask(QStringLiteral("password hunter22")), QStringLiteral("password hunter22"));
    // Nobody signed in: the session came back as signed out; the device id was made and kept.
    ASSERT_TRUE(root.services().find<AuthSession>());
    EXPECT_EQ(root.services().get<AuthSession>().status(), AuthStatus::signedOut);
    // Needed before the comparison below: if the id had been neither made nor stored, two empty
    // optionals would compare equal and the check would pass.
    ASSERT_TRUE(root.settings()->deviceId());
    EXPECT_EQ(root.settings()->deviceId(),
              test::PrivateKeyring::shared().lookup(QStringLiteral("velmar-term.device_id")));

    // The database file is created at the current version in the background after start (the
    // close queues behind that opening).
    const QString dbFile = root.supportDir() + QStringLiteral("/velmar_term.sqlite");
    test::await(root.database()->close());
    // The file is read by a separate SQLite program, so the check does not lean on the app's own
    // database code. The expected output is one line per query: schema version 7, then 12 tables.
    // A schema change that raises the version or adds a table has to update these figures.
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
    // The first two origins lead to the local service, the third to another port. A request sent
    // to the third would therefore not show up in service.requests().
    CompositionRoot root(engine, makeVelmarTermApp,
                         ServiceOrigins{origin, origin, QUrl(QStringLiteral("http://127.0.0.1:1"))});
    test::await(root.start());
    ASSERT_NE(root.apiClient(), nullptr);
    // The client puts /api between the origin and the path, so callers pass "/bootstrap" and not
    // "/api/bootstrap".
    EXPECT_EQ(root.apiClient()->requestUrl(QStringLiteral("/bootstrap")).toString(),
                                           origin.toString() + QStringLiteral("/api/bootstrap"));
    // Nobody is signed in: an authorised call is refused before anything is sent.
    EXPECT_ANY_THROW(test::await(root.apiClient()->member("GET", QStringLiteral("/bootstrap"))));
    // The check above accepts any exception, so the empty request list is what shows that the
    // refusal happened locally. The service was up during start() as well, so this also covers
    // start-up: signed out, it sent this service nothing.
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(CompositionRootTest, StoredSessionIsSignedInBeforeTheFirstScreenWithTheServiceDown)
{
    test::LocalAccountService service;
    ASSERT_TRUE(service.start());
    const QUrl origin(QString::fromStdString(service.origin()));
    const auto tokens = service.signInDirectly();
    // The origin and the tokens are taken first; from here on nothing answers at that address. A
    // signed-in status can then come from the stored item alone.
    service.stop();
    // Both tokens are passed to one arg() call, which fills %1 and %2 in a single pass. With two
    // chained calls, a token that itself contained a percent sign and a digit could be changed by
    // the second one.
    test::PrivateKeyring::shared().store(QStringLiteral("velmar-term.session"),
        QStringLiteral(R"({"access_token":"%1","refresh_token":"%2","account":{"id":"acct-0001","username":"dev@velmar.local","display_name":"Dev","status":"active"},"auth":"oauth"})")
                .arg(QString::fromStdString(tokens.access), QString::fromStdString(tokens.refresh)));

    Engine engine;
    CompositionRoot root(engine, makeVelmarTermApp,
                         ServiceOrigins{origin, origin, QUrl(QStringLiteral("http://127.0.0.1:1"))});
    // Starts at a value other than the expected one, so the test also fails if the started signal
    // is not emitted.
    AuthStatus whenShown = AuthStatus::checking;
    // Connected before start(), and the status is read inside the handler. Reading it after
    // start() would also accept a session restored too late for the first screen.
    QObject::connect(&root, &CompositionRoot::started, [&] { whenShown = root.authSession()->status(); });
    test::await(root.start());
    EXPECT_EQ(whenShown, AuthStatus::signedIn);
    ASSERT_TRUE(root.authSession()->account());
    // The stored account has both a username and a display name; the display name is the one
    // shown.
    EXPECT_EQ(root.authSession()->account()->shownName(), QStringLiteral("Dev"));
    // The unawaited account re-read finds no service and changes nothing.
    test::drainEvents(50);
    EXPECT_EQ(root.authSession()->status(), AuthStatus::signedIn);
}

TEST_F(CompositionRootTest, SessionItemWithoutTheOAuthMarkIsDeletedAndStartsSignedOut)
{
    // Tokens and account are there but the "auth" key is not, unlike the item in the test before
    // this one.
    test::PrivateKeyring::shared().store(QStringLiteral("velmar-term.session"),
        QStringLiteral(R"({"access_token":"a","refresh_token":"r","account":{"id":"acct-0001","username":"u"}})"));
    Engine engine;
    CompositionRoot root(engine, makeVelmarTermApp);
    test::await(root.start());
    EXPECT_EQ(root.authSession()->status(), AuthStatus::signedOut);
    // Comparing with nullopt asks for the item to be gone; an item left behind with empty text
    // would not pass.
    EXPECT_EQ(test::PrivateKeyring::shared().lookup(QStringLiteral("velmar-term.session")), std::nullopt);
}

TEST_F(CompositionRootTest, TheTrailHooksWriteAuthLogInTheSupportFolder)
{
    Engine engine;
    CompositionRoot root(engine, makeVelmarTermApp);
    test::await(root.start());
    root.authSession()->sessionEnded(QStringLiteral("AUTH_REQUIRED")); // already signed out: no line
    // The signal is emitted by hand, so no HTTP exchange is needed. What is tested is the
    // connection made at start-up from the client to the trail.
    Q_EMIT root.apiClient()->noted(QStringLiteral("refresh kept 503 HTTP_503"));
    // The trail writes in the background; reading the file before it is idle could miss the line.
    test::await(root.authTrail()->idle());
    QFile log(root.supportDir() + QStringLiteral("/auth.log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // The check covers the end of the text because what precedes the version in the line is not
    // fixed here. The version is part of the line, so a release that changes it has to change this
    // text.
    EXPECT_TRUE(text.endsWith(QStringLiteral(" v0.3.3 refresh kept 503 HTTP_503\n"))) << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("signed out")));
}

TEST_F(CompositionRootTest, TheSupportFolderAndEveryFileInItArePrivateAndTheUmaskStaysAsItWas)
{
    // A umask of 022 alone would give new files mode 644 and new folders 755. The 600 and 700
    // expected below can therefore not come from the environment.
    const mode_t umaskBefore = ::umask(022);
    // A folder an older version left open is tightened.
    const QString support = qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/velmar-term");
    ASSERT_TRUE(QDir().mkpath(support));
    // mkpath succeeds on a folder that already exists and leaves its mode alone, so the mode is
    // set explicitly. Otherwise a folder already tightened by an earlier root would make the test
    // pass without proving anything.
    ASSERT_EQ(::chmod(QFile::encodeName(support).constData(), 0755), 0);

    Engine engine;
    CompositionRoot root(engine, makeVelmarTermApp);
    test::await(root.start());
    ASSERT_EQ(root.supportDir(), support);
    // This and the next line give the root something to write, so that auth.log and settings.json
    // exist when the modes are read. The three awaits that follow make sure the files are on disk.
    Q_EMIT root.apiClient()->noted(QStringLiteral("refresh kept 503 HTTP_503"));
    root.settings()->setThemeMode(ThemeMode::light);
    test::await(root.authTrail()->idle());
    test::await(root.settings()->pendingSave());
    test::await(root.database()->open());

    // As `stat -c %a` prints it.
    const auto modeOf = [](const QString &path) {
        struct stat st {};
        // The mask drops the file type and keeps the permission bits: 0100600 becomes "600". A
        // failed stat gives an empty string, which matches neither expected mode.
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? QString::number(st.st_mode & 07777, 8)
                                                                     : QString();
    };
    EXPECT_EQ(modeOf(support), QStringLiteral("700"));
    QStringList files;
    // Hidden files are listed too, so a leftover temporary file with a leading dot would also have
    // to be 600.
    for (const QFileInfo &file : QDir(support).entryInfoList(QDir::Files | QDir::Hidden)) {
        files << file.fileName();
        EXPECT_EQ(modeOf(file.filePath()), QStringLiteral("600")) << file.fileName().toStdString();
    }
    // The database is open in WAL mode, so its -wal and -shm files are there too.
    for (const char *name :
         {"auth.log", "settings.json", "velmar_term.sqlite", "velmar_term.sqlite-wal", "velmar_term.sqlite-shm"})
        EXPECT_TRUE(files.contains(QLatin1String(name))) << name << " in " << files.join(u' ').toStdString();
    // Closed only after the listing, because SQLite normally removes the -wal and -shm files when
    // the last connection closes.
    test::await(root.database()->close());

    // Programs started from here get the person's own umask.
    QProcess shell;
    // A child process inherits the umask. Had the app reached 600 by tightening its own umask, the
    // shell would print that value instead of 0022.
    shell.start(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("umask")});
    ASSERT_TRUE(shell.waitForFinished(10'000));
    EXPECT_EQ(shell.readAllStandardOutput().trimmed(), QByteArrayLiteral("0022"));
    ::umask(umaskBefore);
}

TEST_F(CompositionRootTest, ClosingTheWindowRunsTheShutdownThenQuits)
{
    Engine engine;
    // The test plays the native side of the window channel on the engine's own messenger. The
    // handler is set before the root is built, so window calls made during start-up are recorded
    // and answered with an empty value.
    MethodChannel native(engine.messenger(), channels::window, ChannelSide::native);
    QStringList calls;
    native.setMethodCallHandler([&calls](MethodCall call) -> QCoro::Task<QVariant> {
        calls << call.method;
        co_return QVariant();
    });
    CompositionRoot root(engine, makeVelmarTermApp);
    test::await(root.start());
    root.settings()->setThemeMode(ThemeMode::light); // a pending save the shutdown must wait for
    native.send(QStringLiteral("closeRequested"));
    // The close request is sent without waiting for a reply; the shutdown runs while this loop
    // processes events, and the recorded "quit" call marks its end.
    ASSERT_TRUE(test::spinUntil([&] { return calls.contains(QStringLiteral("quit")); }));
    // The settings were saved before the quit went out.
    const auto saved = readFileIfExists(root.supportDir() + QStringLiteral("/settings.json"));
    // pendingSave() is deliberately not awaited in this test. If the file already holds the new
    // theme here, the shutdown itself waited for the save.
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->contains("\"light\""));
    EXPECT_TRUE(root.database()->isClosed());
}

// A plain TEST, so the keyring fixture is not involved. The bus address is not put back afterwards
// and stays in force for whatever runs later in the same process.
TEST(CompositionRootWithoutSecretService, OpensSignedOutAndShowsTheRootView)
{
    // No session bus at all: secure storage is unavailable.
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/velmar-test-bus");
    Engine engine;
    CompositionRoot root(engine, makeVelmarTermApp);
    test::await(root.start());
    // An unavailable keyring must not make start() throw or stop halfway: the root still reports
    // itself started, just without a session.
    EXPECT_TRUE(root.isStarted());
    EXPECT_EQ(root.authSession()->status(), AuthStatus::signedOut);
    EXPECT_TRUE(qobject_cast<VelmarTermApp *>(engine.view()->root()));
}

} // namespace
} // namespace vt
