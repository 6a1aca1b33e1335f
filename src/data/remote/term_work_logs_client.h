#pragma once

#include "domain/ports/work_logs_api.h"

namespace vt {

class VelmarApiClient;

// The work-log endpoints of the account service ("/logs", "/log-lines"). Everything it carries is
// sealed already; it never opens a value. Built at start-up for the work-log book; UI thread.
class TermWorkLogsClient final : public WorkLogsApi
{
public:
    explicit TermWorkLogsClient(VelmarApiClient &api)
        : m_api(api)
    {
    }

    QCoro::Task<WorkLogEventsPage> events(WorkLogQuery query, std::optional<QString> cursor, int limit) override;
    QCoro::Task<WorkLogLinesPage> lines(WorkLogQuery query, std::optional<QString> cursor, int limit) override;
    QCoro::Task<std::map<QString, std::optional<std::int64_t>>> push(std::vector<WorkLogUpload> uploads) override;

    // The query's parameters, then "limit", then "cursor" when given; keys and values encoded as
    // URI components.
    static QString queryString(const WorkLogQuery &query, const std::optional<QString> &cursor, int limit);
    static Json uploadBody(const std::vector<WorkLogUpload> &uploads);
    static WorkLogRow readRow(const Json &row);

private:
    VelmarApiClient &m_api;
};

} // namespace vt
