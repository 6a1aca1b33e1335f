#include "data/local/local_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <QCoreApplication>
#include <QStringEncoder>

#include <array>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <tuple>
#include <unordered_map>

namespace vt {

Q_LOGGING_CATEGORY(lcDatabase, "data.database")

namespace {

// Jobs run back to back in one transaction, committed when the queue runs dry; a steady stream that
// never lets it run dry is committed once the transaction has been open this long, so its callers
// and the disk wait no longer than that. A bound by time rather than by job count: every commit of
// a bulk load rewrites the index pages it touched and fills the log towards another checkpoint.
constexpr std::chrono::milliseconds maxTransactionTime{100};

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

// Resets a cached statement however the step ended and drops its bindings (which may point into
// buffers of the caller), so it holds no lock and no stale pointer afterwards.
struct ResetOnExit {
    SQLite::Statement &stmt;
    ~ResetOnExit()
    {
        try {
            stmt.reset();
        } catch (...) {
        }
        try {
            stmt.clearBindings();
        } catch (...) {
        }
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
    enum class Control { Begin, Commit, Rollback, Savepoint, Release, RollbackToSavepoint };

    explicit SqlConnection(const QString &path)
        : m_db(QFile::encodeName(path).toStdString(), SQLite::OPEN_READWRITE | SQLite::OPEN_CREATE)
    {
    }

    SQLite::Database &db() { return m_db; }

    // A prepared statement for this text, reused across calls, reset and with no bindings.
    SQLite::Statement &prepare(const std::string &sql)
    {
        auto it = m_statements.find(sql);
        if (it == m_statements.end())
            it = m_statements.emplace(sql, std::make_unique<SQLite::Statement>(m_db, sql)).first;
        SQLite::Statement &stmt = *it->second;
        stmt.reset();
        stmt.clearBindings();
        return stmt;
    }

    // The cached statement of an insert shape; `sql` builds its text the first time.
    template<typename BuildSql>
    SQLite::Statement &prepareInsert(const InsertShapeView &shape, BuildSql &&sql)
    {
        auto it = m_inserts.find(shape);
        if (it == m_inserts.end()) {
            SQLite::Statement &stmt = prepare(sql());
            it = m_inserts.emplace(InsertShape{shape.table, shape.upsert, shape.columns}, &stmt).first;
        }
        SQLite::Statement &stmt = *it->second;
        stmt.reset();
        stmt.clearBindings();
        return stmt;
    }

    // Transaction control through prepared statements of its own (one per kind, prepared once).
    void run(Control what)
    {
        static const char *const texts[] = {"BEGIN",          "COMMIT",      "ROLLBACK",
                                            "SAVEPOINT job", "RELEASE job", "ROLLBACK TO job"};
        auto &slot = m_control[static_cast<std::size_t>(what)];
        if (!slot)
            slot = std::make_unique<SQLite::Statement>(m_db, texts[static_cast<std::size_t>(what)]);
        ResetOnExit reset{*slot};
        slot->exec();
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
    SQLite::Database m_db;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> m_statements;
    std::map<InsertShape, SQLite::Statement *, InsertShapeLess> m_inserts; // into m_statements
    std::array<std::unique_ptr<SQLite::Statement>, 6> m_control;
};

namespace {

// Binds every value. Texts are converted to UTF-8 once into `texts`, which must outlive the
// statement's step (SQLite reads them in place).
void bindAll(SQLite::Statement &stmt, const std::vector<SqlValue> &params, std::vector<std::string> &texts)
{
    texts.reserve(params.size()); // no reallocation: bound pointers stay valid
    int index = 1;
    for (const SqlValue &v : params) {
        std::visit(
            [&stmt, &texts, index](const auto &x) {
                using V = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<V, std::monostate>) {
                    stmt.bind(index);
                } else if constexpr (std::is_same_v<V, std::int64_t> || std::is_same_v<V, double>) {
                    stmt.bind(index, x);
                } else if constexpr (std::is_same_v<V, QString>) {
                    QStringEncoder toUtf8(QStringEncoder::Utf8);
                    std::string &text = texts.emplace_back();
                    text.resize(std::size_t(toUtf8.requiredSpace(x.size())));
                    char *end = toUtf8.appendToBuffer(text.data(), x);
                    text.resize(std::size_t(end - text.data()));
                    stmt.bindNoCopy(index, text);
                } else {
                    stmt.bind(index, static_cast<const void *>(x.constData()), static_cast<int>(x.size()));
                }
            },
            v);
        ++index;
    }
}

SqlValue columnValue(const SQLite::Column &c)
{
    switch (c.getType()) {
    case SQLITE_INTEGER:
        return std::int64_t(c.getInt64());
    case SQLITE_FLOAT:
        return c.getDouble();
    case SQLITE_TEXT:
        return QString::fromUtf8(c.getText(), c.getBytes());
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(c.getBlob()), c.getBytes());
    default:
        return SqlValue{};
    }
}

std::int64_t stepToEnd(SqlConnection &connection, SQLite::Statement &stmt, const std::vector<SqlValue> &params)
{
    std::vector<std::string> texts;
    ResetOnExit reset{stmt};
    bindAll(stmt, params, texts);
    while (stmt.executeStep()) {
    }
    return std::int64_t(connection.db().getChanges());
}

} // namespace

std::vector<std::vector<SqlValue>> SqlSession::query(const QString &sql, const std::vector<SqlValue> &params)
{
    return translated([&] {
        SQLite::Statement &stmt = m_connection.prepare(sql.toStdString());
        std::vector<std::string> texts;
        ResetOnExit reset{stmt};
        bindAll(stmt, params, texts);
        std::vector<std::vector<SqlValue>> rows;
        const int n = stmt.getColumnCount();
        while (stmt.executeStep()) {
            std::vector<SqlValue> row;
            row.reserve(static_cast<std::size_t>(n));
            for (int i = 0; i < n; ++i)
                row.push_back(columnValue(stmt.getColumn(i)));
            rows.push_back(std::move(row));
        }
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
        SQLite::Statement &stmt = m_connection.prepareInsert(
            shape, [&] { return insertSql(table, columns, conflictKey).toStdString(); });
        stepToEnd(m_connection, stmt, values);
    });
}

std::int64_t SqlSession::lastInsertRowId() const { return m_connection.db().getLastInsertRowid(); }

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
    QString sql = QStringLiteral("INSERT INTO ") + quoteName(table) + QStringLiteral(" (") + names.join(QStringLiteral(", "))
        + QStringLiteral(") VALUES (") + marks.join(QStringLiteral(", ")) + QLatin1Char(')');
    if (!conflictKey.empty()) {
        for (const char *k : conflictKey)
            key.append(quoteName(k));
        sql += QStringLiteral(" ON CONFLICT (") + key.join(QStringLiteral(", ")) + QStringLiteral(") DO UPDATE SET ")
            + sets.join(QStringLiteral(", "));
    }
    return sql;
}

std::vector<TableSchema> LocalDatabase::tables() { return schemasOf(static_cast<AllTables *>(nullptr)); }

// ---- The database thread.

class LocalDatabase::Worker
{
public:
    using JobPtr = std::shared_ptr<dbjob::Job>;
    using Clock = std::chrono::steady_clock;

    explicit Worker(QString path)
        : m_path(std::move(path))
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
    static void deliver(std::vector<JobPtr> jobs)
    {
        if (jobs.empty())
            return;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [jobs = std::move(jobs)] {
                for (const JobPtr &j : jobs) {
                    j->finished = true;
                    if (auto waiter = std::exchange(j->waiter, {}))
                        waiter.resume();
                }
            },
            Qt::QueuedConnection);
    }

    static void deliverOne(JobPtr job)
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
            runInSavepoint(*job);
            ran.push_back(std::move(job));
        }
    }

    bool begin(JobPtr &job)
    {
        try {
            m_connection->run(SqlConnection::Control::Begin);
            m_begun = Clock::now();
            return true;
        } catch (const SQLite::Exception &e) {
            job->error = std::make_exception_ptr(fromSqlite(e));
            deliverOne(std::move(job));
            return false;
        }
    }

    void runInSavepoint(dbjob::Job &job)
    {
        SqlSession session(*m_connection);
        try {
            m_connection->run(SqlConnection::Control::Savepoint);
        } catch (const SQLite::Exception &e) {
            job.error = std::make_exception_ptr(fromSqlite(e));
            return;
        }
        try {
            job.run(session);
            m_connection->run(SqlConnection::Control::Release);
        } catch (...) {
            job.error = std::current_exception();
            try {
                m_connection->run(SqlConnection::Control::RollbackToSavepoint);
                m_connection->run(SqlConnection::Control::Release);
            } catch (const SQLite::Exception &e) {
                qCWarning(lcDatabase).noquote() << QStringLiteral("데이터베이스 되돌리기 실패: ") + QString::fromUtf8(e.what());
            }
        }
    }

    // Commits the open transaction and only then lets the jobs' callers go on.
    void commit(std::vector<JobPtr> &ran)
    {
        if (ran.empty())
            return;
        try {
            m_connection->run(SqlConnection::Control::Commit);
        } catch (const SQLite::Exception &e) {
            const auto error = std::make_exception_ptr(fromSqlite(e));
            for (const JobPtr &j : ran)
                j->error = error;
            try {
                m_connection->run(SqlConnection::Control::Rollback);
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
            if (!QDir().mkpath(info.absolutePath()))
                throw DatabaseError(QStringLiteral("cannot create folder %1").arg(info.absolutePath()));
            auto connection = std::make_unique<SqlConnection>(m_path);
            translated([&] {
                connection->db().exec("PRAGMA journal_mode = WAL");
                connection->db().exec("PRAGMA synchronous = NORMAL");
                connection->db().setBusyTimeout(5000);
                migrate(*connection);
            });
            m_connection = std::move(connection);
            return true;
        } catch (...) {
            m_openError = std::current_exception();
            return false;
        }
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
    std::unique_ptr<SqlConnection> m_connection;
    std::exception_ptr m_openError;
    Clock::time_point m_begun; // of the open transaction

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<JobPtr> m_queue;
    bool m_stopping = false;

    std::thread m_thread; // last: starts once everything above exists
};

LocalDatabase::LocalDatabase(QString file, QObject *parent)
    : QObject(parent)
    , m_path(std::move(file))
    , m_worker(std::make_unique<Worker>(m_path))
{
}

LocalDatabase::~LocalDatabase() = default;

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
    auto job = std::make_shared<dbjob::WorkJob<void, void (*)(SqlSession &)>>([](SqlSession &) {});
    job->closes = true;
    m_worker->push(job);
    dbjob::Awaiter waiting{*job};
    co_await waiting;
    if (job->error)
        std::rethrow_exception(job->error);
}

} // namespace vt
