#pragma once

#include "domain/ports/tunnel_store.h"

namespace vt {

class LocalDatabase;

// The tunnel records over the table "tunnel_records" (one row per app account). Holds the database
// and nothing else; built once by start-up; UI thread.
class SqlTunnelStore final : public TunnelStore
{
public:
    explicit SqlTunnelStore(LocalDatabase &db)
        : m_db(db)
    {
    }

    QCoro::Task<std::optional<TunnelRecord>> read(QString accountId) override;
    QCoro::Task<> write(QString accountId, TunnelRecord record) override;
    QCoro::Task<> clear(QString accountId) override;

private:
    LocalDatabase &m_db;
};

} // namespace vt
