/*
 * Queues work-log uploads per account in the local database and hands them back oldest first.
 * Reading the queue removes nothing: an entry stays until its id is passed to removePending or the
 * whole account is cleared. Every statement stores or filters on the account id, which keeps the
 * accounts' rows apart in the shared tables.
 */
#include "data/local/sql_work_log_store.h"

#include "data/local/local_database.h"

#include <algorithm>

namespace vt {

QCoro::Task<std::vector<WorkLogUpload>> SqlWorkLogStore::pending(QString accountId)
{
    auto reading = m_db.pendingLogs.select(PendingLogs::accountId.eq(accountId),
                                           {PendingLogs::occurredAt.asc(), PendingLogs::id.asc()});
    const std::vector<PendingLog> rows = co_await reading;
    std::vector<WorkLogUpload> uploads;
    uploads.reserve(rows.size());
    // addPending stores only these three values, so the fourth member comes back as nullopt
    // whatever it held before.
    for (const PendingLog &row : rows)
        uploads.push_back(WorkLogUpload{row.id, row.occurredAt.instant(), row.ciphertext, std::nullopt});
    // The stored texts carry three fraction digits, or six when there are microseconds, so their
    // text order is not time order ("…00.123Z" sorts after "…00.123456Z"): order by the instant.
    std::stable_sort(uploads.begin(), uploads.end(),
                     [](const WorkLogUpload &a, const WorkLogUpload &b) { return a.occurredAt < b.occurredAt; });
    co_return uploads;
}

QCoro::Task<> SqlWorkLogStore::addPending(QString accountId, WorkLogUpload upload)
{
    PendingLogsCompanion record;
    record.accountId = accountId;
    record.id = upload.id;
    record.occurredAt = StoredTime::utc(upload.occurredAt);
    record.ciphertext = upload.ciphertext;
    return m_db.pendingLogs.upsert(std::move(record));
}

QCoro::Task<> SqlWorkLogStore::removePending(QString accountId, std::vector<QString> ids)
{
    // With no ids there is nothing to delete, so the database is not touched.
    if (ids.empty())
        co_return;
    auto deleting = m_db.pendingLogs.deleteWhere(PendingLogs::accountId.eq(accountId) && PendingLogs::id.isIn(ids));
    co_await deleting;
}

QCoro::Task<> SqlWorkLogStore::clear(QString accountId)
{
    // Both deletes share one transaction, so a failure in the second also undoes the first. The
    // account id is captured by value, so the work holds its own copy.
    std::function<void(SqlSession &)> work = [accountId](SqlSession &s) {
        s.deleteWhere<PendingLogs>(PendingLogs::accountId.eq(accountId));
        s.deleteWhere<LogsCache>(LogsCache::accountId.eq(accountId));
    };
    auto running = m_db.transaction(std::move(work));
    co_await running;
}

QCoro::Task<> SqlWorkLogStore::dropCache(QString accountId)
{
    auto deleting = m_db.logsCache.deleteWhere(LogsCache::accountId.eq(accountId));
    co_await deleting;
}

} // namespace vt
