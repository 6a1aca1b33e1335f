/*
 * Takes SqlPairedAiStore through one continuous sequence on a real SQLite file: two puts, a
 * rewrite of the first row, a removal and a clear. Each step builds on the rows left by the one
 * before, so the order of the calls matters. Results are read through the store, and once with raw
 * SQL to see the NULL columns.
 */
#include "data/local/sql_paired_ai_store.h"

#include "data/local/local_database.h"
#include "support/async.h"
#include "support/sqlite_cli.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt::sql_paired_ai_store_test {
namespace {

TEST(SqlPairedAiStore, PutRewritesTheWholeRowRemoveAndClearDelete)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("velmar_term.sqlite"));
    LocalDatabase db(file);
    test::await(db.open());
    SqlPairedAiStore store(db);
    const Instant at = Instant::fromMillis(1'714'555'800'000);
    PairedAi
        row{QStringLiteral("ai-1"),   QStringLiteral("claude"),
                                                     QStringLiteral("Claude"), QStringLiteral("/usr/bin/claude"),
                                                                                              QStringLiteral("ab"),     QStringLiteral("T1"),
                                                                                                                                       QStringLiteral("com.x"),  at};
    test::await(store.put(row));
    test::await(store.put(PairedAi{QStringLiteral("ai-2"), QStringLiteral("codex"), std::nullopt,
                                QStringLiteral("/bin/codex"), QStringLiteral("cd"), std::nullopt, std::nullopt, at}));
    // A second put of the same id clears what it no longer has.
    row.displayName.reset();
    // The identifier keeps its value, so the row must end up with cleared and kept columns side by
    // side.
    row.team.reset();
    test::await(store.put(row));
    // Sorts by id so that the checks do not depend on the order in which all() returns rows;
    // "ai-1" is then at index 0.
    const auto read = [&] {
        auto rows = test::await(store.all());
        std::sort(rows.begin(), rows.end(), [](const auto &a, const auto &b) { return a.id < b.id; });
        return rows;
    };
    auto rows = read();
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0], row);
    // The command line tool prints NULL as nothing by default, so ifnull makes it distinguishable
    // from an empty text.
    EXPECT_EQ(test::sqliteCli(file,
                              QStringLiteral("select ifnull(display_name, 'NULL'), ifnull(team, 'NULL'), "
                                                   "identifier from ai_clients where id = 'ai-1';")),
                              QStringList{QStringLiteral("NULL|NULL|com.x")});

    test::await(store.remove(QStringLiteral("ai-2")));
    EXPECT_EQ(read().size(), 1u);
    test::await(store.clear());
    EXPECT_TRUE(read().empty());
    test::await(db.close());
}

} // namespace
} // namespace vt::sql_paired_ai_store_test
