#pragma once
// A saved SSH server of the host book and the parts it carries: its login kind, a second login for
// AI agents, the cloud instance it came from, and the batch change applied to many hosts at once.
// Plain immutable values; each host is the JSON data of one synchronised item of kind host.

#include "domain/models/instant.h"
#include "domain/models/json.h"
#include "domain/models/kestrow_ref.h"
#include "domain/models/server_grade.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

namespace vt {

// How a host logs in: with a password (stored, or asked at connect) or with a key of the book.
enum class HostAuth { password, key };

// "password" or "key".
QString hostAuthWireName(HostAuth auth);
// `key` only for the text "key"; anything else (absent, another text, another type) is `password`.
HostAuth hostAuthFromWire(const Json &value);

// A second login on the same server that AI agents use instead of the host's own.
struct AiAccount {
    QString username;
    HostAuth auth = HostAuth::password;
    std::optional<QString> keyId;
    std::optional<QString> password;

    // None unless `value` is an object with a non-empty "username" text.
    static std::optional<AiAccount> fromJson(const Json &value);
    // "username", "auth", then "key_id" and "password" when set.
    Json toJson() const;

    friend bool operator==(const AiAccount &, const AiAccount &) = default;
};

// The EC2 instance of a linked AWS account that a host was made from.
struct HostSource {
    QString awsAccountId;
    QString region;
    QString instanceId;
    std::optional<QString> keyPair; // the name of the instance's EC2 key pair

    // None unless `value` is an object whose "kind" is "ec2" and whose account, region and
    // instance are texts.
    static std::optional<HostSource> fromJson(const Json &value);
    // "kind": "ec2", "aws_account_id", "region", "instance_id", then "key_pair" when set.
    Json toJson() const;

    friend bool operator==(const HostSource &, const HostSource &) = default;
};

// A batch's login change: switch to a key, or to a password (none: ask at connect).
struct HostUseKey {
    QString keyId;
    friend bool operator==(const HostUseKey &, const HostUseKey &) = default;
};
struct HostUsePassword {
    std::optional<QString> password;
    friend bool operator==(const HostUsePassword &, const HostUsePassword &) = default;
};
using HostAuthChange = std::variant<HostUseKey, HostUsePassword>;

// A batch's group change; a none group takes the hosts out of their group.
struct HostGroupChange {
    std::optional<QString> groupId;
    friend bool operator==(const HostGroupChange &, const HostGroupChange &) = default;
};

// A change applied to several hosts at once; each none field leaves that field as it is.
struct HostBatch {
    std::optional<int> port;
    std::optional<HostAuthChange> auth;
    std::optional<ServerGrade> grade;
    std::optional<HostGroupChange> group;

    // A batch without any field set is no change at all.
    bool isEmpty() const { return !port && !auth && !grade && !group; }

    friend bool operator==(const HostBatch &, const HostBatch &) = default;
};

// A saved SSH server. With `auth` key it logs in with `keyId`; with password it uses `password`
// when one is stored, else the terminal asks at connect. `addressChangedAt` is when the host book
// last saw the address or port change. The id is the item's id and not part of the JSON.
struct Host {
    QString id;
    QString name;
    QString address;
    int port = 22;
    QString username;
    HostAuth auth = HostAuth::password;
    std::optional<QString> keyId;
    std::optional<QString> password;
    ServerGrade grade = ServerGrade::production;
    std::optional<QString> groupId;
    QStringList tags;
    QString memo;
    std::optional<AiAccount> aiAccount;
    std::optional<Instant> addressChangedAt;
    std::optional<HostSource> source;
    std::optional<KestrowRef> kestrow;

    // The fields `copyWith` may change; a none value is "not given". Password, group and link are
    // replaced only with their `set…` flag, so that none can also mean "remove".
    struct Changes {
        std::optional<QString> address;
        std::optional<int> port;
        std::optional<QString> username;
        std::optional<HostAuth> auth;
        std::optional<QString> keyId;
        std::optional<QString> password;
        bool setPassword = false;
        std::optional<ServerGrade> grade;
        std::optional<QString> groupId;
        bool setGroup = false;
        std::optional<HostSource> source;
        std::optional<KestrowRef> kestrow;
        bool setKestrow = false;
    };

    // The host with `changes` made. A key id survives only while the auth is key, a password only
    // while it is password. Id, name, tags, memo, AI account and `addressChangedAt` are kept.
    Host copyWith(const Changes &changes) const;
    // The host with a batch made: port, grade and group first, then the login change.
    Host apply(const HostBatch &batch) const;

    // Never fails: a missing, null or mistyped field reads as its default, and an AI account,
    // source or link that is not accepted reads as none.
    static Host fromJson(QString id, const Json &json);
    // The keys in their fixed order; optional ones only when set.
    Json toJson() const;

    friend bool operator==(const Host &, const Host &) = default;
};

} // namespace vt
