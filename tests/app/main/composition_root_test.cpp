#include "app/main/composition_root.h"
#include "engine/engine.h"
#include "features/shell/velmar_term_app.h"
#include "data/local/local_database.h"
#include "support/async.h"
#include "support/sqlite_cli.h"

#include <QDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(CompositionRoot, BuildsInOrderAndShowsTheRootViewLast)
{
    Engine engine;
    CompositionRoot root(engine);
    test::await(root.start());
    ASSERT_TRUE(root.isStarted());
    const QStringList expected{QStringLiteral("hostName"), QStringLiteral("supportDir"), QStringLiteral("LocalDatabase"),
                               QStringLiteral("AppSettings"), QStringLiteral("VelmarTermApp")};
    EXPECT_EQ(root.trace(), expected);
    EXPECT_TRUE(QDir(root.supportDir()).exists());
    EXPECT_TRUE(root.supportDir().endsWith(QStringLiteral("/velmar-term")));
    EXPECT_TRUE(qobject_cast<VelmarTermApp *>(engine.view()->root()));

    // The shutdown is an optional value; the settings notify.
    const auto &entries = root.services().entries();
    auto entry = [&entries](const QString &name) {
        return std::find_if(entries.begin(), entries.end(), [&name](const Services::Entry &e) { return e.name == name; });
    };
    ASSERT_NE(entry(QStringLiteral("AppShutdown")), entries.end());
    EXPECT_TRUE(entry(QStringLiteral("AppShutdown"))->optional);
    EXPECT_EQ(entry(QStringLiteral("AppShutdown"))->form, ProvisionForm::Value);
    ASSERT_NE(entry(QStringLiteral("AppSettings")), entries.end());
    EXPECT_EQ(entry(QStringLiteral("AppSettings"))->form, ProvisionForm::ChangeNotifying);
    EXPECT_LT(entry(QStringLiteral("AppShutdown")), entry(QStringLiteral("AppSettings")));
    ASSERT_TRUE(root.database());
    ASSERT_TRUE(root.settings());

    // The database file is created at the current version in the background after start (the
    // close queues behind that opening).
    const QString dbFile = root.supportDir() + QStringLiteral("/velmar_term.sqlite");
    test::await(root.database()->close());
    EXPECT_EQ(test::sqliteCli(dbFile, QStringLiteral("PRAGMA user_version; SELECT count(*) FROM sqlite_master WHERE type = 'table';")),
              (QStringList{QStringLiteral("7"), QStringLiteral("12")}));
}

} // namespace
} // namespace vt
