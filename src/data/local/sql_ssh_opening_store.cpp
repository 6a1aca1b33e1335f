/*
 * Maps SSH openings to and from database rows, with the app account id as part of every read,
 * write and delete. The account is not part of the returned value, so a caller has to know whose
 * openings it asked for.
 */
#include "data/local/sql_ssh_opening_store.h"

#include "data/local/local_database.h"

namespace vt {

QCoro::Task<std::vector<SshOpening>> SqlSshOpeningStore::all(QString accountId)
{
    auto reading =
        m_db.sshOpeningRecords.select(SshOpeningRecords::accountId.eq(accountId), {SshOpeningRecords::openedAt.asc()});
    const std::vector<SshOpeningRow> rows = co_await reading;
    std::vector<SshOpening> out;
    out.reserve(rows.size());
    // The stored date-times are reduced to plain instants, and the 64-bit port column is narrowed
    // to int, which put widened from int, so the number comes back unchanged.
    for (const SshOpeningRow &row : rows)
        out.push_back(SshOpening{row.ruleId, row.awsAccountId, row.region, row.instanceId, row.groupId, row.cidr,
                                 int(row.port), row.openedAt.instant(), row.closeAt.instant()});
    co_return out;
}

QCoro::Task<> SqlSshOpeningStore::put(QString accountId, SshOpening opening)
{
    SshOpeningRecordsCompanion row;
    row.accountId = accountId;
    row.ruleId = opening.ruleId;
    row.awsAccountId = opening.awsAccountId;
    row.region = opening.region;
    row.instanceId = opening.instanceId;
    row.groupId = opening.groupId;
    row.cidr = opening.cidr;
    row.port = std::int64_t(opening.port);
    // UTC text sorts in time order, which `all` relies on.
    row.openedAt = StoredTime::utc(opening.openedAt);
    row.closeAt = StoredTime::utc(opening.closeAt);
    auto writing = m_db.sshOpeningRecords.upsert(std::move(row));
    co_await writing;
}

QCoro::Task<> SqlSshOpeningStore::remove(QString accountId, QString ruleId)
{
    // Both conditions are needed: the account alone would delete every opening of that account,
    // and the rule id alone could reach another account's row.
    auto deleting = m_db.sshOpeningRecords.deleteWhere(SshOpeningRecords::accountId.eq(accountId)
                                                       && SshOpeningRecords::ruleId.eq(ruleId));
    co_await deleting;
}

} // namespace vt
