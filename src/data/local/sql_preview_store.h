#pragma once

#include "domain/ports/preview_store.h"

namespace vt {

class LocalDatabase;

// The previews over the table "previews", keyed by app account and preview id. Holds the database
// and nothing else; built once by start-up; UI thread.
class SqlPreviewStore final : public PreviewStore
{
public:
    explicit SqlPreviewStore(LocalDatabase &db)
        : m_db(db)
    {
    }

    QCoro::Task<std::vector<Preview>> all(QString accountId) override;
    QCoro::Task<> put(QString accountId, Preview preview) override;
    QCoro::Task<> remove(QString accountId, QString id) override;

private:
    LocalDatabase &m_db;
};

} // namespace vt
