#pragma once

#include <QString>

#include <array>
#include <optional>

namespace vt {

// The tabs of the cloud page in the order of its tab strip, and the paths that lead there. A tab's
// query value ("/cloud?tab=…") is its own name.
class CloudTab
{
public:
    enum Value { ec2, cloudflare, tunnel, accounts };

    constexpr CloudTab(Value value)
        : m_value(value)
    {
    }
    constexpr operator Value() const { return m_value; }

    static constexpr std::array<Value, 4> all{ec2, cloudflare, tunnel, accounts};

    // The tab whose name equals `text` exactly; none for any other text or none.
    static std::optional<CloudTab> fromQuery(const std::optional<QString> &text);
    // The accounts tab with the Cloudflare guide open.
    static const QString addCloudflarePath;
    // The Cloudflare tab showing one zone; the id goes in as one query component.
    static QString zonePath(const QString &zoneId);

    QString name() const;

private:
    Value m_value;
};

} // namespace vt
