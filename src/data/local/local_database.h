#pragma once

#include "data/local/database_tables.h"
#include "data/local/sql_session.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QTimer>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <coroutine>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <vector>

namespace vt {

class LocalDatabase;

namespace dbjob {

// One unit of work and its outcome. The database thread runs it and fills `error` (and the
// result); `finished` and `waiter` belong to the UI thread, which sets them when the outcome is
// handed over after the commit.
struct Job {
    virtual ~Job() = default;
    virtual void run(SqlSession &session) = 0;

    std::exception_ptr error;
    bool closes = false;
    // Exactly one SQL statement: it needs no savepoint, as SQLite undoes a failing statement by
    // itself and keeps the transaction.
    bool oneStatement = false;
    // The work changed rows (set by the database thread; kept only when the commit succeeds).
    bool changedRows = false;
    bool finished = false;
    std::coroutine_handle<> waiter;
};

template<typename R, typename F>
struct WorkJob final : Job {
    explicit WorkJob(F &&fn)
        : work(std::move(fn))
    {
    }
    void run(SqlSession &session) override
    {
        if constexpr (std::is_void_v<R>)
            work(session);
        else
            result.emplace(work(session));
    }

    F work;
    std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> result;
};

struct Awaiter {
    Job &job;
    bool await_ready() const noexcept { return job.finished; }
    void await_suspend(std::coroutine_handle<> h) noexcept { job.waiter = h; }
    void await_resume() const noexcept {}
};

// A task that fails with `error`: a refusal that reaches the caller when it awaits, like any other.
inline QCoro::Task<> failed(std::exception_ptr error)
{
    std::rethrow_exception(error);
    co_return;
}

} // namespace dbjob

// The statements of one table, awaited from the UI thread. Each call is one unit of work on the
// database thread; records are validated before any SQL runs.
template<typename Table>
class TableHandle
{
public:
    using Row = typename Table::Row;
    using Record = typename Table::Record;

    explicit TableHandle(LocalDatabase &db)
        : m_db(db)
    {
    }

    QCoro::Task<std::vector<Row>> select(SqlFilter where = {}, std::vector<SqlOrder> orderBy = {},
                                         std::optional<std::int64_t> limit = std::nullopt);
    QCoro::Task<std::optional<Row>> selectOne(SqlFilter where = {}, std::vector<SqlOrder> orderBy = {});
    QCoro::Task<std::int64_t> count(SqlFilter where = {});
    QCoro::Task<std::int64_t> insert(Record record) requires sqltable::hasRecord<Table>;
    QCoro::Task<> upsert(Record record) requires sqltable::hasRecord<Table>;
    QCoro::Task<> insertAll(std::vector<Record> records) requires sqltable::hasRecord<Table>;
    QCoro::Task<> upsertAll(std::vector<Record> records) requires sqltable::hasRecord<Table>;
    QCoro::Task<std::int64_t> update(Record record, SqlFilter where) requires sqltable::hasRecord<Table>;
    QCoro::Task<std::int64_t> deleteWhere(SqlFilter where = {});

private:
    LocalDatabase &m_db;
};

// The app's one SQLite database ("velmar_term.sqlite" in the support folder) with its twelve
// tables. The connection lives on a thread of its own: statements travel there as jobs, which it
// runs back to back inside one transaction (each job in a savepoint of its own, or a single
// statement that SQLite undoes alone when it fails, so a failing job undoes only itself) and
// commits when the queue runs dry, or under a steady stream once the transaction has been open
// 100 ms; a job's result reaches its awaiting coroutine only after that commit, so a completed
// save is on disk. Opening (folder, file,
// journal settings, a quick check of the file, schema creation or step-wise upgrade) happens on the
// first statement; a failed opening fails that statement and every later one with the same error
// (`DatabaseError::damagedFile` tells a damaged file from other failures). Built once by the
// composition root and shared by every SQL store; closed last by the shutdown.
class LocalDatabase : public QObject
{
    Q_OBJECT
public:
    static constexpr int schemaVersion = 7;

    // Starts the database thread; does not touch the file.
    explicit LocalDatabase(QString file, QObject *parent = nullptr);
    ~LocalDatabase() override;
    static std::unique_ptr<LocalDatabase> file(const QString &file) { return std::make_unique<LocalDatabase>(file); }

    const QString &path() const { return m_path; }

    // Why the file refuses work, while it does: set by any unit that fails for the disk, the file's
    // access or a damaged page, cleared by the next unit that changes rows and commits. A damaged
    // file stays refused until the next start checks it. `changed` announces every change.
    const std::optional<StoreRefusal> &refusal() const { return m_refusal; }
    // While refused, the file is tried again this often (a write of its header page, once its
    // disk has `probeRoom` bytes free).
    void setProbeInterval(std::chrono::milliseconds interval) { m_probe.setInterval(interval); }
    static constexpr std::uint64_t probeRoom = 1 << 20;

    // Runs `work` on the database thread as one unit: everything it does is kept, or, when it
    // throws, undone. The result (or the failure) arrives after the commit. `work` must not touch
    // UI-thread objects: give it copies of what it needs.
    template<typename R>
    QCoro::Task<R> transaction(std::function<R(SqlSession &)> work);

    // Opens the file now instead of on the first store statement (an empty unit of work). A failed
    // opening is thrown here and kept for every later statement, as always.
    QCoro::Task<> open();

    // Closes the connection once queued work has been committed. Later statements fail.
    QCoro::Task<> close();
    bool isClosed() const { return m_closed; }

    // Creation order; the schema of a new file.
    static std::vector<TableSchema> tables();

    // A damaged file is set aside rather than deleted: rows not yet uploaded live only there.
    // `keptPathFor` names the place beside `file`, stamped with `at` to the second
    // ("velmar_term.damaged-20261216-142301.sqlite"), that no file holds yet. `setAside` moves
    // the file and its "-wal" and "-shm" companions there, the companions first (a new file must
    // never meet the old write-ahead log), never over an existing file; a failed move undoes the
    // moves before it and throws DatabaseError. Call it while no connection holds the file.
    static QString keptPathFor(const QString &file, const QDateTime &at);
    static void setAside(const QString &file, const QString &kept);

    TableHandle<OpenTabs> openTabs{*this};
    TableHandle<ItemsCache> itemsCache{*this};
    TableHandle<PendingItems> pendingItems{*this};
    TableHandle<SyncStates> syncStates{*this};
    TableHandle<AiClients> aiClients{*this};
    TableHandle<PendingLogs> pendingLogs{*this};
    TableHandle<LogsCache> logsCache{*this};
    TableHandle<PendingOutputChunks> pendingOutputChunks{*this};
    TableHandle<PendingOutputSessions> pendingOutputSessions{*this};
    TableHandle<TunnelRecords> tunnelRecords{*this};
    TableHandle<Previews> previews{*this};
    TableHandle<SshOpeningRecords> sshOpeningRecords{*this};

Q_SIGNALS:
    // `refusal` changed.
    void changed();

private:
    class Worker;
    template<typename Table>
    friend class TableHandle;

    // `transaction` without the type erasure: the work lives in the job itself. `oneStatement`:
    // the work runs exactly one SQL statement.
    template<typename R, typename F>
    QCoro::Task<R> run(F work, bool oneStatement = false);

    // Queues a job; it is finished (on this thread, from the event loop) after its commit or its
    // failure.
    void enqueue(std::shared_ptr<dbjob::Job> job);

    // UI thread: a finished job's outcome, before its caller goes on.
    void noteOutcome(const dbjob::Job &job);
    void probe();

    QString m_path;
    std::unique_ptr<Worker> m_worker;
    bool m_closed = false;
    std::optional<StoreRefusal> m_refusal;
    QTimer m_probe;
};

template<typename R, typename F>
QCoro::Task<R> LocalDatabase::run(F work, bool oneStatement)
{
    auto job = std::make_shared<dbjob::WorkJob<R, F>>(std::move(work));
    job->oneStatement = oneStatement;
    enqueue(job);
    dbjob::Awaiter waiting{*job};
    co_await waiting;
    if (job->error)
        std::rethrow_exception(job->error);
    if constexpr (!std::is_void_v<R>) {
        R result = std::move(*job->result);
        co_return result;
    }
}

template<typename R>
QCoro::Task<R> LocalDatabase::transaction(std::function<R(SqlSession &)> work)
{
    return run<R>(std::move(work));
}

template<typename Table>
QCoro::Task<std::vector<typename Table::Row>> TableHandle<Table>::select(SqlFilter where, std::vector<SqlOrder> orderBy,
                                                                         std::optional<std::int64_t> limit)
{
    return m_db.template run<std::vector<Row>>([where = std::move(where), orderBy = std::move(orderBy), limit](
                                                   SqlSession &s) { return s.select<Table>(where, orderBy, limit); },
                                               true);
}

template<typename Table>
QCoro::Task<std::optional<typename Table::Row>> TableHandle<Table>::selectOne(SqlFilter where,
                                                                              std::vector<SqlOrder> orderBy)
{
    return m_db.template run<std::optional<Row>>([where = std::move(where), orderBy = std::move(orderBy)](
                                                     SqlSession &s) { return s.selectOne<Table>(where, orderBy); },
                                                 true);
}

template<typename Table>
QCoro::Task<std::int64_t> TableHandle<Table>::count(SqlFilter where)
{
    return m_db.template run<std::int64_t>([where = std::move(where)](SqlSession &s) { return s.count<Table>(where); },
                                           true);
}

template<typename Table>
QCoro::Task<std::int64_t> TableHandle<Table>::insert(Record record) requires sqltable::hasRecord<Table>
{
    // Refused here, before anything is queued; the throw reaches the caller through the task.
    sqltable::validateInsert<Table>(record);
    auto running = m_db.template run<std::int64_t>(
        [record = std::move(record)](SqlSession &s) { return s.insertValidated<Table>(record); }, true);
    std::int64_t rowId = co_await running;
    co_return rowId;
}

// Not a coroutine itself: the job's task is the caller's, one frame fewer per save.
template<typename Table>
QCoro::Task<> TableHandle<Table>::upsert(Record record) requires sqltable::hasRecord<Table>
{
    try {
        sqltable::validateInsert<Table>(record);
    } catch (...) {
        return dbjob::failed(std::current_exception());
    }
    return m_db.template run<void>([record = std::move(record)](SqlSession &s) { s.upsertValidated<Table>(record); },
                                   true);
}

template<typename Table>
QCoro::Task<> TableHandle<Table>::insertAll(std::vector<Record> records) requires sqltable::hasRecord<Table>
{
    for (const Record &r : records)
        sqltable::validateInsert<Table>(r);
    auto running = m_db.template run<void>([records = std::move(records)](SqlSession &s) {
        for (const Record &r : records)
            s.insertValidated<Table>(r);
    });
    co_await running;
}

template<typename Table>
QCoro::Task<> TableHandle<Table>::upsertAll(std::vector<Record> records) requires sqltable::hasRecord<Table>
{
    for (const Record &r : records)
        sqltable::validateInsert<Table>(r);
    auto running = m_db.template run<void>([records = std::move(records)](SqlSession &s) {
        for (const Record &r : records)
            s.upsertValidated<Table>(r);
    });
    co_await running;
}

template<typename Table>
QCoro::Task<std::int64_t> TableHandle<Table>::update(Record record, SqlFilter where) requires sqltable::hasRecord<Table>
{
    return m_db.template run<std::int64_t>([record = std::move(record), where = std::move(where)](
                                               SqlSession &s) { return s.update<Table>(record, where); },
                                           true);
}

template<typename Table>
QCoro::Task<std::int64_t> TableHandle<Table>::deleteWhere(SqlFilter where)
{
    return m_db.template run<std::int64_t>(
        [where = std::move(where)](SqlSession &s) { return s.deleteWhere<Table>(where); }, true);
}

} // namespace vt
