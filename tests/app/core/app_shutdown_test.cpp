/*
 * Checks that shutdown steps run one after another, that a failing step does not stop the later
 * ones, and that a call made during a run joins it. Scripted steps append to a log whose order is
 * then compared; the last test quits the composed app right after changing its settings and reads
 * the files it leaves. The scripted steps hold pointers to the log, so the log has to outlive each
 * run.
 */
#include "app/core/app_shutdown.h"

#include "app/settings/app_settings.h"
#include "data/local/local_database.h"
#include "engine/engine.h"
#include "features/shell/velmar_term_app.h"
#include "main/composition_root.h"
#include "support/async.h"
#include "support/private_keyring.h"
#include "support/qt_printers.h"
#include "support/sqlite_cli.h"

#include <QFile>
#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

namespace vt {
namespace {

// A step that takes a turn of the event loop, so overlapping steps would interleave in the log.
QCoro::Task<> noting(QStringList *log, QString name, bool fail)
{
    log->append(name);
    // Even a zero sleep goes through the event loop, so a step started too early would log its
    // name before this one's "done".
    auto yielding = QCoro::sleepFor(std::chrono::milliseconds(0));
    co_await yielding;
    log->append(name + QStringLiteral(" done"));
    // Thrown after "done", so a failing step leaves the same two entries as a good one.
    if (fail)
        throw std::runtime_error("step failed");
}

TEST(AppShutdown, RunsItsStepsInOrderAndAFailureDoesNotStopTheRest)
{
    QStringList log;
    // The failing step comes first, so the four after it show that the sequence goes on. run()
    // must keep the exception to itself, or the await below would throw.
    AppShutdown shutdown = AppShutdown::inOrder({
        .stopTunnel = [&log] { return noting(&log, QStringLiteral("tunnel"), true); },
        .flushRecordings = [&log] { return noting(&log, QStringLiteral("recordings"), false); },
        .awaitLayoutSave = [&log] { return noting(&log, QStringLiteral("layout"), false); },
        .awaitSettingsSave = [&log] { return noting(&log, QStringLiteral("settings"), false); },
        .closeDatabase = [&log] { return noting(&log, QStringLiteral("database"), false); },
    });
    test::await(shutdown.run());
    EXPECT_EQ(
        log, (QStringList{QStringLiteral("tunnel"),
                 QStringLiteral("tunnel done"),
                 QStringLiteral("recordings"),
                 QStringLiteral("recordings done"),
                     QStringLiteral("layout"),
                         QStringLiteral("layout done"),
                                        QStringLiteral("settings"),
                                                       QStringLiteral("settings done"),
                                                                      QStringLiteral("database"),
                                                                                     QStringLiteral("database done")}));
    // Steps that do not exist yet are skipped.
    log.clear();
    // The four steps left out stay empty, so just the two entries of the database step may appear.
    AppShutdown partial =
        AppShutdown::inOrder({.closeDatabase = [&log] { return noting(&log, QStringLiteral("database"), false); }});
    test::await(partial.run());
    EXPECT_EQ(log, (QStringList{QStringLiteral("database"), QStringLiteral("database done")}));
}

QCoro::Task<> runAndNote(const AppShutdown *shutdown, QStringList *log, QString name)
{
    QCoro::Task<> running = shutdown->run();
    co_await running;
    log->append(name);
}

// A signal while the person's quit shuts down: the second call waits for the running sequence
// instead of running the steps again beside it; a call after it ended runs them again.
TEST(AppShutdown, ACallWhileTheStepsRunJoinsThem)
{
    QStringList log;
    AppShutdown shutdown = AppShutdown::inOrder({
        .flushRecordings = [&log] { return noting(&log, QStringLiteral("recordings"), false); },
        .closeDatabase = [&log] { return noting(&log, QStringLiteral("database"), false); },
    });
    // Tasks start at the call: the first is suspended in the sleep of its first step when the
    // second call comes, so the second finds a running sequence.
    QCoro::Task<> first = runAndNote(&shutdown, &log, QStringLiteral("first ended"));
    QCoro::Task<> second = runAndNote(&shutdown, &log, QStringLiteral("second ended"));
    test::await(std::move(second));
    test::await(std::move(first));
    // Which caller is noted first is left open, so only the four step entries are compared in
    // order. The size check counts them plus two endings, 4 + 2 = 6, where a second run of the
    // steps would give 10.
    ASSERT_EQ(log.mid(0, 4), (QStringList{QStringLiteral("recordings"), QStringLiteral("recordings done"),
                                          QStringLiteral("database"), QStringLiteral("database done")}));
    EXPECT_EQ(log.size(), 6) << log.join(u',').toStdString();
    log.clear();
    test::await(shutdown.run());
    // The earlier run has ended, so there is nothing to join: two steps give four entries again.
    EXPECT_EQ(log.size(), 4);
}

TEST(AppShutdown, QuittingWithASettingsSaveQueuedLeavesCompleteFiles)
{
    test::PrivateKeyring::shared(); // start-up restores the session from the Secret Service
    Engine engine;
    CompositionRoot root(engine, makeVelmarTermApp);
    test::await(root.start());
    AppShutdown *shutdown = root.services().find<AppShutdown>();
    ASSERT_TRUE(shutdown);
    AppSettings &settings = root.services().get<AppSettings>();

    const QString dbFile = root.supportDir() + QStringLiteral("/velmar_term.sqlite");
    test::await(root.database()->openTabs.insert(OpenTabsCompanion{.position = 0, .layout = QStringLiteral("{}")}));
    settings.setThemeMode(ThemeMode::light);
    settings.updateTerminal([](const TerminalPrefs &p) { return p.copyWith({.fontSize = 18}); });
    // Nothing is awaited between the two changes and the shutdown, so their save may still be
    // queued and run() has to see it through.
    test::await(shutdown->run());

    EXPECT_TRUE(root.database()->isClosed());
    QFile f(root.supportDir() + QStringLiteral("/settings.json"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const Json saved = parseJson(f.readAll());
    EXPECT_EQ(saved["theme_mode"], "light");
    EXPECT_EQ(saved["terminal"]["font_size"], 18.0);
    EXPECT_FALSE(QFile::exists(root.supportDir() + QStringLiteral("/settings.json.tmp")));
    // Read from the file after the close: integrity_check answers ok for an undamaged database,
    // and user_version must be 7.
    EXPECT_EQ(test::sqliteCli(dbFile, QStringLiteral("PRAGMA integrity_check; PRAGMA user_version;")),
                              (QStringList{QStringLiteral("ok"), QStringLiteral("7")}));
}

} // namespace
} // namespace vt
