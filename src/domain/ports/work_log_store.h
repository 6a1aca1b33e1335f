#pragma once

#include "domain/ports/work_logs_api.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <vector>

namespace vt {

// The work-log outbox: sealed events of each account kept until the service accepted them, and
// the older log cache, which is only ever emptied. Every operation touches only the given
// account's rows. Its one caller is the work-log book, on the UI thread, which orders the calls.
class WorkLogStore
{
public:
    virtual ~WorkLogStore() = default;
    // Oldest first, without metadata.
    virtual QCoro::Task<std::vector<WorkLogUpload>> pending(QString accountId) = 0;
    // Inserts the row, or rewrites time and sealed text of the row with the same id.
    virtual QCoro::Task<> addPending(QString accountId, WorkLogUpload upload) = 0;
    virtual QCoro::Task<> removePending(QString accountId, std::vector<QString> ids) = 0;
    // The outbox, then the log cache; all or nothing.
    virtual QCoro::Task<> clear(QString accountId) = 0;
    virtual QCoro::Task<> dropCache(QString accountId) = 0;
};

} // namespace vt
