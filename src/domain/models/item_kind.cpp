/*
 * Maps item kinds to their wire names and back. The way back searches allItemKinds through
 * wireName, so each name is written once, and a new kind needs both a case and an entry in that
 * list.
 */
#include "domain/models/item_kind.h"

namespace vt {

QString wireName(ItemKind kind)
{
    switch (kind) {
    case ItemKind::host:
        return QStringLiteral("host");
    case ItemKind::group:
        return QStringLiteral("group");
    case ItemKind::sshKey:
        return QStringLiteral("ssh_key");
    case ItemKind::knownHost:
        return QStringLiteral("known_host");
    case ItemKind::settings:
        return QStringLiteral("settings");
    case ItemKind::cloudflare:
        return QStringLiteral("cloudflare");
    case ItemKind::awsAccount:
        return QStringLiteral("aws_account");
    case ItemKind::secretSet:
        return QStringLiteral("secret_set");
    }
    // Reached only by a value that is none of the enumerators.
    return {};
}

std::optional<ItemKind> itemKindFromWire(const QString &text)
{
    for (ItemKind kind : allItemKinds)
        if (wireName(kind) == text)
            return kind;
    return std::nullopt;
}

} // namespace vt
