/*
 * Checks SqlPreviewStore on a real SQLite file: previews come back by creation time within an
 * account, a second put rewrites the row, and a removal takes one row of one account. Most checks
 * compare whole previews, and one reads the columns directly.
 */
#include "data/local/sql_preview_store.h"

#include "data/local/local_database.h"
#include "support/async.h"
#include "support/sqlite_cli.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt::sql_preview_store_test {
namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(SqlPreviewStore, AllIsOldestFirstPerAccountPutRewritesEveryColumnRemoveDeletesOne)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(s("velmar_term.sqlite"));
    LocalDatabase db(file);
    test::await(db.open());
    SqlPreviewStore store(db);
    const Instant at = Instant::fromMillis(1'714'555'800'000);
    // Five seconds younger than the other preview but stored before it, so the expected order must
    // come from the time.
    const Preview later{s("p-late"), s("api"), s("Z"), s("example.com"), 8080,
                        false,       true,     true,   s("rec-1"),       at + std::chrono::seconds(5)};
    const Preview first{s("p-first"), s(""), s("Z"), s("example.com"), 3000, true, false, false, std::nullopt, at};
    test::await(store.put(s("acc"), later));
    test::await(store.put(s("acc"), first));
    // Has the same id as a preview of "acc", so the removal below would hit this one too if it
    // ignored the account.
    test::await(store.put(s("other"), first.copyWith({.name = s("x")})));
    EXPECT_EQ(test::await(store.all(s("acc"))), (std::vector<Preview>{first, later}));

    // Switched off: the record id is written as NULL, not left as it was.
    const Preview off = later.copyWith({.enabled = false, .clearDnsRecord = true});
    test::await(store.put(s("acc"), off));
    EXPECT_EQ(test::sqliteCli(file, s("SELECT name, port, local_host_header, local_https, enabled, "
                                      "ifnull(dns_record_id, 'NULL') FROM previews WHERE id = 'p-late';")),
              QStringList{s("api|8080|0|1|0|NULL")});
    EXPECT_EQ(test::await(store.all(s("acc"))), (std::vector<Preview>{first, off}));

    test::await(store.remove(s("acc"), s("p-first")));
    EXPECT_EQ(test::await(store.all(s("acc"))), (std::vector<Preview>{off}));
    EXPECT_EQ(test::await(store.all(s("other"))).size(), 1u);
}

} // namespace
} // namespace vt::sql_preview_store_test
