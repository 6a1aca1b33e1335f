#pragma once

#include "domain/models/instant.h"
#include "domain/models/work_log_query.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <map>
#include <optional>
#include <vector>

namespace vt {

// One sealed event to upload; the meta is filled just before the upload.
struct WorkLogUpload {
    QString id;
    Instant occurredAt;
    QString ciphertext;
    std::optional<WorkLogMeta> meta;
    friend bool operator==(const WorkLogUpload &, const WorkLogUpload &) = default;
};

// One sealed event as the service returns it.
struct WorkLogRow {
    QString id;
    std::int64_t seq = 0;
    Instant occurredAt;
    QString ciphertext;
    std::optional<QString> deviceId;
    std::optional<QString> requestId;
    friend bool operator==(const WorkLogRow &, const WorkLogRow &) = default;
};

struct WorkLogEventsPage {
    std::vector<WorkLogRow> rows;
    std::optional<QString> nextCursor; // none on the last page
};

// One line of the service's grouped view.
struct WorkLogLineRows {
    QString key;
    std::optional<QString> requestId;
    std::vector<WorkLogRow> rows;
    friend bool operator==(const WorkLogLineRows &, const WorkLogLineRows &) = default;
};

struct WorkLogLinesPage {
    std::vector<WorkLogLineRows> lines;
    std::optional<QString> nextCursor;
};

// The work-log endpoints as the work-log book uses them; the book decides paging, batches and
// retries. Failures are ApiFailure or ApiOffline; a malformed answer is a JsonReadError. UI thread.
class WorkLogsApi
{
public:
    virtual ~WorkLogsApi() = default;
    virtual QCoro::Task<WorkLogEventsPage> events(WorkLogQuery query, std::optional<QString> cursor, int limit) = 0;
    virtual QCoro::Task<WorkLogLinesPage> lines(WorkLogQuery query, std::optional<QString> cursor, int limit) = 0;
    // Log id to the service's sequence number (none where the service gave none).
    virtual QCoro::Task<std::map<QString, std::optional<std::int64_t>>> push(std::vector<WorkLogUpload> uploads) = 0;
};

} // namespace vt
