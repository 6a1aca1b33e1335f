#include "data/local/local_database.h"

#include "data/local/atomic_file.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPointer>
#include <QStringEncoder>
#include <QStringList>

#include <SQLiteCpp/SQLiteCpp.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <sqlite3.h>
#include <thread>
#include <tuple>
#include <unordered_map>

namespace vt {

Q_LOGGING_CATEGORY(lcDatabase, "vt.data.database")

namespace {

// Jobs run back to back in one transaction, committed when the queue runs dry; a steady stream that
// never lets it run dry is committed once the transaction has been open this long, so its callers
// and the disk wait no longer than that. A bound by time rather than by job count: every commit of
// a bulk load rewrites the index pages it touched and fills the log towards another checkpoint.
constexpr std::chrono::milliseconds maxTransactionTime{100};

// The opening's check of the file's pages gives up after this long: start-up waits for it, and a
// large outbox must not hold the window back. Damage it did not reach still fails the statements
// that meet it; a file cut short is refused by SQLite before any page is read.
constexpr std::chrono::milliseconds quickCheckBudget{500};

DatabaseError fromSqlite(const SQLite::Exception &e)
{
    return DatabaseError(QString::fromUtf8(e.what()), e.getErrorCode(), e.getExtendedErrorCode());
}

template<typename F>
auto translated(F &&fn)
{
    try {
        return fn();
    } catch (const SQLite::Exception &e) {
        throw fromSqlite(e);
    }
}

template<typename Table>
void addSchema(std::vector<TableSchema> &out)
{
    out.push_back(sqltable::schema<Table>());
}

template<typename... Tables>
std::vector<TableSchema> schemasOf(std::tuple<Tables...> *)
{
    std::vector<TableSchema> out;
    (addSchema<Tables>(out), ...);
    return out;
}

} // namespace

namespace {

// Statements of the cache are SQLite's own handles: the texts of a statement are then bound from
// one buffer by pointer and length, which SQLiteCpp's statements do not offer. Failures are thrown
// as SQLiteCpp's exceptions, like those of the connection itself.
struct StatementFree {
    void operator()(sqlite3_stmt *stmt) const { sqlite3_finalize(stmt); }
};
using StatementPtr = std::unique_ptr<sqlite3_stmt, StatementFree>;

void checkSqlite(sqlite3 *db, int rc)
{
    if (rc != SQLITE_OK)
        throw SQLite::Exception(db, rc);
}

// Resets a cached statement however the step ended and drops its bindings (which may point into
// buffers of the caller), so it holds no lock and no stale pointer afterwards. Every use of a
// cached statement ends here, so the cache hands them out as they are.
struct ResetOnExit {
    sqlite3_stmt *stmt;
    ~ResetOnExit()
    {
        sqlite3_reset(stmt);
        sqlite3_clear_bindings(stmt);
    }
};

// The shape of an insert statement: the table, whether it updates on a key conflict, and the
// present columns. Names are pointers to constants of the table classes, so comparing the
// pointers is enough (equal pointers are equal names; unequal ones only cost a second lookup by
// text).
struct InsertShapeView {
    const char *table;
    bool upsert;
    const std::vector<const char *> &columns;
};

struct InsertShape {
    const char *table;
    bool upsert;
    std::vector<const char *> columns;
};

struct InsertShapeLess {
    using is_transparent = void;
    template<typename A, typename B>
    bool operator()(const A &a, const B &b) const
    {
        return std::tie(a.table, a.upsert, a.columns) < std::tie(b.table, b.upsert, b.columns);
    }
};

} // namespace

// The open connection with its cache of prepared statements. Database thread only.
class SqlConnection
{
public:
    enum class Control { begin, commit, rollback, savepoint, release, rollbackToSavepoint };

    explicit SqlConnection(const QString &path)
        : m_db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)
    {
    }
    // A connection that never writes: `query` ("mode=ro", "immutable=1") is added to the file's URI.
    SqlConnection(const QString &path, const char *query)
        : m_db(uriOf(path, query), SQLite::OPEN_READONLY | SQLite::OPEN_URI)
    {
    }

    SQLite::Database &db() { return m_db; }
    sqlite3 *handle() const { return m_db.getHandle(); }

    // A prepared statement for this text, reused across calls, reset and with no bindings.
    sqlite3_stmt *prepare(const std::string &sql)
    {
        auto it = m_statements.find(sql);
        if (it == m_statements.end())
            it = m_statements.emplace(sql, compile(sql.c_str())).first;
        return it->second.get();
    }

    // The cached statement of an insert shape; `sql` builds its text the first time.
    template<typename BuildSql>
    sqlite3_stmt *prepareInsert(const InsertShapeView &shape, BuildSql &&sql)
    {
        auto it = m_inserts.find(shape);
        if (it == m_inserts.end())
            it = m_inserts.emplace(InsertShape{shape.table, shape.upsert, shape.columns}, prepare(sql())).first;
        return it->second;
    }

    // Transaction control through prepared statements of its own (one per kind, prepared once).
    void run(Control what)
    {
        static const char *const texts[] = {"BEGIN",         "COMMIT",      "ROLLBACK",
                                            "SAVEPOINT job", "RELEASE job", "ROLLBACK TO job"};
        auto &slot = m_control[static_cast<std::size_t>(what)];
        if (!slot)
            slot = compile(texts[static_cast<std::size_t>(what)]);
        const int rc = sqlite3_step(slot.get());
        sqlite3_reset(slot.get()); // no bindings to drop
        if (rc != SQLITE_DONE)
            throw SQLite::Exception(handle(), rc);
    }

    void exec(const char *sql) { m_db.exec(sql); }

    void clearStatements()
    {
        m_inserts.clear();
        m_statements.clear();
        for (auto &slot : m_control)
            slot.reset();
    }

private:
    static std::string uriOf(const QString &path, const char *query)
    {
        const QByteArray name = QFile::encodeName(QFileInfo(path).absoluteFilePath()).toPercentEncoding("/");
        return "file:" + name.toStdString() + '?' + query;
    }

    StatementPtr compile(const char *sql)
    {
        sqlite3_stmt *stmt = nullptr;
        checkSqlite(handle(), sqlite3_prepare_v2(handle(), sql, -1, &stmt, nullptr));
        if (!stmt)
            throw SQLite::Exception("no statement in the text");
        return StatementPtr(stmt);
    }

    SQLite::Database m_db;
    std::unordered_map<std::string, StatementPtr> m_statements;
    std::map<InsertShape, sqlite3_stmt *, InsertShapeLess> m_inserts; // into m_statements
    std::array<StatementPtr, 6> m_control;
};

namespace {

// Binds every value. Texts are converted to UTF-8 once, all into one buffer held by `texts`,
// which must outlive the statement's step (SQLite reads them in place); blobs are read in place
// from `params`, which must outlive it too.
void bindAll(sqlite3 *db, sqlite3_stmt *stmt, const std::vector<SqlValue> &params, std::unique_ptr<char[]> &texts)
{
    QStringEncoder toUtf8(QStringEncoder::Utf8, QStringConverter::Flag::Stateless);
    qsizetype space = 0;
    for (const SqlValue &v : params) {
        if (const QString *text = std::get_if<QString>(&v))
            space += toUtf8.requiredSpace(text->size());
    }
    if (space > 0)
        texts = std::make_unique_for_overwrite<char[]>(std::size_t(space));
    char *next = texts.get();
    int index = 1;
    for (const SqlValue &v : params) {
        const int rc = std::visit(
            [stmt, index, &next, &toUtf8](const auto &x) {
                using V = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<V, std::monostate>) {
                    return sqlite3_bind_null(stmt, index);
                } else if constexpr (std::is_same_v<V, std::int64_t>) {
                    return sqlite3_bind_int64(stmt, index, x);
                } else if constexpr (std::is_same_v<V, double>) {
                    return sqlite3_bind_double(stmt, index, x);
                } else if constexpr (std::is_same_v<V, QString>) {
                    if (x.isEmpty()) // a null pointer would bind NULL
                        return sqlite3_bind_text(stmt, index, "", 0, SQLITE_STATIC);
                    char *start = next;
                    next = toUtf8.appendToBuffer(start, x);
                    return sqlite3_bind_text(stmt, index, start, int(next - start), SQLITE_STATIC);
                } else {
                    return sqlite3_bind_blob(stmt, index, x.constData(), int(x.size()), SQLITE_STATIC);
                }
            },
            v);
        checkSqlite(db, rc);
        ++index;
    }
}

SqlValue columnValue(sqlite3_stmt *stmt, int i)
{
    switch (sqlite3_column_type(stmt, i)) {
    case SQLITE_INTEGER:
        return std::int64_t(sqlite3_column_int64(stmt, i));
    case SQLITE_FLOAT:
        return sqlite3_column_double(stmt, i);
    case SQLITE_TEXT: {
        const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(stmt, i));
        return QString::fromUtf8(text, sqlite3_column_bytes(stmt, i));
    }
    case SQLITE_BLOB: {
        const auto *blob = static_cast<const char *>(sqlite3_column_blob(stmt, i));
        return QByteArray(blob, sqlite3_column_bytes(stmt, i));
    }
    default:
        return SqlValue{};
    }
}

// Steps until SQLite reports the end; every row is given to `onRow`.
template<typename OnRow>
void stepAll(sqlite3 *db, sqlite3_stmt *stmt, OnRow &&onRow)
{
    int rc;
    while ((rc = sqlite3_step(stmt)) == SQLITE_ROW)
        onRow();
    if (rc != SQLITE_DONE)
        throw SQLite::Exception(db, rc);
}

std::int64_t stepToEnd(SqlConnection &connection, sqlite3_stmt *stmt, const std::vector<SqlValue> &params)
{
    std::unique_ptr<char[]> texts;
    ResetOnExit reset{stmt};
    bindAll(connection.handle(), stmt, params, texts);
    stepAll(connection.handle(), stmt, [] {});
    return std::int64_t(sqlite3_changes(connection.handle()));
}

} // namespace

std::vector<std::vector<SqlValue>> SqlSession::query(const QString &sql, const std::vector<SqlValue> &params)
{
    return translated([&] {
        sqlite3_stmt *stmt = m_connection.prepare(sql.toStdString());
        std::unique_ptr<char[]> texts;
        ResetOnExit reset{stmt};
        bindAll(m_connection.handle(), stmt, params, texts);
        std::vector<std::vector<SqlValue>> rows;
        const int n = sqlite3_column_count(stmt);
        stepAll(m_connection.handle(), stmt, [&] {
            std::vector<SqlValue> row;
            row.reserve(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                row.push_back(columnValue(stmt, i));
            rows.push_back(std::move(row));
        });
        return rows;
    });
}

std::int64_t SqlSession::execute(const QString &sql, const std::vector<SqlValue> &params)
{
    return translated([&] { return stepToEnd(m_connection, m_connection.prepare(sql.toStdString()), params); });
}

void SqlSession::executeInsert(const char *table, const std::vector<const char *> &columns,
                               const std::vector<const char *> &conflictKey, std::vector<SqlValue> values)
{
    translated([&] {
        const InsertShapeView shape{table, !conflictKey.empty(), columns};
        sqlite3_stmt *stmt =
            m_connection.prepareInsert(shape, [&] { return insertSql(table, columns, conflictKey).toStdString(); });
        stepToEnd(m_connection, stmt, values);
    });
}

std::int64_t SqlSession::lastInsertRowId() const
{
    return m_connection.db().getLastInsertRowid();
}

QString SqlSession::orderSql(const std::vector<SqlOrder> &orderBy)
{
    if (orderBy.empty())
        return {};
    QStringList parts;
    for (const SqlOrder &o : orderBy)
        parts.append(quoteName(o.column) + (o.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC")));
    return QStringLiteral(" ORDER BY ") + parts.join(QStringLiteral(", "));
}

QString SqlSession::insertSql(const char *table, const std::vector<const char *> &columns,
                              const std::vector<const char *> &conflictKey)
{
    if (columns.empty())
        return QStringLiteral("INSERT INTO ") + quoteName(table) + QStringLiteral(" DEFAULT VALUES");
    QStringList names, marks, sets, key;
    for (const char *c : columns) {
        names.append(quoteName(c));
        marks.append(QStringLiteral("?"));
        sets.append(quoteName(c) + QStringLiteral(" = excluded.") + quoteName(c));
    }
    QString sql = QStringLiteral("INSERT INTO ") + quoteName(table)
                                 + QStringLiteral(" (")
                                                  + names.join(QStringLiteral(", "))
                                                               + QStringLiteral(") VALUES (")
                                                                                + marks.join(QStringLiteral(", "))
                                                                                             + QLatin1Char(')');
    if (!conflictKey.empty()) {
        for (const char *k : conflictKey)
            key.append(quoteName(k));
        sql += QStringLiteral(" ON CONFLICT (")
                              + key.join(QStringLiteral(", "))
                                         + QStringLiteral(") DO UPDATE SET ") + sets.join(QStringLiteral(", "));
    }
    return sql;
}

std::vector<TableSchema> LocalDatabase::tables()
{
    return schemasOf(static_cast<AllTables *>(nullptr));
}

// ---- The database thread.

class LocalDatabase::Worker
{
public:
    using JobPtr = std::shared_ptr<dbjob::Job>;
    using Clock = std::chrono::steady_clock;

    Worker(QString path, LocalDatabase *owner)
        : m_path(std::move(path))
        , m_owner(owner)
        , m_thread([this] { loop(); })
    {
    }

    ~Worker()
    {
        stop();
        if (m_thread.joinable())
            m_thread.join();
    }

    // UI thread.
    void push(JobPtr job)
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_stopping) {
                m_queue.push_back(std::move(job));
                if (m_queue.back()->closes)
                    m_stopping = true;
                m_wake.notify_one();
                return;
            }
        }
        job->error = std::make_exception_ptr(DatabaseClosedError());
        job->finished = true;
    }

private:
    // A job that does nothing: the closing marker.
    struct Marker final : dbjob::Job {
        void run(SqlSession &) override {}
    };

    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_stopping) {
                m_stopping = true;
                auto job = std::make_shared<Marker>();
                job->closes = true;
                m_queue.push_back(std::move(job));
            }
        }
        m_wake.notify_one();
    }

    // Moves everything queued into `out`; waits for work first when asked to.
    void takeAll(std::deque<JobPtr> &out, bool wait)
    {
        std::unique_lock lock(m_mutex);
        if (wait)
            m_wake.wait(lock, [this] { return !m_queue.empty(); });
        if (out.empty())
            out.swap(m_queue);
        else {
            std::move(m_queue.begin(), m_queue.end(), std::back_inserter(out));
            m_queue.clear();
        }
    }

    // Hands finished jobs to the UI thread in one event: each gets its outcome and its waiting
    // coroutine resumes there, in queue order.
    void deliver(std::vector<JobPtr> jobs)
    {
        if (jobs.empty())
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [jobs = std::move(jobs), owner = m_owner] {
                for (const JobPtr &j : jobs) {
                    if (owner)
                        owner->noteOutcome(*j);
                    j->finished = true;
                    if (auto waiter = std::exchange(j->waiter, {}))
                        waiter.resume();
                }
            },
            Qt::QueuedConnection);
    }

    void deliverOne(JobPtr job)
    {
        std::vector<JobPtr> one;
        one.push_back(std::move(job));
        deliver(std::move(one));
    }

    void loop()
    {
        std::deque<JobPtr> pending; // taken from the queue, not yet run
        std::vector<JobPtr> ran;    // run in the open transaction, waiting for its commit
        for (;;) {
            if (pending.empty())
                takeAll(pending, ran.empty());
            JobPtr job;
            if (!pending.empty()) {
                job = std::move(pending.front());
                pending.pop_front();
            }
            if (!job || job->closes || (!ran.empty() && Clock::now() - m_begun >= maxTransactionTime)) {
                commit(ran);
                if (!job)
                    continue;
            }
            if (job->closes) {
                closeConnection();
                failRemaining(std::move(job), pending);
                return;
            }
            if (!ensureOpen()) {
                job->error = m_openError;
                deliverOne(std::move(job));
                continue;
            }
            if (ran.empty() && !begin(job))
                continue;
            if (job->oneStatement)
                runAlone(*job);
            else
                runInSavepoint(*job);
            const bool undone = job->error && sqlite3_get_autocommit(m_connection->handle()) != 0;
            ran.push_back(std::move(job));
            if (undone)
                failUndone(ran);
        }
    }

    // SQLite ended the whole transaction on a failure (a full disk, an I/O error): the jobs that
    // ran in it before were undone as well and fail with the same cause, rather than with the
    // commit's "no transaction"; the next job begins a new transaction.
    void failUndone(std::vector<JobPtr> &ran)
    {
        const std::exception_ptr error = ran.back()->error;
        for (const JobPtr &j : ran) {
            if (!j->error)
                j->error = error;
        }
        deliver(std::move(ran));
        ran.clear();
    }

    bool begin(JobPtr &job)
    {
        try {
            m_connection->run(SqlConnection::Control::begin);
            m_begun = Clock::now();
            return true;
        } catch (const SQLite::Exception &e) {
            job->error = std::make_exception_ptr(fromSqlite(e));
            deliverOne(std::move(job));
            return false;
        }
    }

    void runAlone(dbjob::Job &job)
    {
        SqlSession session(*m_connection);
        const sqlite3_int64 before = sqlite3_total_changes64(m_connection->handle());
        try {
            job.run(session);
        } catch (...) {
            job.error = std::current_exception();
        }
        job.changedRows = job.changedRows || sqlite3_total_changes64(m_connection->handle()) != before;
    }

    void runInSavepoint(dbjob::Job &job)
    {
        SqlSession session(*m_connection);
        try {
            m_connection->run(SqlConnection::Control::savepoint);
        } catch (const SQLite::Exception &e) {
            job.error = std::make_exception_ptr(fromSqlite(e));
            return;
        }
        const sqlite3_int64 before = sqlite3_total_changes64(m_connection->handle());
        try {
            job.run(session);
            m_connection->run(SqlConnection::Control::release);
            job.changedRows = job.changedRows || sqlite3_total_changes64(m_connection->handle()) != before;
        } catch (...) {
            job.error = std::current_exception();
            if (sqlite3_get_autocommit(m_connection->handle()) != 0)
                return; // SQLite ended the transaction itself: nothing left to undo
            try {
                m_connection->run(SqlConnection::Control::rollbackToSavepoint);
                m_connection->run(SqlConnection::Control::release);
            } catch (const SQLite::Exception &e) {
                qCWarning(lcDatabase).noquote()
                    << QStringLiteral("데이터베이스 되돌리기 실패: ") + QString::fromUtf8(e.what());
            }
        }
    }

    // Commits the open transaction and only then lets the jobs' callers go on.
    void commit(std::vector<JobPtr> &ran)
    {
        if (ran.empty())
            return;
        try {
            m_connection->run(SqlConnection::Control::commit);
        } catch (const SQLite::Exception &e) {
            const auto error = std::make_exception_ptr(fromSqlite(e));
            for (const JobPtr &j : ran)
                j->error = error;
            try {
                m_connection->run(SqlConnection::Control::rollback);
            } catch (...) {
                // SQLite may already have rolled back on its own.
            }
        }
        deliver(std::move(ran));
        ran.clear();
    }

    bool ensureOpen()
    {
        if (m_connection)
            return true;
        if (m_openError)
            return false;
        try {
            const QFileInfo info(m_path);
            if (!makePrivateFolders(info.absolutePath())) {
                // Named as SQLite would name it, so that the cause reads the same either way.
                const int code = errno == ENOSPC || errno == EDQUOT ? SQLITE_FULL : SQLITE_CANTOPEN;
                throw DatabaseError(QStringLiteral("cannot create folder %1").arg(info.absolutePath()), code, code);
            }
            keepPrivate(m_path);
            std::unique_ptr<SqlConnection> connection;
            try {
                connection = std::make_unique<SqlConnection>(m_path);
                translated([&] {
                    connection->db().exec("PRAGMA journal_mode = WAL");
                    connection->db().exec("PRAGMA synchronous = NORMAL");
                    connection->db().setBusyTimeout(5000);
                    checkPages(*connection);
                    migrate(*connection);
                });
            } catch (const SQLite::Exception &e) {
                connection.reset();
                connection = openUnwritable(fromSqlite(e));
            } catch (const DatabaseError &e) {
                connection.reset();
                connection = openUnwritable(e);
            }
            m_connection = std::move(connection);
            return true;
        } catch (...) {
            m_openError = std::current_exception();
            return false;
        }
    }

    // The database file is made 0600 before SQLite opens it (SQLite gives its -wal and -shm files
    // the mode of the database file), and files left more open by an older version lose the
    // group and other bits. Failures are left to SQLite to report.
    static void keepPrivate(const QString &path)
    {
        const QByteArray name = QFile::encodeName(path);
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd >= 0) {
            ::fchmod(fd, 0600);
            ::close(fd);
            return;
        }
        const QByteArray files[] = {name, name + "-wal", name + "-shm"};
        for (const QByteArray &file : files) {
            struct stat st {};
            if (::stat(file.constData(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0)
                ::chmod(file.constData(), st.st_mode & 07700);
        }
    }

    // A current file this process cannot write (the switch to WAL, or reading beside it, needs a
    // write): opened read-only in the journal mode it has, so its rows can still be read and each
    // write fails on its own with SQLite's error. Anything else, or a file that needs an upgrade,
    // keeps the first failure.
    std::unique_ptr<SqlConnection> openUnwritable(const DatabaseError &failure)
    {
        const int code = failure.code() & 0xFF;
        if ((code != SQLITE_READONLY && code != SQLITE_CANTOPEN && code != SQLITE_PERM) || !QFileInfo::exists(m_path))
            throw failure;
        // Without a -wal file everything is in the database file itself, which then reads as it
        // stands even where SQLite cannot make the shared-memory file beside it.
        std::vector<const char *> ways{"mode=ro"};
        if (!QFileInfo::exists(m_path + QStringLiteral("-wal")))
            ways.push_back("immutable=1");
        for (const char *way : ways) {
            try {
                auto connection = std::make_unique<SqlConnection>(m_path, way);
                connection->db().setBusyTimeout(5000);
                if (connection->db().execAndGet("PRAGMA user_version;").getInt() != schemaVersion)
                    throw failure;
                qCWarning(lcDatabase).noquote()
                    << QStringLiteral("데이터베이스에 쓸 수 없어 읽기 전용으로 엶: ") + failure.message();
                return connection;
            } catch (const SQLite::Exception &) {
                // the next way, or the first failure
            }
        }
        throw failure;
    }

    // SQLite's quick check, within its time budget: a file whose pages do not hold together is
    // refused as damaged before the schema step writes to it. Running out of time passes.
    static void checkPages(SqlConnection &c)
    {
        struct Budget {
            sqlite3 *db;
            Clock::time_point until;
            explicit Budget(sqlite3 *db)
                : db(db)
                , until(Clock::now() + quickCheckBudget)
            {
                sqlite3_progress_handler(
                    db, 1000, [](void *self) { return Clock::now() >= static_cast<Budget *>(self)->until ? 1 : 0; },
                    this);
            }
            ~Budget() { sqlite3_progress_handler(db, 0, nullptr, nullptr); }
        };
        QStringList problems;
        try {
            Budget budget(c.handle());
            SQLite::Statement check(c.db(), "PRAGMA quick_check(3)");
            while (check.executeStep())
                problems.append(QString::fromStdString(check.getColumn(0).getString()));
        } catch (const SQLite::Exception &e) {
            if (e.getErrorCode() != SQLITE_INTERRUPT)
                throw;
            qCInfo(lcDatabase).noquote() << QStringLiteral("데이터베이스 점검을 시간 안에 다 하지 못해 건너뜀");
            return;
        }
        if (problems == QStringList{QStringLiteral("ok")})
            return;
        throw DatabaseError(QStringLiteral("database disk image is malformed: ") + problems.join(QStringLiteral("; ")),
                            SQLITE_CORRUPT, SQLITE_CORRUPT);
    }

    static void migrate(SqlConnection &c)
    {
        SQLite::Database &db = c.db();
        const int version = db.execAndGet("PRAGMA user_version;").getInt();
        if (version == schemaVersion)
            return;
        const std::vector<TableSchema> all = tables();
        SQLite::Transaction tx(db);
        if (version == 0) {
            for (const TableSchema &t : all)
                db.exec(createTableSql(t).toStdString());
        } else if (version < schemaVersion) {
            // One step per version; a step creates the tables that version introduced, in order.
            for (int step = 2; step <= schemaVersion; ++step) {
                if (version >= step)
                    continue;
                for (const TableSchema &t : all) {
                    if (t.sinceVersion == step)
                        db.exec(createTableSql(t).toStdString());
                }
            }
        }
        // A newer file's unknown tables stay as they are.
        db.exec("PRAGMA user_version = " + std::to_string(schemaVersion));
        tx.commit();
    }

    void closeConnection()
    {
        if (!m_connection)
            return;
        m_connection->clearStatements();
        m_connection.reset();
    }

    // The closing job finishes first, then everything still queued fails.
    void failRemaining(JobPtr closing, std::deque<JobPtr> &pending)
    {
        std::vector<JobPtr> done;
        done.push_back(std::move(closing));
        takeAll(pending, false);
        for (JobPtr &j : pending) {
            j->error = std::make_exception_ptr(DatabaseClosedError());
            done.push_back(std::move(j));
        }
        pending.clear();
        deliver(std::move(done));
    }

    const QString m_path;
    const QPointer<LocalDatabase> m_owner; // read on the UI thread only
    std::unique_ptr<SqlConnection> m_connection;
    std::exception_ptr m_openError;
    Clock::time_point m_begun; // of the open transaction

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<JobPtr> m_queue;
    bool m_stopping = false;

    std::thread m_thread; // last: starts once everything above exists
};

namespace {

// The names a database file lives under: the file, then the companions SQLite keeps beside it.
const char *const companionSuffixes[] = {"-wal", "-shm"};

bool moveNoReplace(const QString &from, const QString &to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // A file system without the flag: a second name, then the first one dropped.
    if (::link(source.constData(), target.constData()) != 0)
        return false;
    return ::unlink(source.constData()) == 0;
}

} // namespace

QString LocalDatabase::keptPathFor(const QString &file, const QDateTime &at)
{
    const QFileInfo info(file);
    const QString stem = info.dir().filePath(info.completeBaseName() + QStringLiteral(".damaged-")
                                             + at.toLocalTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    const QString suffix = info.suffix().isEmpty() ? QString() : QLatin1Char('.') + info.suffix();
    auto taken = [](const QString &path) {
        if (QFileInfo::exists(path))
            return true;
        for (const char *companion : companionSuffixes) {
            if (QFileInfo::exists(path + QLatin1String(companion)))
                return true;
        }
        return false;
    };
    QString kept = stem + suffix;
    for (int n = 2; taken(kept); ++n)
        kept = stem + QLatin1Char('-') + QString::number(n) + suffix;
    return kept;
}

void LocalDatabase::setAside(const QString &file, const QString &kept)
{
    std::vector<std::pair<QString, QString>> moves;
    for (const char *companion : companionSuffixes)
        moves.emplace_back(file + QLatin1String(companion), kept + QLatin1String(companion));
    moves.emplace_back(file, kept);
    std::vector<std::pair<QString, QString>> done;
    for (const auto &[from, to] : moves) {
        if (!QFileInfo::exists(from) && !QFileInfo(from).isSymLink())
            continue;
        if (moveNoReplace(from, to)) {
            done.emplace_back(from, to);
            continue;
        }
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        for (auto it = done.rbegin(); it != done.rend(); ++it) {
            if (!moveNoReplace(it->second, it->first))
                qCWarning(lcDatabase).noquote() << QStringLiteral("옮긴 파일을 되돌리지 못함: %1").arg(it->second);
        }
        throw DatabaseError(QStringLiteral("cannot move %1 to %2: %3").arg(from, to, reason));
    }
}

LocalDatabase::LocalDatabase(QString file, QObject *parent)
    : QObject(parent)
    , m_path(std::move(file))
    , m_worker(std::make_unique<Worker>(m_path, this))
{
    m_probe.setSingleShot(true);
    m_probe.setInterval(std::chrono::seconds(5));
    connect(&m_probe, &QTimer::timeout, this, &LocalDatabase::probe);
}

LocalDatabase::~LocalDatabase() = default;

namespace {

// Whether the file takes writes again: room on its disk first (a write alone could land in the
// room the write-ahead log already has), then a write of its header page.
struct ProbeJob final : dbjob::Job {
    explicit ProbeJob(QString folder)
        : folder(std::move(folder))
    {
    }
    void run(SqlSession &session) override
    {
        struct statvfs disk {};
        if (::statvfs(QFile::encodeName(folder).constData(), &disk) == 0
            && std::uint64_t(disk.f_bavail) * disk.f_frsize < LocalDatabase::probeRoom)
            throw DatabaseError(QStringLiteral("less than 1 MiB free on the data folder's disk"), SQLITE_FULL,
                                SQLITE_FULL);
        const auto version = session.query(QStringLiteral("PRAGMA user_version"));
        session.execute(QStringLiteral("PRAGMA user_version = %1")
                            .arg(SqlCodec<std::int64_t>::fromSql(version.at(0).at(0), "user_version")));
        changedRows = true;
    }
    QString folder;
};

} // namespace

void LocalDatabase::probe()
{
    if (m_closed || !m_refusal || *m_refusal == StoreRefusal::damaged)
        return;
    enqueue(std::make_shared<ProbeJob>(QFileInfo(m_path).absolutePath()));
}

void LocalDatabase::noteOutcome(const dbjob::Job &job)
{
    std::optional<StoreRefusal> refusal;
    if (job.error) {
        QString why;
        try {
            std::rethrow_exception(job.error);
        } catch (const DatabaseError &e) {
            // A busy lock or a constraint is the caller's or a moment's, not the file's.
            if (e.refusal() != StoreRefusal::other || (e.code() & 0xFF) == SQLITE_IOERR)
                refusal = e.refusal();
            why = e.message();
        } catch (...) {
        }
        if (!refusal || m_refusal == StoreRefusal::damaged)
            return;
        if (refusal != m_refusal)
            qCWarning(lcDatabase).noquote() << QStringLiteral("데이터베이스가 저장을 거부함: ") + why;
        // Nothing else may write for a long while: the file is tried again by itself.
        if (*refusal != StoreRefusal::damaged && !m_probe.isActive() && !m_closed)
            m_probe.start();
        if (refusal == m_refusal)
            return;
        m_refusal = refusal;
    } else {
        if (!job.changedRows || !m_refusal || *m_refusal == StoreRefusal::damaged)
            return;
        qCInfo(lcDatabase) << "the database stores again";
        m_refusal.reset();
        m_probe.stop();
    }
    Q_EMIT changed();
}

void LocalDatabase::enqueue(std::shared_ptr<dbjob::Job> job)
{
    if (m_closed) {
        job->error = std::make_exception_ptr(DatabaseClosedError());
        job->finished = true;
        return;
    }
    m_worker->push(std::move(job));
}

QCoro::Task<> LocalDatabase::open()
{
    return run<void>([](SqlSession &) {});
}

QCoro::Task<> LocalDatabase::close()
{
    if (m_closed)
        co_return;
    m_closed = true;
    m_probe.stop();
    auto job = std::make_shared<dbjob::WorkJob<void, void (*)(SqlSession &)>>([](SqlSession &) {});
    job->closes = true;
    m_worker->push(job);
    dbjob::Awaiter waiting{*job};
    co_await waiting;
    if (job->error)
        std::rethrow_exception(job->error);
}

} // namespace vt
