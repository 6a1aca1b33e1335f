#pragma once
// This machine's named tunnel: its state as the screens show it, why it failed, and the record
// kept in the local database.

#include "domain/models/instant.h"

#include <QString>

namespace vt {

// In this order: the status line relies on it.
enum class TunnelState { idle, preparing, starting, connected, reconnecting, failed };

enum class TunnelProblem {
    notConnected, // no Cloudflare link or no signed-in account
    noBinary,     // no connector program, or starting it failed
    unauthorized,
    forbidden,
    offline,
    other,
};

struct TunnelRecord {
    QString cfAccountId; // the Cloudflare account that holds the tunnel
    QString tunnelId;
    QString tunnelName;
    Instant createdAt;
    friend bool operator==(const TunnelRecord &, const TunnelRecord &) = default;
};

} // namespace vt
