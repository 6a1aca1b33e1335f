#include "data/local/local_database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QPromise>

#include <SQLiteCpp/SQLiteCpp.h>
#include <sqlite3.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace vt {

Q_LOGGING_CATEGORY(lcDatabase, "data.database")

namespace {

// Jobs run back to back in one transaction; past this many the transaction is committed anyway so
// a steady stream of work still reaches the disk and its callers.
constexpr int maxJobsPerTransaction = 256;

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

// The open connection with its cache of prepared statements. Database thread only.
class SqlConnection
{
public:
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

    void exec(const char *sql) { m_db.exec(sql); }

    void clearStatements() { m_statements.clear(); }

private:
    SQLite::Database m_db;
    std::unordered_map<std::string, std::unique_ptr<SQLite::Statement>> m_statements;
};

namespace {

void bindAll(SQLite::Statement &stmt, const std::vector<SqlValue> &params)
{
    int index = 1;
    for (const SqlValue &v : params) {
        std::visit(
            [&stmt, index](const auto &x) {
                using V = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<V, std::monostate>)
                    stmt.bind(index);
                else if constexpr (std::is_same_v<V, std::int64_t> || std::is_same_v<V, double>)
                    stmt.bind(index, x);
                else if constexpr (std::is_same_v<V, QString>)
                    stmt.bind(index, x.toStdString());
                else
                    stmt.bind(index, static_cast<const void *>(x.constData()), static_cast<int>(x.size()));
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

// Resets a cached statement however the step ended, so it holds no lock afterwards.
struct ResetOnExit {
    SQLite::Statement &stmt;
    ~ResetOnExit()
    {
        try {
            stmt.reset();
        } catch (...) {
        }
    }
};

} // namespace

std::vector<std::vector<SqlValue>> SqlSession::query(const QString &sql, const std::vector<SqlValue> &params)
{
    return translated([&] {
        SQLite::Statement &stmt = m_connection.prepare(sql.toStdString());
        ResetOnExit reset{stmt};
        bindAll(stmt, params);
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
    return translated([&] {
        SQLite::Statement &stmt = m_connection.prepare(sql.toStdString());
        ResetOnExit reset{stmt};
        bindAll(stmt, params);
        while (stmt.executeStep()) {
        }
        return std::int64_t(m_connection.db().getChanges());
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

    QFuture<void> push(std::function<void(SqlSession &)> body, std::shared_ptr<std::exception_ptr> error,
                       bool closes = false)
    {
        auto job = std::make_shared<Job>();
        job->body = std::move(body);
        job->error = std::move(error);
        job->closes = closes;
        job->promise.start();
        QFuture<void> future = job->promise.future();
        {
            std::lock_guard lock(m_mutex);
            if (m_stopping) {
                *job->error = std::make_exception_ptr(DatabaseClosedError());
                job->promise.finish();
                return future;
            }
            m_queue.push_back(job);
            if (closes)
                m_stopping = true;
        }
        m_wake.notify_one();
        return future;
    }

private:
    struct Job {
        std::function<void(SqlSession &)> body;
        std::shared_ptr<std::exception_ptr> error;
        bool closes = false;
        QPromise<void> promise;
    };
    using JobPtr = std::shared_ptr<Job>;

    void stop()
    {
        {
            std::lock_guard lock(m_mutex);
            if (!m_stopping) {
                m_stopping = true;
                auto job = std::make_shared<Job>();
                job->error = std::make_shared<std::exception_ptr>();
                job->closes = true;
                job->promise.start();
                m_queue.push_back(job);
            }
        }
        m_wake.notify_one();
    }

    JobPtr take(bool wait)
    {
        std::unique_lock lock(m_mutex);
        if (wait)
            m_wake.wait(lock, [this] { return !m_queue.empty(); });
        if (m_queue.empty())
            return nullptr;
        JobPtr job = m_queue.front();
        m_queue.pop_front();
        return job;
    }

    void loop()
    {
        std::vector<JobPtr> ran; // run in the open transaction, waiting for its commit
        for (;;) {
            JobPtr job = take(ran.empty());
            if (!job || job->closes || int(ran.size()) >= maxJobsPerTransaction) {
                commit(ran);
                if (!job)
                    continue;
            }
            if (job->closes) {
                closeConnection();
                job->promise.finish();
                failRemaining();
                return;
            }
            if (!ensureOpen()) {
                *job->error = m_openError;
                job->promise.finish();
                continue;
            }
            if (ran.empty() && !begin(job))
                continue;
            runInSavepoint(*job);
            ran.push_back(std::move(job));
        }
    }

    bool begin(const JobPtr &job)
    {
        try {
            m_connection->exec("BEGIN");
            return true;
        } catch (const SQLite::Exception &e) {
            *job->error = std::make_exception_ptr(fromSqlite(e));
            job->promise.finish();
            return false;
        }
    }

    void runInSavepoint(Job &job)
    {
        SqlSession session(*m_connection);
        try {
            m_connection->exec("SAVEPOINT job");
        } catch (const SQLite::Exception &e) {
            *job.error = std::make_exception_ptr(fromSqlite(e));
            return;
        }
        try {
            job.body(session);
            m_connection->exec("RELEASE job");
        } catch (...) {
            *job.error = std::current_exception();
            try {
                m_connection->exec("ROLLBACK TO job");
                m_connection->exec("RELEASE job");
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
            m_connection->exec("COMMIT");
        } catch (const SQLite::Exception &e) {
            const auto error = std::make_exception_ptr(fromSqlite(e));
            for (const JobPtr &j : ran)
                *j->error = error;
            try {
                m_connection->exec("ROLLBACK");
            } catch (...) {
                // SQLite may already have rolled back on its own.
            }
        }
        for (const JobPtr &j : ran)
            j->promise.finish();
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

    void failRemaining()
    {
        std::lock_guard lock(m_mutex);
        while (!m_queue.empty()) {
            JobPtr j = m_queue.front();
            m_queue.pop_front();
            *j->error = std::make_exception_ptr(DatabaseClosedError());
            j->promise.finish();
        }
    }

    const QString m_path;
    std::unique_ptr<SqlConnection> m_connection;
    std::exception_ptr m_openError;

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

QFuture<void> LocalDatabase::enqueue(std::function<void(SqlSession &)> body, std::shared_ptr<std::exception_ptr> error)
{
    if (m_closed) {
        *error = std::make_exception_ptr(DatabaseClosedError());
        QPromise<void> p;
        p.start();
        p.finish();
        return p.future();
    }
    return m_worker->push(std::move(body), std::move(error));
}

QCoro::Task<> LocalDatabase::open()
{
    std::function<void(SqlSession &)> nothing = [](SqlSession &) {};
    auto opening = transaction(std::move(nothing));
    co_await opening;
}

QCoro::Task<> LocalDatabase::close()
{
    if (m_closed)
        co_return;
    m_closed = true;
    auto error = std::make_shared<std::exception_ptr>();
    QFuture<void> done = m_worker->push({}, error, true);
    co_await done;
    if (*error)
        std::rethrow_exception(*error);
}

} // namespace vt
