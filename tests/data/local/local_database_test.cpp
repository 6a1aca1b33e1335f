/*
 * Drives LocalDatabase through real files and checks the results twice: through its own typed
 * tables, and through the sqlite3 command as a second process that sees only what is committed.
 * The first statement opens the file, creating or upgrading its schema, and close() must be
 * awaited before a test relies on the file being at rest. A hand-written list of tables serves
 * both as the expected schema and as the recipe for files of older versions. Further tests cover
 * failed openings, refused values, rollback, stored times, jobs that share commits, and closing.
 */
#include "data/local/local_database.h"

#include "data/local/atomic_file.h"
#include "support/async.h"
#include "support/qt_printers.h"
#include "support/sqlite_cli.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace vt {
namespace {

// The twelve tables as the schema defines them, in creation order, with the version that
// introduced each (written out here by hand, independently of the code's table descriptions).
struct ExpectedTable {
    const char *name;
    // The first schema version that has the table: with 5, files at versions 1 to 4 lack it and
    // must gain it when they are upgraded.
    int since;
    const char *sql; // as sqlite_master keeps it
};

// The order counts. It is compared with the order of rows in sqlite_master and, index by index,
// with LocalDatabase::tables(), and tests pick entries 0 (open_tabs) and 11 (ssh_openings) by
// position. A new table belongs where the code creates it.
const ExpectedTable
    expectedTables
        [] =
            {
                {"open_tabs", 1,
                 R"(CREATE TABLE "open_tabs" ("position" INTEGER NOT NULL, "layout" TEXT NOT NULL, PRIMARY KEY ("position")))"},
                {"items_cache", 2,
                 R"(CREATE TABLE "items_cache" ("account_id" TEXT NOT NULL, "id" TEXT NOT NULL, "kind" TEXT NOT NULL, "rev" INTEGER NOT NULL, "seq" INTEGER NOT NULL, "ciphertext" TEXT NOT NULL, "deleted" INTEGER NOT NULL CHECK ("deleted" IN (0, 1)), "device_id" TEXT NULL, "updated_at" TEXT NULL, PRIMARY KEY ("account_id", "id")))"},
                {"pending_items", 2,
                 R"(CREATE TABLE "pending_items" ("account_id" TEXT NOT NULL, "id" TEXT NOT NULL, "kind" TEXT NOT NULL, "base_rev" INTEGER NOT NULL, "ciphertext" TEXT NOT NULL, "deleted" INTEGER NOT NULL CHECK ("deleted" IN (0, 1)), "created_at" TEXT NOT NULL, "conflict" TEXT NULL, PRIMARY KEY ("account_id", "id")))"},
                {"sync_states", 2,
                 R"(CREATE TABLE "sync_states" ("account_id" TEXT NOT NULL, "vault_id" TEXT NOT NULL, "items_seq" INTEGER NOT NULL, "synced_at" TEXT NULL, PRIMARY KEY ("account_id")))"},
                {"ai_clients", 3,
                 R"(CREATE TABLE "ai_clients" ("id" TEXT NOT NULL, "name" TEXT NOT NULL, "display_name" TEXT NULL, "exe_path" TEXT NOT NULL, "sha256" TEXT NOT NULL, "team" TEXT NULL, "identifier" TEXT NULL, "paired_at" TEXT NOT NULL, PRIMARY KEY ("id")))"},
                {"pending_logs", 4,
                 R"(CREATE TABLE "pending_logs" ("account_id" TEXT NOT NULL, "id" TEXT NOT NULL, "occurred_at" TEXT NOT NULL, "ciphertext" TEXT NOT NULL, PRIMARY KEY ("account_id", "id")))"},
                {"logs_cache", 4,
                 R"(CREATE TABLE "logs_cache" ("account_id" TEXT NOT NULL, "id" TEXT NOT NULL, "seq" INTEGER NOT NULL, "occurred_at" TEXT NOT NULL, "ciphertext" TEXT NOT NULL, "device_id" TEXT NULL, PRIMARY KEY ("account_id", "id")))"},
                {"pending_output_chunks", 5,
                 R"(CREATE TABLE "pending_output_chunks" ("account_id" TEXT NOT NULL, "session_id" TEXT NOT NULL, "idx" INTEGER NOT NULL, "ciphertext" TEXT NOT NULL, PRIMARY KEY ("account_id", "session_id", "idx")))"},
                {"pending_output_sessions", 5,
                 R"(CREATE TABLE "pending_output_sessions" ("account_id" TEXT NOT NULL, "id" TEXT NOT NULL, "meta" TEXT NOT NULL, "started_at" TEXT NOT NULL, "started" INTEGER NOT NULL DEFAULT 0 CHECK ("started" IN (0, 1)), "ended_at" TEXT NULL, PRIMARY KEY ("account_id", "id")))"},
                {"tunnel_records", 6,
                 R"(CREATE TABLE "tunnel_records" ("account_id" TEXT NOT NULL, "cf_account_id" TEXT NOT NULL, "tunnel_id" TEXT NOT NULL, "tunnel_name" TEXT NOT NULL, "created_at" TEXT NOT NULL, PRIMARY KEY ("account_id")))"},
                {"previews", 6, R"(CREATE TABLE "previews" ("account_id" TEXT NOT NULL, "id" TEXT NOT NULL, "name" TEXT NOT NULL, "zone_id" TEXT NOT NULL, "zone_name" TEXT NOT NULL, "port" INTEGER NOT NULL, "local_host_header" INTEGER NOT NULL DEFAULT 1 CHECK ("local_host_header" IN (0, 1)), "local_https" INTEGER NOT NULL DEFAULT 0 CHECK ("local_https" IN (0, 1)), "enabled" INTEGER NOT NULL DEFAULT 0 CHECK ("enabled" IN (0, 1)), "dns_record_id" TEXT NULL, "created_at" TEXT NOT NULL, PRIMARY KEY ("account_id", "id")))"},
                {"ssh_openings", 7,
                 R"(CREATE TABLE "ssh_openings" ("account_id" TEXT NOT NULL, "rule_id" TEXT NOT NULL, "aws_account_id" TEXT NOT NULL, "region" TEXT NOT NULL, "instance_id" TEXT NOT NULL, "group_id" TEXT NOT NULL, "cidr" TEXT NOT NULL, "port" INTEGER NOT NULL, "opened_at" TEXT NOT NULL, "close_at" TEXT NOT NULL, PRIMARY KEY ("account_id", "rule_id")))"},
};

// Ordering by rowid lists the tables as they were created, so callers check the order of creation
// and not only the names.
QStringList tableList(const QString &file)
{
    return test::sqliteCli(file, QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY rowid;"));
}

// The version is returned as the text the command prints; value(0) gives an empty string instead
// of failing when it printed nothing.
QString userVersion(const QString &file)
{
    return test::sqliteCli(file, QStringLiteral("PRAGMA user_version;")).value(0);
}

// Each test gets its own temporary folder, removed with the fixture, so no database survives from
// one test to the next.
class LocalDatabaseTest : public ::testing::Test
{
protected:
    // The "support" folder does not exist at first: a test that uses this path also relies on the
    // database creating the folder.
    QString file() const { return m_dir.path() + QStringLiteral("/support/velmar_term.sqlite"); }

    // Opens the database (through its first statement) and closes it again.
    void openAndClose(const QString &path)
    {
        LocalDatabase db(path);
        test::await(db.openTabs.count());
        // Waiting for the close matters, because callers go on to inspect the file from another
        // process.
        test::await(db.close());
    }

    // A file at `version` holding the tables that version had, with one row in each.
    void makeOldFile(const QString &path, int version)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QString sql;
        for (const ExpectedTable &t : expectedTables) {
            // At version 4, for example, this takes the seven tables introduced by versions 1 to
            // 4, in their order of creation.
            if (t.since <= version)
                sql += QString::fromLatin1(t.sql) + QStringLiteral(";\n");
        }
        // Two rows here and one in items_cache are the counts that the test of the unwritable file
        // expects to read.
        sql += QStringLiteral("INSERT INTO open_tabs VALUES (0, '{\"tab\":1}'), (3, 'x');\n");
        if (version >= 2)
            sql += QStringLiteral("INSERT INTO items_cache VALUES ('acct', 'i1', 'host', 2, 9, 'c', 0, NULL, "
                                  "'2025-01-01T00:00:00.000Z');\n");
        if (version >= 4)
            sql += QStringLiteral("INSERT INTO pending_logs VALUES ('acct', 'l1', '2025-01-01T00:00:00.000Z', 'c');\n");
        // SQLite leaves user_version at 0 unless it is set, so the file has to be given the
        // version it is meant to imitate.
        sql += QStringLiteral("PRAGMA user_version = %1;\n").arg(version);
        test::sqliteCli(path, sql);
    }

    QTemporaryDir m_dir;
};

TEST_F(LocalDatabaseTest, BuildingTouchesNothingAndTheFirstStatementCreatesTheFullSchema)
{
    {
        LocalDatabase db(file());
        // Building the object must not even create the folder; the count below is what does it.
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(file()).absolutePath()));
        EXPECT_EQ(test::await(db.itemsCache.count()), 0);
        test::await(db.close());
    }
    EXPECT_EQ(userVersion(file()), QStringLiteral("7"));
    const QStringList sql =
        test::sqliteCli(file(), QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' ORDER BY rowid;"));
    QStringList expected;
    for (const ExpectedTable &t : expectedTables)
        expected << QString::fromLatin1(t.sql);
    // Only the tables themselves: no indexes beyond the primary keys' own, no triggers or views.
    const QStringList types =
        test::sqliteCli(file(), QStringLiteral("SELECT DISTINCT type FROM sqlite_master WHERE sql IS NOT NULL;"));
    // SQLite keeps the automatic primary key indexes in sqlite_master with a NULL sql, so the
    // query's filter drops them and any other index, trigger or view would show up here.
    EXPECT_EQ(types, QStringList{QStringLiteral("table")});
    EXPECT_EQ(sql, expected);

    // The creation statements the code issues are exactly these, with IF NOT EXISTS and ";".
    const auto schemas = LocalDatabase::tables();
    // An assertion that stops the test, since the loop uses one index for both lists and would run
    // past the end of the shorter one.
    ASSERT_EQ(schemas.size(), std::size(expectedTables));
    for (std::size_t i = 0; i < schemas.size(); ++i) {
        QString want = QString::fromLatin1(expectedTables[i].sql);
        // The first 13 characters are "CREATE TABLE " with its trailing space. SQLite drops IF NOT
        // EXISTS from the text it stores, so the words are put back before comparing with the
        // statement issued.
        want.replace(0, 13, QStringLiteral("CREATE TABLE IF NOT EXISTS "));
        EXPECT_EQ(createTableSql(schemas[i]), want + QLatin1Char(';'));
        EXPECT_EQ(schemas[i].sinceVersion, expectedTables[i].since);
    }
    EXPECT_EQ(test::sqliteCli(file(), QStringLiteral("PRAGMA integrity_check;")), QStringList{QStringLiteral("ok")});
}

TEST_F(LocalDatabaseTest, UpgradesEveryOlderVersionStepByStepKeepingItsRows)
{
    // Each starting version gets a file of its own, so every upgrade path to 7 runs from its
    // beginning and not from the result of the one before.
    for (int version = 1; version <= 6; ++version) {
        SCOPED_TRACE(version);
        const QString path = m_dir.path() + QStringLiteral("/v%1.sqlite").arg(version);
        makeOldFile(path, version);
        const QStringList before = tableList(path);
        // The table items_cache arrives with version 2; selecting from it in a version 1 file
        // would fail before the upgrade.
        const QString dump = QStringLiteral("SELECT * FROM open_tabs; %1") .arg(
            version >= 2 ? QStringLiteral("SELECT * FROM items_cache;") : QString());
        const QStringList rowsBefore = test::sqliteCli(path, dump);

        openAndClose(path);

        // The old tables keep their places and the missing ones follow in schema order. From
        // version 4, seven tables are there already and the five of versions 5 to 7 are added,
        // which makes twelve.
        QStringList expected = before;
        for (const ExpectedTable &t : expectedTables) {
            if (t.since > version)
                expected << QString::fromLatin1(t.name);
        }
        EXPECT_EQ(tableList(path), expected);
        EXPECT_EQ(tableList(path).size(), 12);
        EXPECT_EQ(userVersion(path), QStringLiteral("7"));
        // The same query before and after the upgrade must print the same rows.
        EXPECT_EQ(test::sqliteCli(path, dump), rowsBefore);
        // The upgraded tables are exactly the new file's.
        EXPECT_EQ(test::sqliteCli(path, QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'ssh_openings';")),
                                  QStringList{QString::fromLatin1(expectedTables[11].sql)});
    }
}

TEST_F(LocalDatabaseTest, CurrentAndNewerVersionsCreateNothing)
{
    // At 7 nothing is created even when tables are missing; at 9 unknown tables stay and the
    // version comes down to 7.
    const QString current = m_dir.path() + QStringLiteral("/v7.sqlite");
    // Only the version number decides what is created. This file claims 7 with a single table, and
    // the other eleven must stay missing.
    test::sqliteCli(current, QString::fromLatin1(expectedTables[0].sql) + QStringLiteral("; PRAGMA user_version = 7;"));
    openAndClose(current);
    EXPECT_EQ(tableList(current), QStringList{QStringLiteral("open_tabs")});

    const QString newer = m_dir.path() + QStringLiteral("/v9.sqlite");
    // A table the code does not know stands for a file written by a later schema; it must survive
    // the opening.
    test::sqliteCli(newer, QString::fromLatin1(expectedTables[0].sql)
                               + QStringLiteral("; CREATE TABLE future_things (x TEXT); PRAGMA user_version = 9;"));
    openAndClose(newer);
    EXPECT_EQ(tableList(newer), (QStringList{QStringLiteral("open_tabs"), QStringLiteral("future_things")}));
    EXPECT_EQ(userVersion(newer), QStringLiteral("7"));
}

TEST_F(LocalDatabaseTest, AFailedOpeningIsFinalAndLeavesTheFileAlone)
{
    // Not a database: every statement fails with SQLite's own error; the bytes stay as they were.
    const QString junk = m_dir.path() + QStringLiteral("/junk.sqlite");
    {
        QFile f(junk);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // A full block of one letter lacks the header SQLite looks for, so the file is rejected
        // when it is first read.
        f.write(QByteArray(4096, 'x'));
    }
    LocalDatabase db(junk);
    QString first;
    try {
        test::await(db.openTabs.count());
        FAIL() << "opened a file that is not a database";
    } catch (const DatabaseError &e) {
        // Kept to compare with the next failure: a statement on another table must report the same
        // message, so the outcome of the opening holds for the object's whole life.
        first = e.message();
    }
    EXPECT_TRUE(first.contains(QStringLiteral("not a database"))) << first.toStdString();
    try {
        test::await(db.itemsCache.select());
        FAIL();
    } catch (const DatabaseError &e) {
        EXPECT_EQ(e.message(), first);
    }
    QFile f(junk);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Neither attempt may have replaced or truncated the file.
    EXPECT_EQ(f.readAll(), QByteArray(4096, 'x'));

    // A folder that cannot be created.
    const QString blocker = m_dir.path() + QStringLiteral("/plain-file");
    QFile(blocker).open(QIODevice::WriteOnly);
    // The parent of "sub" is a plain file, so the folder cannot be made. Building the object still
    // succeeds, and the first statement reports the failure as a DatabaseError.
    LocalDatabase nowhere(blocker + QStringLiteral("/sub/velmar_term.sqlite"));
    EXPECT_THROW(test::await(nowhere.openTabs.count()), DatabaseError);
}

TEST_F(LocalDatabaseTest, ACurrentFileThatCannotBeWrittenIsReadAndEachWriteFails)
{
    struct Case {
        const char *what;
        // Each case has a folder of its own, since one of them takes the write permission from the
        // folder itself.
        QString folder;
        bool unwritableByMode; // chmod only stops a process that is not root
    };
    const Case cases[] = {
        // SQLite opens a file whose header asks for a newer writer read-only, whoever runs it; in
        // rollback mode, as here, the switch to WAL then fails.
        {"header of a newer writer", m_dir.path() + QStringLiteral("/newer"), false},
         // A WAL file read-only in a read-only folder, where SQLite cannot make its -shm file.
         {"read-only file and folder", m_dir.path() + QStringLiteral("/locked"), true},
        };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Root passes over the mode bits, so the write expected to fail would succeed.
        if (c.unwritableByMode && ::geteuid() == 0)
            continue;
        const QString path = c.folder + QStringLiteral("/velmar_term.sqlite");
        // Version 7 is the current one, so opening has no table to create and a file that cannot
        // be written can still be read.
        makeOldFile(path, 7);
        const QByteArray file = QFile::encodeName(path);
        if (c.unwritableByMode) {
            // WAL mode is recorded in the file's header, so it has to be switched on while the
            // file can still be written.
            test::sqliteCli(path, QStringLiteral("PRAGMA journal_mode = WAL;"));
            ASSERT_EQ(::chmod(file.constData(), 0400), 0);
            // Mode 0500 still lets the process enter the folder but not create files in it. It is
            // set back to 0700 at the end so that the temporary folder can be deleted.
            ASSERT_EQ(::chmod(QFile::encodeName(c.folder).constData(), 0500), 0);
        } else {
            QFile f(path);
            ASSERT_TRUE(f.open(QIODevice::ReadWrite));
            // Byte 18 of the header is SQLite's write version: 1 stands for a rollback journal, 2
            // for WAL, and anything higher, such as the 3 written here, makes the file read-only
            // to the library.
            ASSERT_TRUE(f.seek(18));
            ASSERT_EQ(f.write("\x03", 1), 1);
        }
        // Taken after the mode or header was altered, so the comparison at the end covers only
        // what the database did.
        const auto before = readFileIfExists(path);

        LocalDatabase db(path);
        EXPECT_EQ(test::await(db.openTabs.count()), 2);
        EXPECT_EQ(test::await(db.itemsCache.select()).size(), 1u);
        try {
            test::await(db.openTabs.insert(OpenTabsCompanion{.position = 9, .layout = QStringLiteral("{}")}));
            ADD_FAILURE() << "wrote";
        } catch (const DatabaseError &e) {
            // The low byte of an extended result code is its primary code.
            // SQLITE_READONLY_DIRECTORY, for example, is 1544, and 1544 & 0xFF is 8.
            EXPECT_EQ(e.code() & 0xFF, 8) << e.message().toStdString(); // SQLITE_READONLY
        }
        // Reading goes on after the failed write, and the file is as it was.
        EXPECT_EQ(test::await(db.openTabs.count()), 2);
        test::await(db.close());
        EXPECT_EQ(readFileIfExists(path), before);
        ::chmod(QFile::encodeName(c.folder).constData(), 0700);
    }
}

TEST_F(LocalDatabaseTest, RowsReadBackDefaultsAndSqliteRefusesBadValues)
{
    LocalDatabase db(file());
    const Instant created = Instant::fromMillis(1741064767123);
    // The three booleans and the DNS record are left out on purpose: the row must then show the
    // column defaults 1, 0 and 0, and NULL.
    test::await(db.previews.insert(PreviewsCompanion{
        .accountId = QStringLiteral("a"),
            .id = QStringLiteral("p1"),
                                 .name = QStringLiteral("web"),
                                                        .zoneId = QStringLiteral("z"), .zoneName = QStringLiteral("example.com"), .port = 3000,
                                                                                           .createdAt = created}));
    test::await(db.pendingOutputSessions.insert(PendingOutputSessionsCompanion{
        .accountId = QStringLiteral("a"), .id = QStringLiteral("s1"), .meta = QStringLiteral("{}"),
                                                                                             .startedAt = created}));

    const auto preview = test::await(db.previews.selectOne(Previews::id.eq(QStringLiteral("p1"))));
    ASSERT_TRUE(preview);
    EXPECT_EQ(*preview,
              (PreviewRow{QStringLiteral("a"), QStringLiteral("p1"), QStringLiteral("web"),
                                                             QStringLiteral("z"), QStringLiteral("example.com"), 3000, true, false,
                                                                                      false, std::nullopt, created}));
    const auto session = test::await(db.pendingOutputSessions.selectOne());
    ASSERT_TRUE(session);
    EXPECT_FALSE(session->started);
    EXPECT_EQ(session->endedAt, std::nullopt);
    // The stored form, seen from outside: booleans are 0 or 1, and the time is UTC text with
    // milliseconds. The command separates columns with a bar.
    EXPECT_EQ(test::sqliteCli(file(),
                              QStringLiteral("SELECT local_host_header, local_https, enabled, dns_record_id IS NULL, "
                                                     "created_at FROM previews;")),
                              QStringList{QStringLiteral("1|0|0|1|2025-03-04T05:06:07.123Z")});

    // A boolean of 2 fails on the check; a duplicate key on the primary key; both with SQLite's text.
    std::function<void(SqlSession &)> badBool = [](SqlSession &s) {
        // Raw SQL binds the integer 2 directly, so it is the column's CHECK that has to refuse it.
        s.execute(QStringLiteral("UPDATE \"previews\" SET \"enabled\" = ?"), {std::int64_t(2)});
    };
    try {
        test::await(db.transaction(std::move(badBool)));
        FAIL();
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("CHECK constraint failed"))) << e.message().toStdString();
    }
    try {
        test::await(db.pendingOutputSessions.insert(PendingOutputSessionsCompanion{
            .accountId = QStringLiteral("a"), .id = QStringLiteral("s1"), .meta = QStringLiteral("{}"), .startedAt =
                                                                                                            created}));
        FAIL();
    } catch (const DatabaseError &e) {
        EXPECT_TRUE(e.message().startsWith(QStringLiteral("UNIQUE constraint failed"))) << e.message().toStdString();
    }
    // Neither refused statement left a trace: there is still one session, and the preview is still
    // disabled.
    EXPECT_EQ(test::await(db.pendingOutputSessions.count()), 1);
    EXPECT_FALSE(test::await(db.previews.selectOne())->enabled);
    test::await(db.close());
}

TEST_F(LocalDatabaseTest, RecordsMissingARequiredFieldAreRefusedBeforeAnySql)
{
    LocalDatabase db(file());
    // Everything required is given except `kind`, so the error has to name that very field.
    const ItemsCacheCompanion incomplete{
        .accountId = QStringLiteral("a"), .id = QStringLiteral("i"), .rev = 1, .seq = 1,
                                                               .ciphertext = QStringLiteral("c"), .deleted = false};
    try {
        test::await(db.itemsCache.insert(incomplete));
        FAIL();
    } catch (const RecordValidationError &e) {
        EXPECT_EQ(e.field(), QStringLiteral("kind"));
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(
            QStringLiteral("ItemsCacheCompanion(accountId: a, id: i, kind: absent")));
    }
    // A batch is checked in the same way: one empty record is enough to have it refused.
    EXPECT_THROW(test::await(db.itemsCache.upsertAll({ItemsCacheCompanion{}})), RecordValidationError);
    // No statement ran, so not even the file exists.
    EXPECT_FALSE(QFileInfo::exists(file()));
}

TEST_F(LocalDatabaseTest, UpsertRewritesTheRowAndBatchesAndTransactionsAreOneUnit)
{
    LocalDatabase db(file());
    // One number feeds three columns: rev 2 also gives seq 2 and the ciphertext "c2". The empty
    // optional for updatedAt sets the field to null, which is not the same as leaving it out.
    auto item = [](const QString &id, std::int64_t rev, std::optional<QString> device) {
        return ItemsCacheCompanion{.accountId = QStringLiteral("a"), .id = id,
                                       .kind = QStringLiteral("host"), .rev = rev, .seq = rev,
                                                              .ciphertext = QStringLiteral("c%1").arg(rev), .deleted = false, .deviceId = device,
                                                                  .updatedAt = std::optional<StoredTime>()};
    };
    test::await(db.itemsCache.upsert(item(QStringLiteral("i1"), 1, QStringLiteral("d1"))));
    // The same key again, now with a null device: the upsert must overwrite "d1" with NULL and not
    // keep the old value.
    test::await(db.itemsCache.upsert(item(QStringLiteral("i1"), 2, std::nullopt)));
    auto rows = test::await(db.itemsCache.select());
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].rev, 2);
    EXPECT_EQ(rows[0].ciphertext, QStringLiteral("c2"));
    EXPECT_EQ(rows[0].deviceId, std::nullopt);
    EXPECT_EQ(rows[0].toString(), QStringLiteral("CachedItemRow(accountId: a, id: i1, kind: host, rev: 2, seq: 2, "
                                                 "ciphertext: c2, deleted: false, deviceId: null, updatedAt: null)"));

    // A batch with a duplicate key is refused whole.
    EXPECT_THROW(
        test::await(db.itemsCache.insertAll({item(QStringLiteral("i2"), 1, {}), item(QStringLiteral("i1"), 3, {})})),
                    DatabaseError);
    // i2 came first in the batch and was no duplicate, yet it is gone as well: the count is still
    // the single i1.
    EXPECT_EQ(test::await(db.itemsCache.count()), 1);

    // A unit that throws after writing leaves nothing; the next unit is unaffected.
    std::function<void(SqlSession &)> failing = [item](SqlSession &s) {
        // Deletes and inserts before throwing, so the rollback has to undo both kinds of change.
        s.deleteWhere<ItemsCache>();
        s.insert<ItemsCache>(item(QStringLiteral("i9"), 9, {}));
        throw std::runtime_error("changed my mind");
    };
    auto failed = db.transaction(std::move(failing));
    std::function<std::int64_t(SqlSession &)> counting = [](SqlSession &s) { return s.count<ItemsCache>(); };
    // Issued before the failing unit is awaited, so it is queued right behind it and must still
    // complete normally.
    auto counted = db.transaction(std::move(counting));
    EXPECT_THROW(test::await(std::move(failed)), std::runtime_error);
    EXPECT_EQ(test::await(std::move(counted)), 1);

    // Filters, orders and partial updates.
    test::await(db.itemsCache.insertAll({item(QStringLiteral("i2"), 5, {}), item(QStringLiteral("i3"), 7, {})}));
    const auto newest = test::await(db.itemsCache.select(
        ItemsCache::accountId.eq(QStringLiteral("a")) && ItemsCache::seq.gt(1), {ItemsCache::seq.desc()}, 1));
    ASSERT_EQ(newest.size(), 1u);
    // The candidates have seq 2, 5 and 7, so descending order with a limit of 1 gives i3. Had i9
    // outlived the failed unit, its seq of 9 would have put it here.
    EXPECT_EQ(newest[0].id, QStringLiteral("i3"));
    // Only `deleted` is set in the record, so the other required fields may be absent in an
    // update. The result is the number of rows changed.
    EXPECT_EQ(test::await(
        db.itemsCache.update(ItemsCacheCompanion{.deleted = true},
                             ItemsCache::id.isIn(std::vector<QString>{QStringLiteral("i1"), QStringLiteral("i2")}))),
        2);
    EXPECT_EQ(test::await(db.itemsCache.count(ItemsCache::deleted.eq(true))), 2);
    // Deleting returns the number of rows removed, here i1 and i2, which leaves i3 for the check
    // from outside.
    EXPECT_EQ(test::await(db.itemsCache.deleteWhere(ItemsCache::deleted.eq(true))), 2);

    // A completed statement is committed: another process sees it at once.
    EXPECT_EQ(test::sqliteCli(file(), QStringLiteral("SELECT id FROM items_cache;")),
                              QStringList{QStringLiteral("i3")});
    test::await(db.close());
}

TEST_F(LocalDatabaseTest, DateTimesKeepUtcOrLocalWithTheirOffset)
{
    LocalDatabase db(file());
    const Instant at = Instant::fromMicros(1741064767123456); // 2025-03-04T05:06:07.123456Z
    auto log = [](const QString &id, StoredTime t) {
        return PendingLogsCompanion{.accountId = QStringLiteral("a"), .id = id, .occurredAt = t,
                                                                .ciphertext = QStringLiteral("c")};
    };
    // Offsets are in seconds east of UTC: 9 * 3600 turns 05:06:07 into 14:06:07 +09:00, and the
    // -12600 of the next row gives 01:36:07 -03:30.
    test::await(db.pendingLogs.insert(log(QStringLiteral("local"), StoredTime::withOffset(at, 9 * 3600))));
    test::await(db.pendingLogs.insert(log(
        QStringLiteral("west"), StoredTime::withOffset(Instant::fromMillis(1741064767000), -(3 * 3600 + 30 * 60)))));
    test::await(db.pendingLogs.insert(log(QStringLiteral("utc"), StoredTime(Instant::fromMillis(1741064767123)))));
    // Written past the database to get a text with neither Z nor offset, and with only one digit
    // of fraction.
    test::sqliteCli(file(),
                    QStringLiteral("INSERT INTO pending_logs VALUES ('a', 'bare', '2025-03-04T05:06:07.5', 'c');"));

    // The fraction takes six digits when there are microseconds and three otherwise, even for
    // .000. UTC ends in Z, while an offset follows after a space.
    EXPECT_EQ(test::sqliteCli(
        file(), QStringLiteral("SELECT id, occurred_at FROM pending_logs ORDER BY rowid;")),
        (QStringList{QStringLiteral("local|2025-03-04T14:06:07.123456 +09:00"),
                                    QStringLiteral("west|2025-03-04T01:36:07.000 -03:30"),
                                                   QStringLiteral("utc|2025-03-04T05:06:07.123Z"),
                                                                  QStringLiteral("bare|2025-03-04T05:06:07.5")}));

    const auto local = test::await(db.pendingLogs.selectOne(PendingLogs::id.eq(QStringLiteral("local"))));
    EXPECT_FALSE(local->occurredAt.isUtc());
    // The offset changes only how the time is written: the instant comes back exact to the
    // microsecond.
    EXPECT_EQ(local->occurredAt.instant(), at);
    const auto utc = test::await(db.pendingLogs.selectOne(PendingLogs::id.eq(QStringLiteral("utc"))));
    EXPECT_TRUE(utc->occurredAt.isUtc());
    EXPECT_EQ(utc->occurredAt.instant(), Instant::fromMillis(1741064767123));
    const auto bare = test::await(db.pendingLogs.selectOne(PendingLogs::id.eq(QStringLiteral("bare"))));
    EXPECT_TRUE(bare->occurredAt.isUtc());
    // Text without a zone is read as UTC, and ".5" means half a second: 1741064767000 + 500.
    EXPECT_EQ(bare->occurredAt.instant(), Instant::fromMillis(1741064767500));

    // An offset that is not whole minutes is refused and nothing is written.
    EXPECT_THROW(test::await(db.pendingLogs.insert(log(QStringLiteral("odd"), StoredTime::withOffset(at, 30)))),
                             std::invalid_argument);
    // Three rows inserted through the database and one through the command; the refused offset of
    // 30 seconds added none.
    EXPECT_EQ(test::await(db.pendingLogs.count()), 4);
    test::await(db.close());
}

TEST_F(LocalDatabaseTest, JobsIssuedTogetherShareCommitsButEachKeepsItsOwnOutcome)
{
    LocalDatabase db(file());
    // Many jobs sharing transactions, failures spread among them. Texts: empty, non-ASCII
    // and with an embedded NUL, all of which must come back as written.
    constexpr int jobs = 600;
    // Job 300 repeats the key of job 0. It is not one of the throwing jobs, as 300 % 97 is 9, so
    // the two kinds of failure do not overlap.
    constexpr int duplicate = 300;
    auto log = [](int i) {
        // Every third text is empty, l0 included. The others carry a NUL in the middle, and
        // everything after it would be lost if the length were taken from a C string.
        const QString text =
            i % 3 == 0 ? QString() : QStringLiteral("암호문 %1").arg(i) + QChar(0) + QStringLiteral("끝");
        return PendingLogsCompanion{
            .accountId = QStringLiteral("a"), .id = QStringLiteral("l%1").arg(i),
                                                  .occurredAt = StoredTime(Instant::fromMillis(1741064767000 + i)),
                                                  .ciphertext = text};
    };
    // True for seven jobs: 13, 110, 207, 304, 401, 498 and 595.
    auto throws = [](int i) { return i % 97 == 13; };
    // The first caller looks at the file from another process as soon as it resumes.
    auto upsertThenLook = [](LocalDatabase *db, PendingLogsCompanion record, QString path,
                             QStringList *seen) -> QCoro::Task<> {
        // The record and the path are passed by value, so they live in the coroutine's frame
        // across the suspension. The list behind `seen` belongs to the caller and must outlive the
        // task.
        auto writing = db->pendingLogs.upsert(std::move(record));
        co_await writing;
        *seen = test::sqliteCli(path, QStringLiteral("SELECT id FROM pending_logs WHERE id = 'l0';"));
    };
    // An insert yields a row id, but the vector holds tasks without a result; this wrapper drops
    // the id and lets a failure through.
    auto discardRowId = [](QCoro::Task<std::int64_t> inserting) -> QCoro::Task<> { co_await inserting; };

    QStringList seenByFirst;
    std::vector<QCoro::Task<>> tasks;
    // All 600 jobs are issued before any is awaited, which gives them the chance to gather in
    // shared transactions.
    for (int i = 0; i < jobs; ++i) {
        if (i == 0) {
            tasks.push_back(upsertThenLook(&db, log(0), file(), &seenByFirst));
        } else if (i == duplicate) {
            tasks.push_back(discardRowId(db.pendingLogs.insert(log(0))));
        } else if (throws(i)) {
            std::function<void(SqlSession &)> work = [log, i](SqlSession &s) {
                // The row is written before the throw, so this job's own change has to be undone
                // without touching those of its neighbours in the same transaction.
                s.insert<PendingLogs>(log(i));
                throw std::runtime_error(std::to_string(i));
            };
            tasks.push_back(db.transaction(std::move(work)));
        } else {
            tasks.push_back(db.pendingLogs.upsert(log(i)));
        }
    }

    std::vector<QString> expectedIds;
    for (int i = 0; i < jobs; ++i) {
        SCOPED_TRACE(i);
        if (i == duplicate) {
            EXPECT_THROW(test::await(std::move(tasks[i])), DatabaseError);
        } else if (throws(i)) {
            try {
                test::await(std::move(tasks[i]));
                ADD_FAILURE() << "no failure";
            } catch (const std::runtime_error &e) {
                // Each failing job throws its own number, so a failure handed to the wrong caller
                // is noticed.
                EXPECT_EQ(std::string(e.what()), std::to_string(i));
            }
        } else {
            EXPECT_NO_THROW(test::await(std::move(tasks[i])));
            expectedIds.push_back(QStringLiteral("l%1").arg(i));
        }
    }
    // The other process found the row as soon as the first caller resumed, so a task must not
    // finish before its commit.
    EXPECT_EQ(seenByFirst, QStringList{QStringLiteral("l0")});

    const auto rows = test::await(db.pendingLogs.select());
    // 600 jobs less one duplicate and seven that throw make 592 rows.
    ASSERT_EQ(rows.size(), expectedIds.size());
    for (const PendingLog &row : rows) {
        // The id is "l" followed by the job number: "l42" gives 42, from which the expected text
        // is built again.
        const int i = row.id.mid(1).toInt();
        EXPECT_FALSE(throws(i)) << i;
        EXPECT_EQ(row.ciphertext, log(i).ciphertext.value()) << i;
    }
    test::await(db.close());
    EXPECT_EQ(test::sqliteCli(file(), QStringLiteral("SELECT COUNT(*) FROM pending_logs;")),
                              QStringList{QString::number(expectedIds.size())});
}

TEST_F(LocalDatabaseTest, CloseCommitsQueuedWorkAndRefusesLaterStatements)
{
    LocalDatabase db(file());
    // Queued before close: still runs and is committed.
    auto insert = db.openTabs.insert(OpenTabsCompanion{.position = 0, .layout = QStringLiteral("{}")});
    // Requested while the insert may still be waiting, so close() has to let earlier jobs finish
    // first.
    auto closing = db.close();
    // The position is an INTEGER primary key and therefore SQLite's row id, so inserting position
    // 0 returns 0.
    EXPECT_EQ(test::await(std::move(insert)), 0);
    test::await(std::move(closing));
    EXPECT_TRUE(db.isClosed());
    EXPECT_THROW(test::await(db.openTabs.count()), DatabaseClosedError);
    // SQLite folds the WAL back into the database and deletes it when the last connection closes
    // cleanly, so a leftover file would mean one was still open.
    EXPECT_FALSE(QFileInfo::exists(file() + QStringLiteral("-wal")));
    EXPECT_EQ(test::sqliteCli(file(), QStringLiteral("PRAGMA integrity_check; SELECT layout FROM open_tabs;")),
                              (QStringList{QStringLiteral("ok"), QStringLiteral("{}")}));
}

} // namespace
} // namespace vt
