/*
 * Reads and writes SSH keys and the deploy tag a key may carry. SshKey::fromJson tolerates missing
 * fields and hands "deploy" to DeployTag::fromJson, which gives none when the host or repository
 * is lacking. Changes are made on copies, so the original value stays as it was.
 */
#include "domain/models/ssh_key.h"

#include <QDateTime>

namespace vt {
namespace {

Instant epochInLocalTime()
{
    // The result depends on the machine's time zone: at UTC+9 local midnight lies nine hours
    // before the epoch, which gives -32400000 ms.
    return Instant::fromMillis(QDateTime(QDate(1970, 1, 1), QTime(0, 0), Qt::LocalTime).toMSecsSinceEpoch());
}

std::optional<Instant> timeOrNone(const Json &obj, std::string_view key)
{
    const std::optional<QString> text = json::textOrNone(obj, key);
    // A missing time and one that does not parse both come out as none; the caller cannot tell
    // them apart.
    return text ? Instant::parseIso(*text) : std::nullopt;
}

} // namespace

std::optional<DeployTag> DeployTag::fromJson(const Json &value)
{
    std::optional<QString> hostId = json::textOrNone(value, "host_id");
    std::optional<QString> repository = json::textOrNone(value, "repository");
    if (!hostId || !repository)
        return std::nullopt;
    return DeployTag{std::move(*hostId),
                     std::move(*repository),
                     timeOrNone(value, "created_at").value_or(epochInLocalTime()),
                     timeOrNone(value, "installed_at"),
                     json::textOrNone(value, "installed_user"),
                     json::textOrNone(value, "token_user")};
}

Json DeployTag::toJson() const
{
    Json obj = Json::object();
    obj["host_id"] = hostId.toStdString();
    obj["repository"] = repository.toStdString();
    // Written unconditionally, so a tag read without a usable creation time is stored from then on
    // with the 1970 fallback.
    obj["created_at"] = createdAt.toIso().toStdString();
    // An unset time leaves its key out instead of writing null, so a tag not yet installed has no
    // "installed_at".
    if (installedAt)
        obj["installed_at"] = installedAt->toIso().toStdString();
    json::putOptional(obj, "installed_user", installedUser);
    json::putOptional(obj, "token_user", tokenUser);
    return obj;
}

DeployTag DeployTag::installed(QString user, Instant time) const
{
    // Installing again overwrites the earlier user and time; the tag holds just the latest
    // installation.
    DeployTag next = *this;
    next.installedUser = std::move(user);
    next.installedAt = time;
    return next;
}

SshKey SshKey::fromJson(QString id, const Json &json)
{
    return SshKey{std::move(id),
                  json::stringOr(json, "name"),
                  json::stringOr(json, "type"),
                  json::stringOr(json, "private_key"),
                  json::textOrNone(json, "passphrase"),
                  json::stringOr(json, "public_key"),
                  DeployTag::fromJson(json::memberOrNull(json, "deploy"))};
}

Json SshKey::toJson() const
{
    Json obj = Json::object();
    obj["name"] = name.toStdString();
    obj["type"] = type.toStdString();
    obj["private_key"] = privateKey.toStdString();
    json::putOptional(obj, "passphrase", passphrase);
    obj["public_key"] = publicKey.toStdString();
    // A key without a tag gets no "deploy" member, which reads back as no tag.
    if (deploy)
        obj["deploy"] = deploy->toJson();
    return obj;
}

SshKey SshKey::withDeploy(std::optional<DeployTag> tag) const
{
    SshKey next = *this;
    // Replaces the whole tag; passing none removes it.
    next.deploy = std::move(tag);
    return next;
}

} // namespace vt
