/*
 * Reads pages of sealed work logs and uploads new ones, translating between the domain types and
 * the service's JSON. Both reading calls build their address with queryString, go through
 * VelmarApiClient::member and decode rows with readRow; they differ in that one returns flat rows
 * and the other groups them under lines. Uploading runs the other way, from uploadBody to a map of
 * ids and sequence numbers. No state is kept between calls, so paging rests on the caller handing
 * the cursor back.
 */
#include "data/remote/term_work_logs_client.h"

#include "data/remote/http_support.h"
#include "data/remote/velmar_api_client.h"
#include "data/remote/wire_reads.h"

namespace vt {

QString TermWorkLogsClient::queryString(const WorkLogQuery &query, const std::optional<QString> &cursor, int limit)
{
    QueryParams params = query.toParams();
    params.emplace_back(QStringLiteral("limit"), QString::number(limit));
    if (cursor)
        params.emplace_back(QStringLiteral("cursor"), *cursor);
    QStringList parts;
    for (const auto &[key, value] : params) {
        // Key and value are encoded before they are joined, so a separator inside a value stays
        // data: "a&b" travels as "a%26b".
        QByteArray part = http::encodeComponent(key);
        part += '=';
        part += http::encodeComponent(value);
        parts.append(QString::fromLatin1(part));
    }
    return parts.join(QLatin1Char('&'));
}

Json TermWorkLogsClient::uploadBody(const std::vector<WorkLogUpload> &uploads)
{
    Json logs = Json::array();
    for (const WorkLogUpload &u : uploads) {
        Json obj = Json::object();
        obj["id"] = toStd(u.id);
        obj["occurred_at"] = toStd(u.occurredAt.toIso());
        obj["ciphertext"] = toStd(u.ciphertext);
        if (u.meta) {
            // The metadata needs a named local because items() refers to the object it is called
            // on. Its entries are laid flat beside the fixed fields and written after them, so a
            // metadata key called "id", "occurred_at" or "ciphertext" would replace the value set
            // above.
            const Json meta = u.meta->toJson();
            for (const auto &entry : meta.items())
                obj[entry.key()] = entry.value();
        }
        logs.push_back(std::move(obj));
    }
    Json body = Json::object();
    body["logs"] = std::move(logs);
    return body;
}

WorkLogRow TermWorkLogsClient::readRow(const Json &row)
{
    json::requireObject(row, "log row");
    return WorkLogRow{json::requireString(row, "id"),        wire::requireNumber(row, "seq"),
                      wire::requireDate(row, "occurred_at"), json::requireString(row, "ciphertext"),
                      json::optString(row, "device_id"),     json::optString(row, "request_id")};
}

QCoro::Task<WorkLogEventsPage> TermWorkLogsClient::events(WorkLogQuery query, std::optional<QString> cursor, int limit)
{
    const QString path = QStringLiteral("/logs?") + queryString(query, cursor, limit);
    auto call = m_api.member("GET", path);
    const ApiResult result = co_await call;
    WorkLogEventsPage page;
    for (const Json &row : wire::listOrEmpty(result.body, "data"))
        page.rows.push_back(readRow(row));
    // Passing this cursor to the next call, with the same query, asks for the page that follows.
    page.nextCursor = json::optString(result.body, "next_cursor");
    co_return page;
}

QCoro::Task<WorkLogLinesPage> TermWorkLogsClient::lines(WorkLogQuery query, std::optional<QString> cursor, int limit)
{
    const QString path = QStringLiteral("/log-lines?") + queryString(query, cursor, limit);
    auto call = m_api.member("GET", path);
    const ApiResult result = co_await call;
    WorkLogLinesPage page;
    for (const Json &line : wire::listOrEmpty(result.body, "lines")) {
        json::requireObject(line, "log line");
        WorkLogLineRows rows{json::requireString(line, "key"), json::optString(line, "request_id"), {}};
        for (const Json &row : wire::listOrEmpty(line, "events"))
            rows.rows.push_back(readRow(row));
        page.lines.push_back(std::move(rows));
    }
    page.nextCursor = json::optString(result.body, "next_cursor");
    co_return page;
}

QCoro::Task<std::map<QString, std::optional<std::int64_t>>> TermWorkLogsClient::push(std::vector<WorkLogUpload> uploads)
{
    Json body = uploadBody(uploads);
    auto call = m_api.member("POST", QStringLiteral("/logs"), std::move(body));
    const ApiResult result = co_await call;
    std::map<QString, std::optional<std::int64_t>> seqs;
    for (const Json &entry : wire::listOrEmpty(result.body, "results")) {
        json::requireObject(entry, "log result");
        // Keyed by upload id: if an id comes twice, the later entry wins, and an upload that the
        // answer does not mention is missing from the map.
        seqs[json::requireString(entry, "id")] = wire::optNumber(entry, "seq");
    }
    co_return seqs;
}

} // namespace vt
