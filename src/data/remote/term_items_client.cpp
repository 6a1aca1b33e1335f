/*
 * Translates between the item sync types and the JSON of the item endpoints. Each request method
 * makes one authorised call and hands the answer to a static reader, which needs no client or
 * network. Ciphertext passes through both ways untouched, and failures reach the caller as
 * exceptions. Paging is left to the caller: pull() fetches one page and reports the position to
 * ask from next.
 */
#include "data/remote/term_items_client.h"

#include "data/remote/http_support.h"
#include "data/remote/velmar_api_client.h"
#include "data/remote/wire_reads.h"

namespace vt {

Json TermItemsClient::changesBody(const std::vector<PushChange> &changes)
{
    Json list = Json::array();
    for (const PushChange &c : changes) {
        Json obj = Json::object();
        obj["id"] = toStd(c.id);
        obj["kind"] = toStd(wireName(c.kind));
        obj["base_rev"] = c.baseRev;
        obj["ciphertext"] = toStd(c.ciphertext);
        // The three flags are sent only when true, so an ordinary edit carries just id, kind,
        // base_rev and ciphertext. A deletion still sends its ciphertext.
        if (c.deleted)
            obj["deleted"] = true;
        if (c.lost)
            obj["lost"] = true;
        if (c.resolved)
            obj["resolved"] = true;
        list.push_back(std::move(obj));
    }
    Json body = Json::object();
    body["changes"] = std::move(list);
    return body;
}

PullPage TermItemsClient::readPull(const Json &body, std::int64_t after)
{
    PullPage page;
    for (const Json &entry : wire::listOrEmpty(body, "items")) {
        json::requireObject(entry, "item");
        const QString id = json::requireString(entry, "id");
        // A missing kind, or one that is not a text, is treated like an unknown name: the item is
        // skipped and the page is still read.
        const auto kindValue = entry.find("kind");
        const std::optional<ItemKind> kind = kindValue != entry.end() && kindValue->is_string()
                                                 ? itemKindFromWire(toQString(kindValue->get<std::string>()))
                                                 : std::nullopt;
        RemoteItem item;
        item.id = id;
        // The remaining fields are read before the kind is judged, so a malformed item fails the
        // whole page even if its kind would have been skipped.
        item.rev = wire::requireNumber(entry, "rev");
        item.seq = wire::requireNumber(entry, "seq");
        item.ciphertext = json::requireString(entry, "ciphertext");
        item.deleted = wire::isTrue(entry, "deleted");
        item.deviceId = json::optString(entry, "device_id");
        item.updatedAt = wire::lenientDate(entry, "updated_at");
        if (!kind)
            continue; // a kind of a newer version: skipped, the position still moves on
        item.kind = *kind;
        page.items.push_back(std::move(item));
    }
    // With after = 40 and no "last_seq" the position stays at 40. With "last_seq" 57 it moves to
    // 57 even if every item on the page was skipped, so those items are not fetched again.
    page.lastSeq = wire::optNumber(body, "last_seq").value_or(after);
    page.hasMore = wire::isTrue(body, "has_more");
    return page;
}

// Sorts each entry into one of three outcomes: accepted when "ok" is true, a conflict for the one
// known code, and invalid for everything else, including an entry with no code. The results keep
// the order of the answer and are not matched against the changes sent; the id in each one ties it
// to its change.
std::vector<PushResult> TermItemsClient::readPush(const Json &body)
{
    std::vector<PushResult> results;
    for (const Json &entry : wire::listOrEmpty(body, "results")) {
        json::requireObject(entry, "result");
        if (wire::isTrue(entry, "ok")) {
            results.emplace_back(PushAccepted{json::requireString(entry, "id"), wire::requireNumber(entry, "rev"),
                                              wire::requireNumber(entry, "seq")});
            continue;
        }
        const auto code = entry.find("code");
        if (code != entry.end() && code->is_string() && code->get<std::string>() == "ITEM_REV_CONFLICT") {
            // A conflict brings the service's own revision and ciphertext along, so the caller can
            // resolve it without another pull.
            results.emplace_back(PushConflict{json::requireString(entry, "id"), wire::requireNumber(entry, "rev"),
                                              json::requireString(entry, "ciphertext"), wire::isTrue(entry, "deleted"),
                                              json::optString(entry, "device_id")});
            continue;
        }
        results.emplace_back(PushInvalid{json::requireString(entry, "id")});
    }
    return results;
}

std::vector<ItemRevision> TermItemsClient::readRevisions(const Json &body)
{
    std::vector<ItemRevision> revisions;
    for (const Json &entry : wire::listOrEmpty(body, "data")) {
        json::requireObject(entry, "revision");
        // The values are positional: "deleted" and "lost_conflict" are neighbours of the same
        // type, so swapping them would still compile.
        revisions.push_back(ItemRevision{wire::requireNumber(entry, "rev"), json::requireString(entry, "ciphertext"),
                                         wire::isTrue(entry, "deleted"), wire::isTrue(entry, "lost_conflict"),
                                         json::optString(entry, "device_id"), wire::lenientDate(entry, "created_at")});
    }
    return revisions;
}

QCoro::Task<PullPage> TermItemsClient::pull(std::int64_t after)
{
    auto call = m_api.member("GET", QStringLiteral("/items?after=") + QString::number(after));
    const ApiResult result = co_await call;
    // The requested position is passed on as the fallback for an answer that does not name its
    // own.
    PullPage page = readPull(result.body, after);
    co_return page;
}

QCoro::Task<std::vector<PushResult>> TermItemsClient::push(std::vector<PushChange> changes)
{
    // The body is built in full before the request starts, so nothing in it refers back to the
    // changes.
    Json body = changesBody(changes);
    auto call = m_api.member("POST", QStringLiteral("/items/changes"), std::move(body));
    const ApiResult result = co_await call;
    std::vector<PushResult> results = readPush(result.body);
    co_return results;
}

QCoro::Task<std::vector<ItemRevision>> TermItemsClient::revisions(QString id)
{
    // The id is encoded so that a character such as a slash cannot split it into further path
    // segments.
    const QString path =
        QStringLiteral("/items/") + QString::fromLatin1(http::encodeComponent(id)) + QStringLiteral("/revisions");
    auto call = m_api.member("GET", path);
    const ApiResult result = co_await call;
    std::vector<ItemRevision> revisions = readRevisions(result.body);
    co_return revisions;
}

} // namespace vt
