/*
 * Keeps recorded session output waiting in two tables, one for the chunks and one for the sessions
 * they belong to, and hands it out in a fixed order of session id, then chunk index. nextBatch
 * relies on that order twice: to resume after a given key and to match measured lengths with the
 * rows it then reads. Removing chunks and removing sessions are separate steps; only clear empties
 * both tables for an account in one transaction.
 */
#include "data/local/sql_output_store.h"

#include "data/local/local_database.h"
#include "domain/rules/output_batch.h"

namespace vt {

namespace {

// Keeps the row order, which callers rely on, and pairs each chunk with its session id because one
// result can span several sessions.
std::vector<SessionChunk> sessionChunks(const std::vector<PendingOutputChunk> &rows)
{
    std::vector<SessionChunk> out;
    out.reserve(rows.size());
    for (const PendingOutputChunk &row : rows)
        out.emplace_back(row.sessionId, OutputChunk{row.idx, row.ciphertext});
    return out;
}

} // namespace

QCoro::Task<std::vector<SessionChunk>> SqlOutputStore::chunks(QString accountId, std::optional<QString> sessionId)
{
    // The account condition is unconditional; without a sessionId the result covers all sessions
    // of that account.
    SqlFilter where = PendingOutputChunks::accountId.eq(accountId);
    if (sessionId)
        where = std::move(where) && PendingOutputChunks::sessionId.eq(*sessionId);
    auto reading = m_db.pendingOutputChunks.select(
        std::move(where), {PendingOutputChunks::sessionId.asc(), PendingOutputChunks::idx.asc()});
    const std::vector<PendingOutputChunk> rows = co_await reading;
    co_return sessionChunks(rows);
}

// Pages by key instead of by offset, so chunks removed between two calls do not shift the next
// page. The caller passes the key of the last chunk it took, or nothing to start from the
// beginning.
QCoro::Task<std::vector<SessionChunk>> SqlOutputStore::nextBatch(QString accountId, std::optional<ChunkKey> after)
{
    SqlFilter where = PendingOutputChunks::accountId.eq(accountId);
    // Strictly greater in (session, index) order: after ("b", 4) the rows ("b", 5) and ("c", 0)
    // match, while ("b", 4) and ("a", 9) do not. The inner brackets keep the account condition
    // applied to both alternatives.
    if (after) {
        where = std::move(where)
                && (PendingOutputChunks::sessionId.gt(after->first)
                    || (PendingOutputChunks::sessionId.eq(after->first) && PendingOutputChunks::idx.gt(after->second)));
    }
    // The lengths first, so that only the texts the batch takes are read; both in one unit of work.
    std::function<std::vector<PendingOutputChunk>(SqlSession &)> work = [where = std::move(where)](SqlSession &s) {
        // The filter goes in as text with its placeholders, and its values are bound from
        // where.params. The ORDER BY must stay the same as in the select below, since only the
        // number of rows is carried over. The limit caps how many lengths are looked at.
        const QString lengths = QStringLiteral("SELECT length(%1) FROM %2 WHERE %3 ORDER BY %4, %5 LIMIT %6")
                                    .arg(quoteName(PendingOutputChunks::ciphertext.name()),
                                         quoteName(PendingOutputChunks::tableName), where.sql,
                                         quoteName(PendingOutputChunks::sessionId.name()),
                                         quoteName(PendingOutputChunks::idx.name()),
                                         QString::number(OutputBatch::maxChunks));
        std::size_t taken = 0;
        std::int64_t bytes = 0;
        for (const std::vector<SqlValue> &row : s.query(lengths, where.params)) {
            const std::int64_t size = OutputBatch::estimate(qsizetype(SqlCodec<std::int64_t>::fromSql(row.at(0), "length")));
            // Asked before the row is counted, so the row that closes the batch is left for the
            // next one: if the third row closes it, taken stays 2.
            if (OutputBatch::closes(taken, bytes, size))
                break;
            ++taken;
            bytes += size;
        }
        // Reached with 0 when no row matches or when the first row already closes the batch; the
        // second statement is then skipped.
        if (taken == 0)
            return std::vector<PendingOutputChunk>{};
        // With the same filter, order and transaction, the first `taken` rows are the ones just
        // measured.
        return s.select<PendingOutputChunks>(where, {PendingOutputChunks::sessionId.asc(), PendingOutputChunks::idx.asc()},
                                             std::int64_t(taken));
    };
    auto reading = m_db.transaction(std::move(work));
    const std::vector<PendingOutputChunk> rows = co_await reading;
    co_return sessionChunks(rows);
}

QCoro::Task<int> SqlOutputStore::chunkCount(QString accountId)
{
    auto counting = m_db.pendingOutputChunks.count(PendingOutputChunks::accountId.eq(accountId));
    const std::int64_t n = co_await counting;
    co_return int(n);
}

QCoro::Task<std::vector<PendingOutputSession>> SqlOutputStore::sessions(QString accountId)
{
    auto reading = m_db.pendingOutputSessions.select(PendingOutputSessions::accountId.eq(accountId));
    const std::vector<PendingOutputSessionRow> rows = co_await reading;
    std::vector<PendingOutputSession> out;
    out.reserve(rows.size());
    for (const PendingOutputSessionRow &row : rows) {
        // Stays empty for a session without a stored end, which is how putSession writes one that
        // has not ended.
        std::optional<Instant> ended;
        if (row.endedAt)
            ended = row.endedAt->instant();
        out.push_back(PendingOutputSession{row.id, row.meta, row.startedAt.instant(), row.started, ended});
    }
    co_return out;
}

QCoro::Task<> SqlOutputStore::putSession(QString accountId, PendingOutputSession session)
{
    PendingOutputSessionsCompanion record;
    record.accountId = accountId;
    record.id = session.id;
    record.meta = session.meta;
    record.startedAt = StoredTime::utc(session.startedAt);
    record.started = session.started;
    // The explicit optional gives both branches of the conditional a common type; StoredTime and
    // nullopt alone have none.
    record.endedAt = session.endedAt ? std::optional<StoredTime>(StoredTime::utc(*session.endedAt)) : std::nullopt;
    auto writing = m_db.pendingOutputSessions.upsert(std::move(record));
    co_await writing;
}

// An upsert, so adding a chunk again under the same key replaces its text instead of failing.
// Whether the session has a row of its own is not checked here.
QCoro::Task<> SqlOutputStore::addChunk(QString accountId, QString sessionId, OutputChunk chunk)
{
    PendingOutputChunksCompanion record;
    record.accountId = accountId;
    record.sessionId = sessionId;
    record.idx = chunk.idx;
    record.ciphertext = chunk.ciphertext;
    auto writing = m_db.pendingOutputChunks.upsert(std::move(record));
    co_await writing;
}

// Needs all three parts of the key, as an index is only meaningful within its session. Removing a
// chunk that is already gone matches no row and is not an error.
QCoro::Task<> SqlOutputStore::removeChunk(QString accountId, QString sessionId, std::int64_t idx)
{
    auto deleting = m_db.pendingOutputChunks.deleteWhere(PendingOutputChunks::accountId.eq(accountId)
                                                         && PendingOutputChunks::sessionId.eq(sessionId)
                                                         && PendingOutputChunks::idx.eq(idx));
    co_await deleting;
}

// Deletes the session row only; its chunks stay in their table until removeChunk or clear takes
// them.
QCoro::Task<> SqlOutputStore::removeSession(QString accountId, QString id)
{
    auto deleting = m_db.pendingOutputSessions.deleteWhere(PendingOutputSessions::accountId.eq(accountId)
                                                           && PendingOutputSessions::id.eq(id));
    co_await deleting;
}

QCoro::Task<> SqlOutputStore::clear(QString accountId)
{
    // One transaction, so a failure cannot leave sessions whose chunks are gone.
    std::function<void(SqlSession &)> work = [accountId](SqlSession &s) {
        s.deleteWhere<PendingOutputChunks>(PendingOutputChunks::accountId.eq(accountId));
        s.deleteWhere<PendingOutputSessions>(PendingOutputSessions::accountId.eq(accountId));
    };
    auto running = m_db.transaction(std::move(work));
    co_await running;
}

} // namespace vt
