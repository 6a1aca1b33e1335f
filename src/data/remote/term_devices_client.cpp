/*
 * Lists and revokes the account's devices through the API client's authorised calls. list()
 * follows the service's cursor from page to page and turns each entry into a row with readRow(),
 * while revoke() sends a single request and ignores the answer's body.
 */
#include "data/remote/term_devices_client.h"

#include "data/remote/http_support.h"
#include "data/remote/velmar_api_client.h"
#include "data/remote/wire_reads.h"

namespace vt {

TermDeviceRow TermDevicesClient::readRow(const Json &row)
{
    json::requireObject(row, "device");
    TermDeviceRow device;
    device.id = json::requireString(row, "id");
    device.name = json::optString(row, "name");
    device.platform = json::optString(row, "platform").value_or(QString());
    device.lastSeenAt = wire::requireDate(row, "last_seen_at");
    (void)json::optString(row, "app_version"); // must be a text when present; not kept
    device.vaultOpenedAt = wire::optDate(row, "vault_opened_at");
    device.current = wire::isTrue(row, "current");
    return device;
}

QCoro::Task<std::vector<TermDeviceRow>> TermDevicesClient::list()
{
    std::vector<TermDeviceRow> rows;
    std::optional<QString> cursor;
    // Ends when an answer carries no "next" or after kMaxPages requests; in the second case the
    // rows gathered so far are returned with no sign that more exist. An exception from any page
    // or row ends the whole call, so no partial list comes back.
    for (int page = 0; page < kMaxPages; ++page) {
        QString path = QStringLiteral("/devices");
        if (cursor)
            path += QStringLiteral("?after=") + QString::fromLatin1(http::encodeComponent(*cursor));
        auto call = m_api.member("GET", path);
        const ApiResult result = co_await call;
        for (const Json &row : wire::listOrEmpty(result.body, "items"))
            rows.push_back(readRow(row));
        cursor = json::optString(result.body, "next");
        if (!cursor)
            break;
    }
    co_return rows;
}

QCoro::Task<> TermDevicesClient::revoke(QString id)
{
    const QString path = QStringLiteral("/devices/") + QString::fromLatin1(http::encodeComponent(id));
    auto call = m_api.member("DELETE", path);
    co_await call;
}

} // namespace vt
