#include "app/settings/app_settings.h"

#include "data/local/json_settings_store.h"
#include "support/async.h"
#include "support/qt_printers.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <chrono>

namespace vt {
namespace {

// A store that records what happens to it; a save yields to the event loop before it ends, so
// overlapping saves would show in the log.
class RecordingStore : public SettingsStore
{
public:
    std::optional<SavedSettings> stored;
    QStringList log;
    int failures = 0; // the next this many saves fail

    QCoro::Task<std::optional<SavedSettings>> load() override { co_return stored; }

    QCoro::Task<> save(SavedSettings s) override
    {
        log << QStringLiteral("start ") + s.themeMode;
        auto yielding = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await yielding;
        log << QStringLiteral("end ") + s.themeMode;
        if (failures > 0) {
            --failures;
            throw std::runtime_error("disk full");
        }
        stored = s;
    }
};

struct Probe {
    explicit Probe(AppSettings &settings)
        : changes(&settings, &AppSettings::changed)
    {
        QObject::connect(&settings, &AppSettings::localChanged, [this] { ++uploads; });
    }
    QSignalSpy changes;
    int uploads = 0;
};

TEST(AppSettings, WithoutAFileStartsWithDefaultsAndTheFirstChangeWritesIt)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/settings.json");
    JsonSettingsStore store(path);
    AppSettings settings(store);
    Probe probe(settings);
    test::await(settings.load());
    EXPECT_EQ(probe.changes.count(), 0);
    EXPECT_EQ(settings.themeMode(), ThemeMode::dark);
    EXPECT_EQ(settings.startScreen(), StartScreen::automatic);
    EXPECT_EQ(settings.terminal(), TerminalPrefs());
    EXPECT_FALSE(QFile::exists(path));

    settings.setThemeMode(ThemeMode::light);
    EXPECT_EQ(probe.changes.count(), 1);
    EXPECT_EQ(probe.uploads, 1);
    test::await(settings.pendingSave());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_TRUE(bytes.startsWith(R"({"theme_mode":"light","terminal":{"font_family":"D2Coding",)"));
    EXPECT_TRUE(bytes.endsWith(R"("confirm_production_paste":true},"start_screen":"auto","had_cloudflare":false})"));
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
}

TEST(AppSettings, ASaveWhoseTurnComesAfterTheSettingsWentWritesNothing)
{
    RecordingStore store;
    std::optional<QCoro::Task<>> pending;
    {
        AppSettings settings(store);
        test::await(settings.load());
        settings.setThemeMode(ThemeMode::light); // being written
        settings.setThemeMode(ThemeMode::dark);  // queued behind it
        pending.emplace(settings.pendingSave());
    }
    test::await(std::move(*pending));
    EXPECT_EQ(store.log, (QStringList{QStringLiteral("start light"), QStringLiteral("end light")}));
}

TEST(AppSettings, AFileWithAWrongTypeIsIgnoredUntilTheNextChangeOverwritesIt)
{
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/settings.json");
    const QByteArray bad = R"({"theme_mode":"light","terminal":{"font_size":"big"}})";
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bad);
    }
    JsonSettingsStore store(path);
    AppSettings settings(store);
    test::await(settings.load());
    EXPECT_EQ(settings.themeMode(), ThemeMode::dark);
    EXPECT_EQ(settings.terminal(), TerminalPrefs());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), bad);
    f.close();

    settings.setStartScreen(StartScreen::terminal);
    test::await(settings.pendingSave());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Json saved = parseJson(f.readAll());
    EXPECT_EQ(saved["theme_mode"], "dark");
    EXPECT_EQ(saved["terminal"]["font_size"], 13.0);
    EXPECT_EQ(saved["start_screen"], "terminal");
}

TEST(AppSettings, LoadTakesWhatIsStoredAndFallsBackOnUnknownNames)
{
    RecordingStore store;
    store.stored = SavedSettings{QStringLiteral("sepia"), TerminalPrefs().copyWith({.fontSize = 16}),
                                                QStringLiteral("moon"), true};
    AppSettings settings(store);
    Probe probe(settings);
    test::await(settings.load());
    EXPECT_EQ(probe.changes.count(), 1);
    EXPECT_EQ(probe.uploads, 0);
    EXPECT_EQ(settings.themeMode(), ThemeMode::dark);
    EXPECT_EQ(settings.startScreen(), StartScreen::automatic);
    EXPECT_DOUBLE_EQ(settings.terminal().fontSize(), 16.0);
    EXPECT_TRUE(settings.hadCloudflare());
    test::drainEvents();
    EXPECT_TRUE(store.log.isEmpty()); // loading never saves

    store.stored = SavedSettings{QStringLiteral("system"), TerminalPrefs(), QStringLiteral("dashboard"), false};
    test::await(settings.load());
    EXPECT_EQ(settings.themeMode(), ThemeMode::system);
    EXPECT_EQ(settings.startScreen(), StartScreen::dashboard);
}

TEST(AppSettings, QuickChangesSaveOneAfterAnotherAndAFailureDoesNotStopTheRest)
{
    RecordingStore store;
    store.failures = 1;
    AppSettings settings(store);
    settings.setThemeMode(ThemeMode::light);
    settings.setThemeMode(ThemeMode::system);
    settings.setThemeMode(ThemeMode::dark);
    test::await(settings.pendingSave());
    EXPECT_EQ(store.log, (QStringList{QStringLiteral("start light"),
                             QStringLiteral("end light"),
                                            QStringLiteral("start system"),
                                                           QStringLiteral("end system"),
                                                                          QStringLiteral("start dark"),
                                                                                         QStringLiteral("end dark")}));
    ASSERT_TRUE(store.stored);
    EXPECT_EQ(store.stored->themeMode, QStringLiteral("dark"));
}

TEST(AppSettings, PendingSaveWaitsForTheSavesQueuedBeforeIt)
{
    RecordingStore store;
    AppSettings settings(store);
    settings.setThemeMode(ThemeMode::light);
    auto waiting = settings.pendingSave();
    settings.setThemeMode(ThemeMode::system);
    test::await(std::move(waiting));
    EXPECT_TRUE(store.log.contains(QStringLiteral("end light")));
    EXPECT_FALSE(store.log.contains(QStringLiteral("end system")));
    test::await(settings.pendingSave());
    EXPECT_TRUE(store.log.contains(QStringLiteral("end system")));
}

TEST(AppSettings, SettersChangeOnlyOnNewValues)
{
    RecordingStore store;
    AppSettings settings(store);
    Probe probe(settings);
    settings.setThemeMode(ThemeMode::dark);
    settings.setStartScreen(StartScreen::automatic);
    settings.setCloseAction(WindowCloseAction::ask);
    settings.setNotify(NotifyPrefs());
    settings.setAi(AiPolicy());
    settings.updateTerminal(
        [](const TerminalPrefs &p) { return p.copyWith({.fontSize = 40}).copyWith({.fontSize = 13}); });
    EXPECT_EQ(probe.changes.count(), 0);

    settings.updateTerminal([](const TerminalPrefs &p) { return p.copyWith({.fontSize = p.fontSize() + 1}); });
    settings.setNotify(NotifyPrefs().copyWith({.workEnding = false}));
    settings.setCloseAction(WindowCloseAction::keep);
    settings.setTunnelPublicOk();
    settings.setTunnelPublicOk();
    EXPECT_EQ(probe.changes.count(), 4);
    EXPECT_EQ(probe.uploads, 4);
    EXPECT_DOUBLE_EQ(settings.terminal().fontSize(), 14.0);

    // The grade of this machine needs its device id; production is recorded as staging.
    settings.setLocalGrade(ServerGrade::development);
    EXPECT_EQ(probe.changes.count(), 4);
    EXPECT_EQ(settings.localGrade(), ServerGrade::staging);
    settings.setDeviceId(QStringLiteral("dev-1"));
    settings.setLocalGrade(ServerGrade::development);
    EXPECT_EQ(settings.localGrade(), ServerGrade::development);
    settings.setLocalGrade(ServerGrade::production);
    EXPECT_EQ(settings.ai().machineGrades(), (AiPolicy::MachineGrades{{QStringLiteral("dev-1"), ServerGrade::staging}}));

    // The Cloudflare note is saved but never uploaded.
    const int uploads = probe.uploads;
    settings.noteCloudflare(true);
    EXPECT_EQ(probe.uploads, uploads);
    test::await(settings.pendingSave());
    EXPECT_TRUE(store.stored->hadCloudflare);
}

TEST(AppSettings, DocumentHasTheKeysInOrder)
{
    RecordingStore store;
    AppSettings settings(store);
    settings.setDeviceId(QStringLiteral("m1"));
    settings.setLocalGrade(ServerGrade::development);
    settings.setCloseAction(WindowCloseAction::quit);
    EXPECT_EQ(
        dumpJson(settings.toJson()),
        QByteArray(R"({"theme_mode":"dark","terminal":{"font_family":"D2Coding","font_size":13.0,"line_height":1.45,)"
                   R"("theme":"night","scrollback":10000,"cursor":"block","cursor_blink":false,"option_as_meta":false,)"
                   R"("bell":"flash","confirm_production_paste":true},)"
                   R"("ai":{"work_default_minutes":30,"mac_grades":{"m1":"dev"}},)"
                   R"("notify":{"work_request":true,"person_needed":true,"work_ending":true},)"
                   R"("tunnel":{"public_ok":false},"window":{"close":"quit"},"start":{"screen":"auto"}})"));
    test::await(settings.pendingSave());
}

TEST(AppSettings, RemoteDocumentsAreMergedWithoutEcho)
{
    RecordingStore store;
    AppSettings settings(store);
    settings.setAi(AiPolicy().withRules(QStringLiteral("mine")));
    settings.noteCloudflare(true);
    test::await(settings.pendingSave());
    Probe probe(settings);
    store.log.clear();

    // The same settings: nothing happens.
    settings.applyRemote(settings.toJson());
    test::await(settings.pendingSave());
    EXPECT_EQ(probe.changes.count(), 0);
    EXPECT_TRUE(store.log.isEmpty());

    // Unusable parts keep the current values; a missing "ai" keeps the policy.
    settings.applyRemote(parseJson(QByteArray(
        R"({"theme_mode":"neon","tunnel":{"public_ok":"yes"},"start":"terminal","window":{"close":"later"},"had_cloudflare":false})")));
    EXPECT_EQ(probe.changes.count(), 0);
    EXPECT_EQ(settings.ai().rules(), QStringLiteral("mine"));

    // A real change: notified and saved, never uploaded; the Cloudflare note stays.
    settings.applyRemote(parseJson(
        QByteArray(R"({"theme_mode":"light","tunnel":{"public_ok":true},"start":{"screen":"terminal"},"ai":null})")));
    EXPECT_EQ(probe.changes.count(), 1);
    EXPECT_EQ(probe.uploads, 0);
    EXPECT_EQ(settings.themeMode(), ThemeMode::light);
    EXPECT_TRUE(settings.tunnelPublicOk());
    EXPECT_EQ(settings.startScreen(), StartScreen::terminal);
    EXPECT_EQ(settings.ai(), AiPolicy());
    EXPECT_TRUE(settings.hadCloudflare());
    test::await(settings.pendingSave());
    EXPECT_EQ(store.log, (QStringList{QStringLiteral("start light"), QStringLiteral("end light")}));

    // A terminal object that cannot be read stops the whole document before anything is stored.
    EXPECT_THROW(settings.applyRemote(parseJson(QByteArray(R"({"theme_mode":"dark","terminal":{"font_size":"big"}})"))),
                 JsonReadError);
    EXPECT_EQ(settings.themeMode(), ThemeMode::light);
    EXPECT_EQ(probe.changes.count(), 1);
}

} // namespace
} // namespace vt
