#pragma once

#include "domain/models/instant.h"
#include "domain/models/item_kind.h"
#include "domain/models/remote_item.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

namespace vt {

// One page of changes after a sequence number.
struct PullPage {
    std::vector<RemoteItem> items; // known kinds only, in the service's order
    std::int64_t lastSeq = 0;      // the answer's, else the number asked with
    bool hasMore = false;
};

// One sealed change sent to the service.
struct PushChange {
    QString id;
    ItemKind kind = ItemKind::host;
    std::int64_t baseRev = 0;
    QString ciphertext;
    bool deleted = false;
    bool lost = false;
    bool resolved = false;

    friend bool operator==(const PushChange &, const PushChange &) = default;
};

struct PushAccepted {
    QString id;
    std::int64_t rev = 0;
    std::int64_t seq = 0;
    friend bool operator==(const PushAccepted &, const PushAccepted &) = default;
};

// The service's current copy refused the change ("ITEM_REV_CONFLICT").
struct PushConflict {
    QString id;
    std::int64_t rev = 0;
    QString ciphertext;
    bool deleted = false;
    std::optional<QString> deviceId;
    friend bool operator==(const PushConflict &, const PushConflict &) = default;
};

// Any other refusal; the code is not kept.
struct PushInvalid {
    QString id;
    friend bool operator==(const PushInvalid &, const PushInvalid &) = default;
};

using PushResult = std::variant<PushAccepted, PushConflict, PushInvalid>;

// One stored revision of an item, for the history.
struct ItemRevision {
    std::int64_t rev = 0;
    QString ciphertext;
    bool deleted = false;
    bool lostConflict = false;
    std::optional<QString> deviceId;
    std::optional<Instant> createdAt;
    friend bool operator==(const ItemRevision &, const ItemRevision &) = default;
};

// Where the item sync's event stream connects.
struct SocketInfo {
    QString path;
    bool sealed = false;
    friend bool operator==(const SocketInfo &, const SocketInfo &) = default;
};

// The item endpoints of the account service as the item sync uses them. Failures are ApiFailure
// or ApiOffline; a malformed answer is a JsonReadError. UI thread.
class TermItemsApi
{
public:
    virtual ~TermItemsApi() = default;
    virtual QCoro::Task<PullPage> pull(std::int64_t after) = 0;
    virtual QCoro::Task<std::vector<PushResult>> push(std::vector<PushChange> changes) = 0;
    virtual QCoro::Task<std::vector<ItemRevision>> revisions(QString id) = 0;
    virtual SocketInfo socketInfo() const = 0;
};

} // namespace vt
