#pragma once
// SSH keys and deploy tokens of the host book. Plain immutable values; each key is the JSON data of
// one synchronised item of kind sshKey.

#include "domain/models/instant.h"
#include "domain/models/json.h"

#include <QString>

#include <optional>

namespace vt {

// Marks a key or token as the deploy key of one host for one git repository.
struct DeployTag {
    QString hostId;
    QString repository; // for a token its HTTPS address
    Instant createdAt;
    std::optional<Instant> installedAt;
    std::optional<QString> installedUser; // the server user it was installed for
    std::optional<QString> tokenUser;     // the user name that goes with a token

    // None unless `value` is an object whose "host_id" and "repository" are texts. A creation time
    // that is missing or does not parse is the start of 1970-01-01 in local time.
    static std::optional<DeployTag> fromJson(const Json &value);
    // "host_id", "repository", "created_at" (UTC), then "installed_at", "installed_user" and
    // "token_user" when set.
    Json toJson() const;
    // The tag marked installed for `user` at `time`; everything else kept.
    DeployTag installed(QString user, Instant time) const;

    friend bool operator==(const DeployTag &, const DeployTag &) = default;
};

// An SSH key ("ed25519", "rsa", "ecdsa") with its private key text and public line, or a deploy
// token (type "token", the token as private key, no public line). The id is the item's id and not
// part of the JSON.
struct SshKey {
    QString id;
    QString name;
    QString type;
    QString privateKey;
    std::optional<QString> passphrase; // only when the person chose to store it
    QString publicKey;
    std::optional<DeployTag> deploy;

    // Never fails: texts "" when missing or mistyped; a "deploy" the tag reader refuses is none.
    static SshKey fromJson(QString id, const Json &json);
    // "name", "type", "private_key", "passphrase" when set, "public_key", "deploy" when set.
    Json toJson() const;
    SshKey withDeploy(std::optional<DeployTag> tag) const;

    friend bool operator==(const SshKey &, const SshKey &) = default;
};

} // namespace vt
