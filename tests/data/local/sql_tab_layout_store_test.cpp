/*
 * Checks that SqlTabLayoutStore saves a list of tabs as numbered rows, replaces the earlier list
 * on each save, and loads the rows back in order. Damaged rows are inserted directly through the
 * table object of the database, since save() accepts only well-formed tabs.
 */
#include "data/local/sql_tab_layout_store.h"

#include "data/local/local_database.h"
#include "support/async.h"
#include "support/sqlite_cli.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt::sql_tab_layout_store_test {
namespace {

TEST(SqlTabLayoutStore, SavesInOrderReplacesAndSkipsUnreadableRows)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("velmar_term.sqlite"));
    LocalDatabase db(file);
    test::await(db.open());
    SqlTabLayoutStore store(db);

    const SavedTab split{
        PaneLayout::split(SplitAxis::right, 0.3, PaneLayout::leaf(std::nullopt), PaneLayout::leaf(QStringLiteral("h"))),
                          QStringLiteral("db")};
    const SavedTab local{PaneLayout::leaf(std::nullopt), std::nullopt};
    // Three tabs, then two: the row at position 2 must disappear, or the next load would bring
    // back a closed tab.
    test::await(store.save({split, local, local}));
    test::await(store.save({split, local}));
    EXPECT_EQ(test::sqliteCli(file, QStringLiteral("select position from open_tabs order by position;")),
                              (QStringList{QStringLiteral("0"), QStringLiteral("1")}));
    EXPECT_EQ(test::await(store.load()), (std::vector<SavedTab>{split, local}));

    // Rows that do not read as layouts are skipped; the rows around them still load.
    const QString bad[] = {QStringLiteral(R"({"kind":"tab"})"),
        QStringLiteral("not json"), QStringLiteral(R"({"kind":"split","axis":"left","ratio":0.5,)"
                                          R"("first":{"kind":"leaf"},"second":{"kind":"leaf"}})")};
    // The saved tabs hold positions 0 and 1, so the bad rows get 2, 3 and 4. They fail for
    // different reasons: an unknown kind, text that is not JSON, and a split that is complete
    // except for its axis.
    std::int64_t position = 2;
    for (const QString &text : bad) {
        OpenTabsCompanion row;
        row.position = position++;
        row.layout = text;
        test::await(db.openTabs.insert(row));
    }
    // Placed at position 5, behind the bad rows, to show that loading continues past them. A null
    // host_id reads as a leaf without a host, equal to local.
    OpenTabsCompanion last;
    last.position = position;
    last.layout = QStringLiteral(R"({"kind":"leaf","host_id":null})");
    test::await(db.openTabs.insert(last));
    EXPECT_EQ(test::await(store.load()), (std::vector<SavedTab>{split, local, local}));

    // Saving an empty list must empty the table, not leave the previous tabs in place.
    test::await(store.save({}));
    EXPECT_EQ(test::sqliteCli(file, QStringLiteral("select count(*) from open_tabs;")),
                              QStringList{QStringLiteral("0")});
    test::await(db.close());
}

} // namespace
} // namespace vt::sql_tab_layout_store_test
