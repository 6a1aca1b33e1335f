// The local stores beside raw SQLite, over the same generated rows and the same schema (the tables
// are created from the database's own table list on both files), WAL and synchronous=NORMAL.
//
//   bulk_*:  10,000 rows per iteration on a fresh file.
//            ours: every call issued from the main thread at once, then awaited at the end; the
//                  database thread runs them as jobs in shared transactions (committed when the
//                  queue runs dry, or after 100 ms of a steady stream).
//            ref:  sqlite3_prepare_v2 / bind / step in one transaction on the main thread.
//            Cases: item upsert (SqlItemStore::putCached into "items_cache"), outbox append
//            (SqlItemStore::putPending into "pending_items"), work-log append
//            (SqlWorkLogStore::addPending into "pending_logs"). Counter: rows_per_s.
//   save_*:  1,000 single item upserts, one at a time.
//            ours: awaited from a coroutine on the main thread: hop to the database thread,
//                  commit, resume on the main thread.
//            ref:  BEGIN / upsert / COMMIT on a connection of the main thread.
//            Counters: p50_us, p99_us. LocalDatabase always runs synchronous=NORMAL (every job
//            runs inside a transaction, where SQLite refuses to change it), so FULL exists only as
//            a ref for what it would cost.
//
// Opening, closing and removing the files are outside the timed region; preparing statements is
// inside for both (ours prepares on a fresh connection too). Crossing threads: real time.
#include "data/local/local_database.h"
#include "data/local/sql_item_store.h"
#include "data/local/sql_work_log_store.h"
#include "domain/models/instant.h"
#include "domain/models/item_kind.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <qcoro/qcorotask.h>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <exception>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

constexpr int bulkRows = 10000;
constexpr int saves = 1000;

// ---- Running a task to its end from a plain function.

void await(QCoro::Task<> &&task)
{
    QEventLoop loop;
    bool finished = false;
    std::exception_ptr error;
    auto runner = [](QCoro::Task<> *t, std::exception_ptr *err, bool *done, QEventLoop *l) -> QCoro::Task<> {
        try {
            co_await *t;
        } catch (...) {
            *err = std::current_exception();
        }
        *done = true;
        l->quit();
    };
    QCoro::Task<> running = runner(&task, &error, &finished, &loop);
    if (!finished)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> awaitAll(std::vector<QCoro::Task<>> *tasks)
{
    for (QCoro::Task<> &t : *tasks)
        co_await t;
}

// ---- The generated rows, shared by ours and ref.

struct GenRow {
    QString id;
    QString ciphertext;
    QString deviceId;
    std::int64_t number = 0;
    vt::Instant at;
};

// Base64-looking sealed texts of varying length, fixed seed.
std::vector<GenRow> generateRows(int count, int minText, int maxText, std::uint32_t seed)
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    static const QString devices[] = {
        QStringLiteral("5b0f6c1e-8d2a-4c3b-9e4f-a1b2c3d4e5f6"),
                       QStringLiteral("6c1a7d2f-9e3b-4d4c-8f5a-b2c3d4e5f6a7"),
                                      QStringLiteral("7d2b8e3a-af4c-4e5d-9a6b-c3d4e5f6a7b8"),
                                                     QStringLiteral("8e3c9f4b-b05d-4f6e-8b7c-d4e5f6a7b8c9")};
    std::uint32_t x = seed;
    auto next = [&x] {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    // Version-4 shaped identifiers from the same generator: distinct for every row.
    // QString return type: QStringBuilder would otherwise return an expression over temporaries.
    auto uuid = [&next]() -> QString {
        const auto hex = [](std::uint32_t v, int width) -> QString {
            return QStringLiteral("%1").arg(v, width, 16, QLatin1Char('0'));
        };
        return hex(next(), 8) + QLatin1Char('-') + hex(next() & 0xFFFF, 4)
               + QStringLiteral("-4") + hex(next() & 0xFFF, 3) + QLatin1Char('-') + hex(0x8000 | (next() & 0x3FFF), 4)
                                + QLatin1Char('-') + hex(next() & 0xFFFF, 4) + hex(next(), 8);
    };
    std::vector<GenRow> rows;
    rows.reserve(std::size_t(count));
    for (int i = 0; i < count; ++i) {
        GenRow r;
        r.id = uuid();
        const int length = (minText + int(next() % std::uint32_t(maxText - minText + 1))) / 4 * 4;
        r.ciphertext.resize(length);
        for (int c = 0; c < length; ++c)
            r.ciphertext[c] = QLatin1Char(alphabet[next() % 64]);
        r.deviceId = devices[next() % 4];
        r.number = 1 + i;
        // Microseconds on odd rows so both timestamp forms occur.
        r.at = vt::Instant::fromMicros(1714550400000000LL + std::int64_t(i) * 1000 + (i % 2 ? 417 : 0));
        rows.push_back(std::move(r));
    }
    return rows;
}

const QString &accountId()
{
    static const QString id = QStringLiteral("0b7c6f3e-2a41-4f7e-9d7a-5c1e2f3a4b5c");
    return id;
}

// Item texts 200..1200 characters (a sealed host, key or secret); work-log texts 150..700.
const std::vector<GenRow> &itemRows()
{
    static const std::vector<GenRow> rows = generateRows(bulkRows, 200, 1200, 0x9E3779B9u);
    return rows;
}

const std::vector<GenRow> &logRows()
{
    static const std::vector<GenRow> rows = generateRows(bulkRows, 150, 700, 0x85EBCA6Bu);
    return rows;
}

vt::RemoteItem remoteItem(const GenRow &r)
{
    return vt::RemoteItem{r.id, vt::ItemKind::host, r.number, r.number, r.ciphertext, false, r.deviceId, r.at};
}

vt::PendingChange pendingChange(const GenRow &r)
{
    return vt::PendingChange{r.id, vt::ItemKind::host, r.number, r.ciphertext, false, r.at, std::nullopt};
}

vt::WorkLogUpload workLog(const GenRow &r)
{
    return vt::WorkLogUpload{r.id, r.at, r.ciphertext, std::nullopt};
}

// ---- Raw SQLite: the same statements a direct user of the library would write.

void check(int rc, sqlite3 *db, const char *what)
{
    if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
        throw std::runtime_error(std::string(what) + ": " + sqlite3_errmsg(db));
}

void exec(sqlite3 *db, const char *sql)
{
    check(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), db, sql);
}

sqlite3 *openRaw(const QString &path, const char *synchronous)
{
    sqlite3 *db = nullptr;
    const int rc =
        sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    check(rc, db, "open");
    exec(db, "PRAGMA journal_mode = WAL");
    exec(db, (std::string("PRAGMA synchronous = ") + synchronous).c_str());
    exec(db, "BEGIN");
    for (const vt::TableSchema &t : vt::LocalDatabase::tables())
        exec(db, vt::createTableSql(t).toStdString().c_str());
    exec(db, "COMMIT");
    return db;
}

sqlite3_stmt *prepare(sqlite3 *db, const char *sql)
{
    sqlite3_stmt *stmt = nullptr;
    check(sqlite3_prepare_v2(db, sql, -1, &stmt, nullptr), db, sql);
    return stmt;
}

void bindText(sqlite3_stmt *stmt, int index, const QByteArray &utf8)
{
    sqlite3_bind_text(stmt, index, utf8.constData(), int(utf8.size()), SQLITE_STATIC);
}

const char *const itemUpsertSql =
    "INSERT INTO \"items_cache\" (\"account_id\", \"id\", \"kind\", \"rev\", \"seq\", \"ciphertext\", \"deleted\", "
    "\"device_id\", \"updated_at\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (\"account_id\", \"id\") DO UPDATE "
    "SET \"account_id\" = excluded.\"account_id\", \"id\" = excluded.\"id\", \"kind\" = excluded.\"kind\", \"rev\" = "
    "excluded.\"rev\", \"seq\" = excluded.\"seq\", \"ciphertext\" = excluded.\"ciphertext\", \"deleted\" = "
    "excluded.\"deleted\", \"device_id\" = excluded.\"device_id\", \"updated_at\" = excluded.\"updated_at\"";

const char *const pendingUpsertSql =
    "INSERT INTO \"pending_items\" (\"account_id\", \"id\", \"kind\", \"base_rev\", \"ciphertext\", \"deleted\", "
    "\"created_at\", \"conflict\") VALUES (?, ?, ?, ?, ?, ?, ?, ?) ON CONFLICT (\"account_id\", \"id\") DO UPDATE SET "
    "\"account_id\" = excluded.\"account_id\", \"id\" = excluded.\"id\", \"kind\" = excluded.\"kind\", \"base_rev\" = "
    "excluded.\"base_rev\", \"ciphertext\" = excluded.\"ciphertext\", \"deleted\" = excluded.\"deleted\", "
    "\"created_at\" = excluded.\"created_at\", \"conflict\" = excluded.\"conflict\"";

const char *const logUpsertSql =
    "INSERT INTO \"pending_logs\" (\"account_id\", \"id\", \"occurred_at\", \"ciphertext\") VALUES (?, ?, ?, ?) ON "
    "CONFLICT (\"account_id\", \"id\") DO UPDATE SET \"account_id\" = excluded.\"account_id\", \"id\" = "
    "excluded.\"id\", \"occurred_at\" = excluded.\"occurred_at\", \"ciphertext\" = excluded.\"ciphertext\"";

void stepOnce(sqlite3 *db, sqlite3_stmt *stmt)
{
    const int rc = sqlite3_step(stmt);
    sqlite3_reset(stmt);
    if (rc != SQLITE_DONE)
        check(rc, db, "step");
}

void rawItemUpsert(sqlite3 *db, sqlite3_stmt *stmt, const QByteArray &account, const GenRow &r)
{
    const QByteArray id = r.id.toUtf8(), text = r.ciphertext.toUtf8(), device = r.deviceId.toUtf8(),
                     at = r.at.toIso().toUtf8();
    bindText(stmt, 1, account);
    bindText(stmt, 2, id);
    sqlite3_bind_text(stmt, 3, "host", 4, SQLITE_STATIC);
    sqlite3_bind_int64(stmt, 4, r.number);
    sqlite3_bind_int64(stmt, 5, r.number);
    bindText(stmt, 6, text);
    sqlite3_bind_int64(stmt, 7, 0);
    bindText(stmt, 8, device);
    bindText(stmt, 9, at);
    stepOnce(db, stmt);
}

void rawPendingUpsert(sqlite3 *db, sqlite3_stmt *stmt, const QByteArray &account, const GenRow &r)
{
    const QByteArray id = r.id.toUtf8(), text = r.ciphertext.toUtf8(), at = r.at.toIso().toUtf8();
    bindText(stmt, 1, account);
    bindText(stmt, 2, id);
    sqlite3_bind_text(stmt, 3, "host", 4, SQLITE_STATIC);
    sqlite3_bind_int64(stmt, 4, r.number);
    bindText(stmt, 5, text);
    sqlite3_bind_int64(stmt, 6, 0);
    bindText(stmt, 7, at);
    sqlite3_bind_null(stmt, 8);
    stepOnce(db, stmt);
}

void rawLogUpsert(sqlite3 *db, sqlite3_stmt *stmt, const QByteArray &account, const GenRow &r)
{
    const QByteArray id = r.id.toUtf8(), text = r.ciphertext.toUtf8(), at = r.at.toIso().toUtf8();
    bindText(stmt, 1, account);
    bindText(stmt, 2, id);
    bindText(stmt, 3, at);
    bindText(stmt, 4, text);
    stepOnce(db, stmt);
}

// ---- Bulk: 10,000 rows, fresh file per iteration.

enum class Bulk { item, outbox, log };

// Both variants must have stored every row; a short count means a measurement of nothing.
std::int64_t countRows(sqlite3 *db, Bulk which)
{
    const char *sql = which == Bulk::item     ? "SELECT COUNT(*) FROM \"items_cache\""
                      : which == Bulk::outbox ? "SELECT COUNT(*) FROM \"pending_items\""
                                              : "SELECT COUNT(*) FROM \"pending_logs\"";
    sqlite3_stmt *stmt = prepare(db, sql);
    check(sqlite3_step(stmt), db, "count");
    const std::int64_t n = sqlite3_column_int64(stmt, 0);
    sqlite3_finalize(stmt);
    return n;
}

std::int64_t countInFile(const QString &path, Bulk which)
{
    sqlite3 *db = nullptr;
    check(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr), db, "open");
    const std::int64_t n = countRows(db, which);
    sqlite3_close(db);
    return n;
}

void removeDatabase(const QString &path)
{
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(path + QLatin1String(suffix));
}

void setRowsCounter(benchmark::State &state)
{
    state.counters["rows_per_s"] =
        benchmark::Counter(double(state.iterations()) * bulkRows, benchmark::Counter::kIsRate);
}

void bulk_ours(benchmark::State &state, Bulk which)
{
    const std::vector<GenRow> &rows = which == Bulk::log ? logRows() : itemRows();
    QTemporaryDir dir;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = dir.filePath(QStringLiteral("ours-%1.sqlite").arg(round++));
        auto db = std::make_unique<vt::LocalDatabase>(path);
        await(db->open());
        vt::SqlItemStore items(*db);
        vt::SqlWorkLogStore logs(*db);
        std::vector<QCoro::Task<>> tasks;
        tasks.reserve(rows.size());
        state.ResumeTiming();

        for (const GenRow &r : rows) {
            switch (which) {
            case Bulk::item:
                tasks.push_back(items.putCached(accountId(), remoteItem(r)));
                break;
            case Bulk::outbox:
                tasks.push_back(items.putPending(accountId(), pendingChange(r)));
                break;
            case Bulk::log:
                tasks.push_back(logs.addPending(accountId(), workLog(r)));
                break;
            }
        }
        await(awaitAll(&tasks));

        state.PauseTiming();
        tasks.clear();
        await(db->close());
        db.reset();
        const std::int64_t stored = countInFile(path, which);
        removeDatabase(path);
        state.ResumeTiming();
        if (stored != bulkRows) {
            state.SkipWithError(("stored " + std::to_string(stored) + " rows").c_str());
            break;
        }
    }
    setRowsCounter(state);
}

void bulk_ref(benchmark::State &state, Bulk which)
{
    const std::vector<GenRow> &rows = which == Bulk::log ? logRows() : itemRows();
    const QByteArray account = accountId().toUtf8();
    QTemporaryDir dir;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const QString path = dir.filePath(QStringLiteral("ref-%1.sqlite").arg(round++));
        sqlite3 *db = openRaw(path, "NORMAL");
        state.ResumeTiming();

        exec(db, "BEGIN");
        sqlite3_stmt *stmt = prepare(db, which == Bulk::item     ? itemUpsertSql
                                         : which == Bulk::outbox ? pendingUpsertSql
                                                                 : logUpsertSql);
        for (const GenRow &r : rows) {
            switch (which) {
            case Bulk::item:
                rawItemUpsert(db, stmt, account, r);
                break;
            case Bulk::outbox:
                rawPendingUpsert(db, stmt, account, r);
                break;
            case Bulk::log:
                rawLogUpsert(db, stmt, account, r);
                break;
            }
        }
        exec(db, "COMMIT");
        sqlite3_finalize(stmt);

        state.PauseTiming();
        const std::int64_t stored = countRows(db, which);
        sqlite3_close(db);
        removeDatabase(path);
        state.ResumeTiming();
        if (stored != bulkRows) {
            state.SkipWithError(("stored " + std::to_string(stored) + " rows").c_str());
            break;
        }
    }
    setRowsCounter(state);
}

// ---- Single saves: latency of each of 1,000 item upserts.

void setLatencyCounters(benchmark::State &state, std::vector<double> micros)
{
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    auto at = [&micros](double q) {
        const auto rank = std::size_t(std::ceil(q * double(micros.size())));
        return micros[std::min(micros.size() - 1, rank == 0 ? 0 : rank - 1)];
    };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
}

double microsSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

// The benchmark loop itself runs inside a coroutine on the main thread, so each save is one plain
// co_await: no event loop is built or left per save.
QCoro::Task<> saveLoop(benchmark::State *state, vt::SqlItemStore *store, const std::vector<GenRow> *rows,
                       std::vector<double> *micros)
{
    std::size_t i = 0;
    for (auto _ : *state) {
        const GenRow &r = (*rows)[i++ % rows->size()];
        const auto start = std::chrono::steady_clock::now();
        auto saving = store->putCached(accountId(), remoteItem(r));
        co_await saving;
        micros->push_back(microsSince(start));
    }
}

void save_ours(benchmark::State &state)
{
    QTemporaryDir dir;
    vt::LocalDatabase db(dir.filePath(QStringLiteral("ours.sqlite")));
    await(db.open());
    vt::SqlItemStore store(db);
    std::vector<double> micros;
    micros.reserve(saves);
    await(saveLoop(&state, &store, &itemRows(), &micros));
    await(db.close());
    setLatencyCounters(state, std::move(micros));
}

void save_ref(benchmark::State &state, const char *synchronous)
{
    const std::vector<GenRow> &rows = itemRows();
    const QByteArray account = accountId().toUtf8();
    QTemporaryDir dir;
    sqlite3 *db = openRaw(dir.filePath(QStringLiteral("ref.sqlite")), synchronous);
    sqlite3_stmt *begin = prepare(db, "BEGIN");
    sqlite3_stmt *commit = prepare(db, "COMMIT");
    sqlite3_stmt *upsert = prepare(db, itemUpsertSql);
    std::vector<double> micros;
    micros.reserve(saves);
    std::size_t i = 0;
    for (auto _ : state) {
        const GenRow &r = rows[i++ % rows.size()];
        const auto start = std::chrono::steady_clock::now();
        stepOnce(db, begin);
        rawItemUpsert(db, upsert, account, r);
        stepOnce(db, commit);
        micros.push_back(microsSince(start));
    }
    sqlite3_finalize(begin);
    sqlite3_finalize(commit);
    sqlite3_finalize(upsert);
    sqlite3_close(db);
    setLatencyCounters(state, std::move(micros));
}

void bulkItem_ours(benchmark::State &s)
{
    bulk_ours(s, Bulk::item);
}
void bulkItem_ref(benchmark::State &s)
{
    bulk_ref(s, Bulk::item);
}
void bulkOutbox_ours(benchmark::State &s)
{
    bulk_ours(s, Bulk::outbox);
}
void bulkOutbox_ref(benchmark::State &s)
{
    bulk_ref(s, Bulk::outbox);
}
void bulkWorkLog_ours(benchmark::State &s)
{
    bulk_ours(s, Bulk::log);
}
void bulkWorkLog_ref(benchmark::State &s)
{
    bulk_ref(s, Bulk::log);
}
void saveNormal_ours(benchmark::State &s)
{
    save_ours(s);
}
void saveNormal_ref(benchmark::State &s)
{
    save_ref(s, "NORMAL");
}
void saveFull_ref(benchmark::State &s)
{
    save_ref(s, "FULL");
}

} // namespace

BENCHMARK(bulkItem_ours)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(bulkItem_ref)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(bulkOutbox_ours)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(bulkOutbox_ref)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(bulkWorkLog_ours)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(bulkWorkLog_ref)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(saveNormal_ours)->Iterations(saves)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(saveNormal_ref)->Iterations(saves)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(saveFull_ref)->Iterations(saves)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Google Benchmark reads its flags first; the stores need an application for their event loop.
int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QCoreApplication app(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
