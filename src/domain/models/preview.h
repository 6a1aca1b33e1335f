#pragma once
// A local development server published under a public host name of a Cloudflare zone through this
// machine's tunnel, with what the screens show of it and why switching it failed.

#include "domain/models/instant.h"
#include "domain/models/tunnel.h"

#include <QString>

#include <exception>
#include <optional>
#include <string>

namespace vt {

// Cloudflare's domain under which it answers for a tunnel by id ("<tunnel id>.cfargotunnel.com").
inline constexpr char16_t cfTunnelTargetDomain[] = u"cfargotunnel.com";

// The fields `Preview::copyWith` changes; the others stay.
struct PreviewChanges {
    std::optional<QString> name;
    std::optional<QString> zoneId;
    std::optional<QString> zoneName;
    std::optional<int> port;
    std::optional<bool> localHostHeader;
    std::optional<bool> localHttps;
    std::optional<bool> enabled;
    std::optional<QString> dnsRecordId;
    bool clearDnsRecord = false; // wins over `dnsRecordId`
};

// Immutable value.
struct Preview {
    QString id;   // UUID v4, made at creation
    QString name; // one lower-case DNS label; empty for the zone's own name
    QString zoneId;
    QString zoneName;
    int port = 0;
    bool localHostHeader = true; // send "localhost" as the Host header to the local server
    bool localHttps = false;
    bool enabled = false;
    std::optional<QString> dnsRecordId; // the CNAME made or reused while switched on
    Instant createdAt;

    QString hostname() const;
    QString url() const; // "https://" + hostname
    Preview copyWith(const PreviewChanges &changes) const;

    friend bool operator==(const Preview &, const Preview &) = default;
};

// The empty name, or 1 to 63 lower-case letters, digits and inner hyphens.
bool validPreviewName(const QString &name);

// In this order.
enum class PreviewStatus { off, working, on, portSilent, tunnelDown, failed };

enum class PreviewProblem {
    takenByMac, // the name carries a record this app made on some machine
    foreign,    // the name carries some other A, AAAA or CNAME record
    duplicate,  // the account already has a preview of this name in this zone
    cloudflare, // the tunnel or the Cloudflare API failed: see the tunnel problem
};

QString toString(PreviewProblem problem);

// Thrown by `create` and `update`, kept as a preview's last problem otherwise.
class PreviewFailure : public std::exception
{
public:
    explicit PreviewFailure(PreviewProblem problem, std::optional<QString> owner = std::nullopt,
                            std::optional<TunnelProblem> tunnelProblem = std::nullopt);

    const char *what() const noexcept override { return m_what.c_str(); }

    PreviewProblem problem;
    std::optional<QString> owner;               // takenByMac: the machine named in the record's comment
    std::optional<TunnelProblem> tunnelProblem; // cloudflare

private:
    std::string m_what;
};

} // namespace vt
