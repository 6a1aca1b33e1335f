#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vt {

// The eight kinds of synchronised item. The wire name is what the service, the local tables and
// the associated data of a sealed item carry.
enum class ItemKind { host, group, sshKey, knownHost, settings, cloudflare, awsAccount, secretSet };

inline constexpr std::array<ItemKind, 8> allItemKinds{ItemKind::host,       ItemKind::group,    ItemKind::sshKey,
                                                      ItemKind::knownHost,  ItemKind::settings, ItemKind::cloudflare,
                                                      ItemKind::awsAccount, ItemKind::secretSet};

// "host", "group", "ssh_key", "known_host", "settings", "cloudflare", "aws_account", "secret_set".
QString wireName(ItemKind kind);
// The kind whose wire name equals the text; none for any other text.
std::optional<ItemKind> itemKindFromWire(const QString &text);

} // namespace vt
