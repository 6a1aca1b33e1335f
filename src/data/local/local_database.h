#pragma once

#include "data/local/database_tables.h"
#include "data/local/sql_session.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace vt {

class LocalDatabase;

// The statements of one table, awaited from the UI thread. Each call is one unit of work on the
// database thread; records are validated before any SQL runs.
template<typename Table>
class TableHandle
{
public:
    using Row = typename Table::Row;
    using Record = typename Table::Record;

    explicit TableHandle(LocalDatabase &db) : m_db(db) {}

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
// runs back to back inside one transaction (each job in a savepoint of its own, so a failing job
// undoes only itself) and commits when the queue runs dry; a job's result reaches its awaiting
// coroutine only after that commit, so a completed save is on disk. Opening (folder, file,
// journal settings, schema creation or step-wise upgrade) happens on the first statement; a failed
// opening fails that statement and every later one with the same error. Built once by the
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

private:
    class Worker;

    // Queues a job; the future finishes after the job's commit (or its failure).
    QFuture<void> enqueue(std::function<void(SqlSession &)> body, std::shared_ptr<std::exception_ptr> error);

    QString m_path;
    std::unique_ptr<Worker> m_worker;
    bool m_closed = false;
};

template<typename R>
QCoro::Task<R> LocalDatabase::transaction(std::function<R(SqlSession &)> work)
{
    auto error = std::make_shared<std::exception_ptr>();
    if constexpr (std::is_void_v<R>) {
        QFuture<void> done = enqueue(std::move(work), error);
        co_await done;
        if (*error)
            std::rethrow_exception(*error);
    } else {
        auto result = std::make_shared<std::optional<R>>();
        std::function<void(SqlSession &)> body = [work = std::move(work), result](SqlSession &s) {
            result->emplace(work(s));
        };
        QFuture<void> done = enqueue(std::move(body), error);
        co_await done;
        if (*error)
            std::rethrow_exception(*error);
        co_return std::move(**result);
    }
}

template<typename Table>
QCoro::Task<std::vector<typename Table::Row>> TableHandle<Table>::select(SqlFilter where, std::vector<SqlOrder> orderBy,
                                                                         std::optional<std::int64_t> limit)
{
    std::function<std::vector<Row>(SqlSession &)> work = [where, orderBy, limit](SqlSession &s) {
        return s.select<Table>(where, orderBy, limit);
    };
    auto running = m_db.transaction(std::move(work));
    std::vector<Row> rows = co_await running;
    co_return rows;
}

template<typename Table>
QCoro::Task<std::optional<typename Table::Row>> TableHandle<Table>::selectOne(SqlFilter where,
                                                                              std::vector<SqlOrder> orderBy)
{
    std::function<std::optional<Row>(SqlSession &)> work = [where, orderBy](SqlSession &s) {
        return s.selectOne<Table>(where, orderBy);
    };
    auto running = m_db.transaction(std::move(work));
    std::optional<Row> row = co_await running;
    co_return row;
}

template<typename Table>
QCoro::Task<std::int64_t> TableHandle<Table>::count(SqlFilter where)
{
    std::function<std::int64_t(SqlSession &)> work = [where](SqlSession &s) { return s.count<Table>(where); };
    auto running = m_db.transaction(std::move(work));
    std::int64_t n = co_await running;
    co_return n;
}

template<typename Table>
QCoro::Task<std::int64_t> TableHandle<Table>::insert(Record record) requires sqltable::hasRecord<Table>
{
    sqltable::validateInsert<Table>(record);
    std::function<std::int64_t(SqlSession &)> work = [record](SqlSession &s) { return s.insert<Table>(record); };
    auto running = m_db.transaction(std::move(work));
    std::int64_t rowId = co_await running;
    co_return rowId;
}

template<typename Table>
QCoro::Task<> TableHandle<Table>::upsert(Record record) requires sqltable::hasRecord<Table>
{
    sqltable::validateInsert<Table>(record);
    std::function<void(SqlSession &)> work = [record](SqlSession &s) { s.upsert<Table>(record); };
    auto running = m_db.transaction(std::move(work));
    co_await running;
}

template<typename Table>
QCoro::Task<> TableHandle<Table>::insertAll(std::vector<Record> records) requires sqltable::hasRecord<Table>
{
    for (const Record &r : records)
        sqltable::validateInsert<Table>(r);
    std::function<void(SqlSession &)> work = [records](SqlSession &s) { s.insertAll<Table>(records); };
    auto running = m_db.transaction(std::move(work));
    co_await running;
}

template<typename Table>
QCoro::Task<> TableHandle<Table>::upsertAll(std::vector<Record> records) requires sqltable::hasRecord<Table>
{
    for (const Record &r : records)
        sqltable::validateInsert<Table>(r);
    std::function<void(SqlSession &)> work = [records](SqlSession &s) { s.upsertAll<Table>(records); };
    auto running = m_db.transaction(std::move(work));
    co_await running;
}

template<typename Table>
QCoro::Task<std::int64_t> TableHandle<Table>::update(Record record, SqlFilter where) requires sqltable::hasRecord<Table>
{
    std::function<std::int64_t(SqlSession &)> work = [record, where](SqlSession &s) {
        return s.update<Table>(record, where);
    };
    auto running = m_db.transaction(std::move(work));
    std::int64_t n = co_await running;
    co_return n;
}

template<typename Table>
QCoro::Task<std::int64_t> TableHandle<Table>::deleteWhere(SqlFilter where)
{
    std::function<std::int64_t(SqlSession &)> work = [where](SqlSession &s) { return s.deleteWhere<Table>(where); };
    auto running = m_db.transaction(std::move(work));
    std::int64_t n = co_await running;
    co_return n;
}

} // namespace vt
