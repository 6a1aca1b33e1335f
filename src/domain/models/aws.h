#pragma once
// Value types of the AWS side: an access key's credentials, a linked account (the JSON of one
// synchronised item of kind awsAccount), an EC2 instance as listed, a caller identity and the result
// of checking a key. Plain immutable values; no text form ever holds a secret key or session token.

#include "domain/models/instant.h"
#include "domain/models/json.h"

#include <QMap>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <optional>

class QDebug;

namespace vt {

// The last four characters of an access key id; the whole id when it has fewer than five.
QString awsKeyTail(const QString &accessKeyId);

// Twelve decimal digits as "1234-5678-9012"; any other text unchanged.
QString awsAccountIdShown(const QString &text);

struct AwsCredentials {
    QString accessKeyId;
    QString secretAccessKey;             // a secret
    std::optional<QString> sessionToken; // a secret; temporary credentials only

    // Both keys trimmed at both ends; the session token unchanged.
    AwsCredentials trimmed() const;
    QString keyTail() const { return awsKeyTail(accessKeyId); }
    // A token counts only when present and not empty.
    bool hasSessionToken() const { return sessionToken && !sessionToken->isEmpty(); }
    // "AwsCredentials(…1234)": never the secret key or the token.
    QString toString() const;

    friend bool operator==(const AwsCredentials &, const AwsCredentials &) = default;
};

// One linked AWS account; `id` is the id of its synchronised item and not part of the JSON.
struct AwsAccountLink {
    QString id;
    QString accessKeyId;
    QString secretAccessKey; // a secret, kept only inside the sealed item
    QString accountId;       // 12 digits; empty only when the identity had none
    QString arn;
    QString name;
    QStringList regions;
    QMap<QString, QString> keyPairs;    // EC2 key pair name → host-book SSH key id
    QMap<QString, QString> groupChoice; // instance id → chosen security group id
    std::optional<Instant> checkedAt;

    // The two keys, without a session token.
    AwsCredentials credentials() const { return {accessKeyId, secretAccessKey, std::nullopt}; }
    QString keyTail() const { return awsKeyTail(accessKeyId); }
    QString shownName() const { return name.isEmpty() ? awsAccountIdShown(accountId) : name; }

    // Fields of `copyWith`; an unset field keeps its value. `id` and `accountId` never change.
    struct Changes {
        std::optional<QString> accessKeyId;
        std::optional<QString> secretAccessKey;
        std::optional<QString> arn;
        std::optional<QString> name;
        std::optional<QStringList> regions;
        std::optional<QMap<QString, QString>> keyPairs;
        std::optional<QMap<QString, QString>> groupChoice;
        std::optional<std::optional<Instant>> checkedAt;
    };
    AwsAccountLink copyWith(Changes changes) const;

    // "name" (when set), "access_key_id", "secret_access_key", "account_id", "arn" (when set),
    // "regions" (always), "key_pairs" and "group_choice" (when not empty), "checked_at" (when set).
    Json toJson() const;
    // None unless both keys are non-empty texts and "account_id" is a text, or when "arn", "name",
    // "regions" or "checked_at" is present with another type. Other members are read leniently.
    static std::optional<AwsAccountLink> fromJson(const Json &json, QString id);

    // "AwsAccountLink(…1234 · 123456789012)".
    QString toString() const;

    friend bool operator==(const AwsAccountLink &, const AwsAccountLink &) = default;
};

struct AwsInstance {
    QString id;
    QString region;
    QString name;
    QString state; // "pending", "running", "stopping", "stopped", "shutting-down" or empty
    QString type;
    std::optional<QString> publicIp;
    std::optional<QString> privateIp;
    std::optional<QString> keyName;
    QString platform;
    QMap<QString, QString> groups; // security group id → name (empty when unknown)
    QMap<QString, QString> tags;

    QString shownName() const { return name.isEmpty() ? id : name; }
    bool running() const { return state == QLatin1String("running"); }
    bool windows() const { return platform.toLower().contains(QLatin1String("windows")); }
    bool connectable() const { return running() && publicIp.has_value() && !windows(); }

    friend bool operator==(const AwsInstance &, const AwsInstance &) = default;
};

struct AwsIdentity {
    QString account;
    QString arn;
    friend bool operator==(const AwsIdentity &, const AwsIdentity &) = default;
};

enum class AwsKeyStatus { valid, invalid, clockSkew };

enum class AwsPermission {
    describeRegions,
    describeInstances,
    describeSecurityGroups,
    describeSecurityGroupRules,
    authorizeIngress,
    revokeIngress
};
inline constexpr std::array<AwsPermission, 6> allAwsPermissions{
    AwsPermission::describeRegions,        AwsPermission::describeInstances,
    AwsPermission::describeSecurityGroups, AwsPermission::describeSecurityGroupRules,
    AwsPermission::authorizeIngress,       AwsPermission::revokeIngress};

// "AwsKeyStatus.valid", "AwsPermission.describeRegions".
QString toString(AwsKeyStatus status);
QString toString(AwsPermission permission);

// The result of checking an access key.
struct AwsCheck {
    AwsKeyStatus status = AwsKeyStatus::valid;
    std::optional<AwsIdentity> identity;
    QStringList regions;                                      // in the order checked
    std::map<QString, std::optional<int>> counts;             // live instances, at most 5; none: the region failed
    std::map<AwsPermission, std::optional<bool>> permissions; // none: the probe could not tell

    // The regions of `regions`, in that order, whose count is at least 1.
    QStringList busyRegions() const;
    bool usable() const;
    // The granted permissions in declaration order.
    QList<AwsPermission> granted() const;
    std::optional<bool> permission(AwsPermission p) const;

    static AwsCheck refusedKey() { return {AwsKeyStatus::invalid, std::nullopt, {}, {}, {}}; }
    static AwsCheck refusedClock() { return {AwsKeyStatus::clockSkew, std::nullopt, {}, {}, {}}; }

    friend bool operator==(const AwsCheck &, const AwsCheck &) = default;
};

// One named profile of the AWS command-line tools' credentials and config files.
struct AwsProfile {
    QString name;
    std::optional<AwsCredentials> credentials; // both keys found; the session token when there is one
    std::optional<QString> region;
    bool sso = false; // the config section has a key beginning with "sso_"

    bool temporary() const { return credentials && credentials->hasSessionToken(); }

    friend bool operator==(const AwsProfile &, const AwsProfile &) = default;
};

namespace AwsLinks {
// The console page on which an IAM user is created.
inline const QString createUser = QStringLiteral("https://console.aws.amazon.com/iam/home#/users/create");
} // namespace AwsLinks

QDebug operator<<(QDebug debug, const AwsCredentials &credentials);
QDebug operator<<(QDebug debug, const AwsAccountLink &link);

} // namespace vt
