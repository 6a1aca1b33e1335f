#pragma once

#include "domain/ports/ssh_opening_store.h"

namespace vt {

class LocalDatabase;

// The SSH openings over the table "ssh_openings" (one row per app account and rule). Holds the
// database and nothing else; built once by start-up; UI thread.
class SqlSshOpeningStore final : public SshOpeningStore
{
public:
    explicit SqlSshOpeningStore(LocalDatabase &db)
        : m_db(db)
    {
    }

    QCoro::Task<std::vector<SshOpening>> all(QString accountId) override;
    QCoro::Task<> put(QString accountId, SshOpening opening) override;
    QCoro::Task<> remove(QString accountId, QString ruleId) override;

private:
    LocalDatabase &m_db;
};

} // namespace vt
