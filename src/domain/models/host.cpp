/*
 * Maps hosts, their AI login and their cloud source to and from JSON, and derives changed hosts
 * from existing ones. Reading is lenient: a host field that cannot be used becomes its default or
 * none instead of failing the whole host. Writing leaves unset optionals out of the object, which
 * the readers take as none again. A change never alters the host it starts from; a batch is turned
 * into Changes and runs through copyWith, which keeps key id and password in step with the auth.
 */
#include "domain/models/host.h"

namespace vt {

QString hostAuthWireName(HostAuth auth)
{
    return auth == HostAuth::key ? QStringLiteral("key") : QStringLiteral("password");
}

HostAuth hostAuthFromWire(const Json &value)
{
    // The type check must come first: get_ref throws when the value is not a string.
    return value.is_string() && value.get_ref<const std::string &>() == "key" ? HostAuth::key : HostAuth::password;
}

std::optional<AiAccount> AiAccount::fromJson(const Json &value)
{
    const std::optional<QString> username = json::textOrNone(value, "username");
    // An empty username counts as no login at all, so the other fields are not even read.
    if (!username || username->isEmpty())
        return std::nullopt;
    return AiAccount{*username, hostAuthFromWire(json::memberOrNull(value, "auth")), json::textOrNone(value, "key_id"),
                     json::textOrNone(value, "password")};
}

Json AiAccount::toJson() const
{
    Json obj = Json::object();
    obj["username"] = username.toStdString();
    obj["auth"] = hostAuthWireName(auth).toStdString();
    json::putOptional(obj, "key_id", keyId);
    json::putOptional(obj, "password", password);
    return obj;
}

std::optional<HostSource> HostSource::fromJson(const Json &value)
{
    // A missing "kind" reads as none, which compares unequal to the text and so ends here too.
    if (json::textOrNone(value, "kind") != QLatin1String("ec2"))
        return std::nullopt;
    std::optional<QString> account = json::textOrNone(value, "aws_account_id");
    std::optional<QString> region = json::textOrNone(value, "region");
    std::optional<QString> instance = json::textOrNone(value, "instance_id");
    if (!account || !region || !instance)
        return std::nullopt;
    // The key pair may be missing without the source being refused.
    return HostSource{std::move(*account), std::move(*region), std::move(*instance),
                      json::textOrNone(value, "key_pair")};
}

Json HostSource::toJson() const
{
    Json obj = Json::object();
    obj["kind"] = "ec2";
    obj["aws_account_id"] = awsAccountId.toStdString();
    obj["region"] = region.toStdString();
    obj["instance_id"] = instanceId.toStdString();
    json::putOptional(obj, "key_pair", keyPair);
    return obj;
}

Host Host::copyWith(const Changes &changes) const
{
    Host next = *this;
    next.address = changes.address.value_or(address);
    next.port = changes.port.value_or(port);
    next.username = changes.username.value_or(username);
    next.grade = changes.grade.value_or(grade);
    // There is no flag for the source: none keeps the old one, so a source can be replaced here
    // but not removed.
    if (changes.source)
        next.source = changes.source;
    // The auth is settled first, because both checks below look at the resulting auth and not at
    // the requested one. A key host changed with auth password and a key id "k1" ends without any
    // key id.
    next.auth = changes.auth.value_or(auth);
    if (next.auth != HostAuth::key)
        next.keyId.reset();
    else if (changes.keyId)
        next.keyId = changes.keyId;
    // With setPassword a none password clears the stored one; without the flag a given password is
    // ignored.
    if (next.auth != HostAuth::password)
        next.password.reset();
    else if (changes.setPassword)
        next.password = changes.password;
    if (changes.setGroup)
        next.groupId = changes.groupId;
    if (changes.setKestrow)
        next.kestrow = changes.kestrow;
    return next;
}

Host Host::apply(const HostBatch &batch) const
{
    Changes first{.port = batch.port, .grade = batch.grade};
    // The flag goes with the group id, so that a batch group of none takes the host out of its
    // group instead of being read as "not given".
    if (batch.group) {
        first.groupId = batch.group->groupId;
        first.setGroup = true;
    }
    const Host moved = copyWith(first);
    if (!batch.auth)
        return moved;
    // Switching to a key needs no word about the password; copyWith drops it.
    if (const auto *useKey = std::get_if<HostUseKey>(&*batch.auth))
        return moved.copyWith({.auth = HostAuth::key, .keyId = useKey->keyId});
    const auto &usePassword = std::get<HostUsePassword>(*batch.auth);
    // setPassword is set even for a none password, so a password stored before does not survive
    // the batch.
    return moved.copyWith({.auth = HostAuth::password, .password = usePassword.password, .setPassword = true});
}

Host Host::fromJson(QString id, const Json &obj)
{
    Host host;
    // The id is set before the shape check, so data that is not an object still gives a host with
    // its id and defaults.
    host.id = std::move(id);
    if (!obj.is_object())
        return host;
    host.name = json::stringOr(obj, "name");
    host.address = json::stringOr(obj, "address");
    // Held to the int range only, not to valid port numbers: 70000 is kept as 70000.
    host.port = json::wholeNumberOr(obj, "port", 22);
    host.username = json::stringOr(obj, "username");
    host.auth = hostAuthFromWire(json::memberOrNull(obj, "auth"));
    // Both are read whatever the auth says; the one that does not fit goes at the next copyWith.
    host.keyId = json::textOrNone(obj, "key_id");
    host.password = json::textOrNone(obj, "password");
    host.grade = serverGradeFromWire(json::stringOr(obj, "grade"));
    host.groupId = json::textOrNone(obj, "group_id");
    host.tags = json::stringListOr(obj, "tags");
    host.memo = json::stringOr(obj, "memo");
    host.aiAccount = AiAccount::fromJson(json::memberOrNull(obj, "ai_account"));
    // A text that parseIso refuses leaves the time at none.
    if (const std::optional<QString> changed = json::textOrNone(obj, "address_changed_at"))
        host.addressChangedAt = Instant::parseIso(*changed);
    host.source = HostSource::fromJson(json::memberOrNull(obj, "source"));
    host.kestrow = KestrowRef::fromJson(json::memberOrNull(obj, "kestrow"));
    return host;
}

Json Host::toJson() const
{
    Json obj = Json::object();
    obj["name"] = name.toStdString();
    obj["address"] = address.toStdString();
    obj["port"] = port;
    obj["username"] = username.toStdString();
    obj["auth"] = hostAuthWireName(auth).toStdString();
    json::putOptional(obj, "key_id", keyId);
    json::putOptional(obj, "password", password);
    obj["grade"] = serverGradeWireName(grade).toStdString();
    json::putOptional(obj, "group_id", groupId);
    obj["tags"] = vt::toJson(tags);
    obj["memo"] = memo.toStdString();
    if (aiAccount)
        obj["ai_account"] = aiAccount->toJson();
    if (addressChangedAt)
        obj["address_changed_at"] = addressChangedAt->toIso().toStdString();
    if (source)
        obj["source"] = source->toJson();
    if (kestrow)
        obj["kestrow"] = kestrow->toJson();
    return obj;
}

} // namespace vt
