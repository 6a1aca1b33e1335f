// Start-up over a database file that cannot be read: a damaged file stops start-up on its page
// until the person starts fresh, which keeps the file; any other failure of the opening lets
// start-up go on with empty state.
#include "app/core/local_data_recovery.h"
#include "main/composition_root.h"
#include "main/foundation.h"

#include "data/local/local_database.h"
#include "domain/async/detached.h"
#include "engine/engine.h"
#include "features/shell/local_data_page.h"
#include "features/shell/velmar_term_app.h"
#include "platform/paths/app_paths.h"
#include "support/async.h"
#include "support/private_keyring.h"
#include "support/sqlite_cli.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_text_input.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>

namespace vt::damaged_database_start_test {
namespace {

QByteArray readAll(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class DamagedDatabaseStart : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { test::PrivateKeyring::shared(); }
    void SetUp() override
    {
        test::PrivateKeyring::shared().clear();
        QDir(appSupportDir()).removeRecursively();
        ASSERT_TRUE(QDir().mkpath(appSupportDir()));
    }
    void TearDown() override
    {
        QDir(appSupportDir()).removeRecursively();
        test::drainEvents(20);
    }

    static QString databaseFile() { return appSupportDir() + QStringLiteral("/velmar_term.sqlite"); }

    // Start-up runs on its own; the test watches the engine's view as the window would.
    void start(CompositionRoot &root)
    {
        m_started.reset();
        m_started.emplace(false);
        QObject::connect(&root, &CompositionRoot::started, [this] { *m_started = true; });
        detach(root.start(), lcStartup(), QStringLiteral("시작 실패: "));
    }
    bool started() const { return m_started && *m_started; }

    std::optional<bool> m_started;
};

TEST_F(DamagedDatabaseStart, ADamagedFileWaitsOnItsPageAndStartingFreshKeepsItAndGoesOn)
{
    const QByteArray garbage(20000, '\x7f');
    {
        QFile f(databaseFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(garbage);
    }
    Engine engine;
    CompositionRoot root(engine, makeVelmarTermApp);
    root.setLocalDataView(makeLocalDataView);
    start(root);

    LocalDataView *view = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (view = qobject_cast<LocalDataView *>(engine.view()->root())) != nullptr; }));
    LocalDataRecovery *recovery = root.localDataRecovery();
    ASSERT_NE(recovery, nullptr);
    const QString kept = recovery->keptFile();
    EXPECT_EQ(QFileInfo(kept).absolutePath(), QFileInfo(databaseFile()).absolutePath());
    EXPECT_TRUE(QFileInfo(kept).fileName().startsWith(QStringLiteral("velmar_term.damaged-"))) << kept.toStdString();
    EXPECT_EQ(view->page()->keptField()->text(), kept);
    // Nothing moves, and start-up goes no further, until the person chooses.
    test::drainEvents(20);
    EXPECT_FALSE(started());
    EXPECT_EQ(readAll(databaseFile()), garbage);
    EXPECT_FALSE(QFileInfo::exists(kept));

    // A place that is taken fails the move: said on the page, which stays, with nothing moved.
    {
        QFile taken(kept);
        ASSERT_TRUE(taken.open(QIODevice::WriteOnly));
    }
    view->page()->startFreshButton()->click();
    EXPECT_TRUE(view->page()->failureNote()->isVisibleTo(view->page()));
    EXPECT_EQ(readAll(databaseFile()), garbage);
    ASSERT_TRUE(QFile::remove(kept));

    view->page()->startFreshButton()->click();
    EXPECT_FALSE(view->page()->failureNote()->isVisibleTo(view->page()));
    ASSERT_TRUE(test::spinUntil([&] { return started(); }));
    EXPECT_EQ(readAll(kept), garbage);
    EXPECT_TRUE(qobject_cast<VelmarTermApp *>(engine.view()->root()));
    EXPECT_EQ(test::sqliteCli(databaseFile(), QStringLiteral("PRAGMA user_version;")), QStringList{QStringLiteral("7")});
    test::await(root.database()->openTabs.count());
}

TEST_F(DamagedDatabaseStart, AnOpeningThatFailsOtherwiseStartsWithEmptyState)
{
    // A folder where the file should be: SQLite cannot open it, and nothing about it is damage.
    ASSERT_TRUE(QDir().mkpath(databaseFile()));
    Engine engine;
    CompositionRoot root(engine, makeVelmarTermApp);
    root.setLocalDataView(makeLocalDataView);
    start(root);
    ASSERT_TRUE(test::spinUntil([&] { return started(); }));
    EXPECT_EQ(root.localDataRecovery(), nullptr);
    EXPECT_TRUE(qobject_cast<VelmarTermApp *>(engine.view()->root()));
    EXPECT_TRUE(QFileInfo(databaseFile()).isDir());
}

} // namespace
} // namespace vt::damaged_database_start_test
