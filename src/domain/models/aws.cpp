/*
 * Converts linked AWS accounts to and from JSON, shortens key ids for display and sums up the
 * result of a key check. Reading tests the required members and the types of four optional ones
 * before it builds a link, so a refused item gives none and not a half-filled link. In a check, an
 * answer can be yes, no or not known, and the summary methods count only a definite yes. The debug
 * operators print through toString(), which keeps secrets out of logs.
 */
#include "domain/models/aws.h"

#include <QDebug>

namespace vt {
namespace {

// Present and not null: a value of the wrong type then makes the whole item unusable.
bool presentAs(const Json &obj, std::string_view key, Json::value_t type)
{
    const Json &value = json::memberOrNull(obj, key);
    return !value.is_null() && value.type() != type;
}

// Lenient on purpose of the format: anything but an object gives an empty map, and an entry whose
// value is not a string is dropped alone. {"a":"x","b":3} gives only a.
QMap<QString, QString> textMap(const Json &obj, std::string_view key)
{
    QMap<QString, QString> map;
    const Json &value = json::memberOrNull(obj, key);
    if (!value.is_object())
        return map;
    for (const auto &[k, v] : value.items()) {
        if (v.is_string())
            map.insert(toQString(k), toQString(v.get<std::string>()));
    }
    return map;
}

Json textObject(const QMap<QString, QString> &map)
{
    Json obj = Json::object();
    for (auto it = map.cbegin(); it != map.cend(); ++it)
        obj[it.key().toStdString()] = it.value().toStdString();
    return obj;
}

} // namespace

QString awsKeyTail(const QString &accessKeyId)
{
    return accessKeyId.size() < 5 ? accessKeyId : accessKeyId.right(4);
}

QString awsAccountIdShown(const QString &text)
{
    if (text.size() != 12)
        return text;
    for (const QChar c : text) {
        // A plain range test, because QChar::isDigit() would also accept decimal digits of other
        // scripts.
        if (c < u'0' || c > u'9')
            return text;
    }
    return text.left(4) + u'-' + text.mid(4, 4) + u'-' + text.right(4);
}

AwsCredentials AwsCredentials::trimmed() const
{
    return {accessKeyId.trimmed(), secretAccessKey.trimmed(), sessionToken};
}

QString AwsCredentials::toString() const
{
    return QStringLiteral("AwsCredentials(…") + keyTail() + u')';
}

// The changes are taken by value so that their texts and maps can be moved into the copy; this
// link stays as it was.
AwsAccountLink AwsAccountLink::copyWith(Changes c) const
{
    AwsAccountLink next = *this;
    if (c.accessKeyId)
        next.accessKeyId = std::move(*c.accessKeyId);
    if (c.secretAccessKey)
        next.secretAccessKey = std::move(*c.secretAccessKey);
    if (c.arn)
        next.arn = std::move(*c.arn);
    if (c.name)
        next.name = std::move(*c.name);
    if (c.regions)
        next.regions = std::move(*c.regions);
    if (c.keyPairs)
        next.keyPairs = std::move(*c.keyPairs);
    if (c.groupChoice)
        next.groupChoice = std::move(*c.groupChoice);
    // This field is an optional inside an optional: an unset outer one keeps the time, while an
    // outer one holding none clears it.
    if (c.checkedAt)
        next.checkedAt = *c.checkedAt;
    return next;
}

// The id is not written, so whoever stores the JSON must keep it and hand it back to fromJson.
Json AwsAccountLink::toJson() const
{
    Json obj = Json::object();
    if (!name.isEmpty())
        obj["name"] = name.toStdString();
    obj["access_key_id"] = accessKeyId.toStdString();
    obj["secret_access_key"] = secretAccessKey.toStdString();
    obj["account_id"] = accountId.toStdString();
    if (!arn.isEmpty())
        obj["arn"] = arn.toStdString();
    // The vt:: is needed: inside this member function a plain toJson would find the member and
    // hide the free function.
    obj["regions"] = vt::toJson(regions);
    if (!keyPairs.isEmpty())
        obj["key_pairs"] = textObject(keyPairs);
    if (!groupChoice.isEmpty())
        obj["group_choice"] = textObject(groupChoice);
    if (checkedAt)
        obj["checked_at"] = checkedAt->toIso().toStdString();
    return obj;
}

std::optional<AwsAccountLink> AwsAccountLink::fromJson(const Json &json, QString id)
{
    if (!json.is_object())
        return std::nullopt;
    const std::optional<QString> keyId = json::textOrNone(json, "access_key_id");
    const std::optional<QString> secret = json::textOrNone(json, "secret_access_key");
    const std::optional<QString> accountId = json::textOrNone(json, "account_id");
    // Both keys must have text, but the account id only has to be present: an empty one is
    // accepted.
    if (!keyId || keyId->isEmpty() || !secret || secret->isEmpty() || !accountId)
        return std::nullopt;
    using T = Json::value_t;
    // The two maps are not tested here, since textMap reads a wrong type as empty. A number as
    // "arn" refuses the link; a number as "key_pairs" does not.
    if (presentAs(json, "arn", T::string) || presentAs(json, "name", T::string) || presentAs(json, "regions", T::array)
        || presentAs(json, "checked_at", T::string))
        return std::nullopt;

    AwsAccountLink link;
    link.id = std::move(id);
    link.accessKeyId = *keyId;
    link.secretAccessKey = *secret;
    link.accountId = *accountId;
    link.arn = json::stringOr(json, "arn");
    link.name = json::stringOr(json, "name");
    // A missing or null list passes the type test above, so the array test is still needed here.
    // Elements that are not strings are skipped: ["eu-west-1", 7] keeps one region.
    if (const Json &regions = json::memberOrNull(json, "regions"); regions.is_array()) {
        for (const Json &r : regions) {
            if (r.is_string())
                link.regions.append(toQString(r.get<std::string>()));
        }
    }
    link.keyPairs = textMap(json, "key_pairs");
    link.groupChoice = textMap(json, "group_choice");
    if (const std::optional<QString> at = json::textOrNone(json, "checked_at"))
        link.checkedAt = Instant::parseIso(*at);
    return link;
}

QString AwsAccountLink::toString() const
{
    return QStringLiteral("AwsAccountLink(…") + keyTail() + QStringLiteral(" · ") + accountId + u')';
}

QString toString(AwsKeyStatus status)
{
    switch (status) {
    case AwsKeyStatus::valid:
        return QStringLiteral("AwsKeyStatus.valid");
    case AwsKeyStatus::invalid:
        return QStringLiteral("AwsKeyStatus.invalid");
    case AwsKeyStatus::clockSkew:
        return QStringLiteral("AwsKeyStatus.clockSkew");
    }
    // Reached only by a value outside the enumerators. As the switch has no default, compilers can
    // warn when a new enumerator lacks a case.
    return {};
}

QString toString(AwsPermission permission)
{
    switch (permission) {
    case AwsPermission::describeRegions:
        return QStringLiteral("AwsPermission.describeRegions");
    case AwsPermission::describeInstances:
        return QStringLiteral("AwsPermission.describeInstances");
    case AwsPermission::describeSecurityGroups:
        return QStringLiteral("AwsPermission.describeSecurityGroups");
    case AwsPermission::describeSecurityGroupRules:
        return QStringLiteral("AwsPermission.describeSecurityGroupRules");
    case AwsPermission::authorizeIngress:
        return QStringLiteral("AwsPermission.authorizeIngress");
    case AwsPermission::revokeIngress:
        return QStringLiteral("AwsPermission.revokeIngress");
    }
    return {};
}

QStringList AwsCheck::busyRegions() const
{
    QStringList busy;
    for (const QString &region : regions) {
        const auto it = counts.find(region);
        // A region without an entry, with an unknown count or with 0 is not busy. For regions b,
        // a, c with b unknown, a = 2 and c = 0, only a is returned.
        if (it != counts.end() && it->second && *it->second >= 1)
            busy.append(region);
    }
    return busy;
}

// A permission that was not recorded and one recorded as unknown both give none, so callers cannot
// tell them apart.
std::optional<bool> AwsCheck::permission(AwsPermission p) const
{
    const auto it = permissions.find(p);
    return it == permissions.end() ? std::nullopt : it->second;
}

bool AwsCheck::usable() const
{
    // Comparing with true matters: the bare optional would also pass when it holds false. Other
    // missing permissions do not make the key unusable.
    return status == AwsKeyStatus::valid && identity && permission(AwsPermission::describeInstances) == true;
}

QList<AwsPermission> AwsCheck::granted() const
{
    QList<AwsPermission> out;
    // Only permissions listed in allAwsPermissions are looked at, so a new enumerator must be
    // added to that array to show up here.
    for (const AwsPermission p : allAwsPermissions) {
        if (permission(p) == true)
            out.append(p);
    }
    return out;
}

QDebug operator<<(QDebug debug, const AwsCredentials &credentials)
{
    // Restores the caller's quoting and spacing settings on return, so noquote() does not leak
    // into the rest of the line.
    QDebugStateSaver saver(debug);
    debug.noquote() << credentials.toString();
    return debug;
}

QDebug operator<<(QDebug debug, const AwsAccountLink &link)
{
    QDebugStateSaver saver(debug);
    debug.noquote() << link.toString();
    return debug;
}

} // namespace vt
