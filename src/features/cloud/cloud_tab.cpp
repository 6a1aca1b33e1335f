/*
 * Converts cloud tabs to and from their query names and builds the addresses that open them;
 * fromQuery compares against name() for each tab in all, so both directions share one set of
 * texts.
 */
#include "features/cloud/cloud_tab.h"

#include <QUrl>

namespace vt {

// The tab name is spelled out here and in zonePath, so a change in name() has to be repeated in
// both.
const QString CloudTab::addCloudflarePath = QStringLiteral("/cloud?tab=accounts&add=cloudflare");

std::optional<CloudTab> CloudTab::fromQuery(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    for (Value tab : all) {
        if (CloudTab(tab).name() == *text)
            return CloudTab(tab);
    }
    return std::nullopt;
}

QString CloudTab::zonePath(const QString &zoneId)
{
    // Encoded as a component so that "&", "=", "#" and blanks stay inside the value.
    return QStringLiteral("/cloud?tab=cloudflare&zone=") + QString::fromLatin1(QUrl::toPercentEncoding(zoneId));
}

QString CloudTab::name() const
{
    switch (m_value) {
    case ec2:
        break;
    case cloudflare:
        return QStringLiteral("cloudflare");
    case tunnel:
        return QStringLiteral("tunnel");
    case accounts:
        return QStringLiteral("accounts");
    }
    return QStringLiteral("ec2");
}

} // namespace vt
