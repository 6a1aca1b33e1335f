/*
 * Derives the public address of a preview, makes changed copies, checks names and words failures.
 * The address is built from the name and zone name on each call, so a copy with a new name has a
 * new address at once, while its DNS record id stays unless the changes touch it.
 */
#include "domain/models/preview.h"

#include <QRegularExpression>

namespace vt {

QString Preview::hostname() const
{
    // With zone "example.com", the name "app" gives "app.example.com" and the empty name gives
    // "example.com".
    return name.isEmpty() ? zoneName : name + QLatin1Char('.') + zoneName;
}

QString Preview::url() const
{
    return QStringLiteral("https://") + hostname();
}

Preview Preview::copyWith(const PreviewChanges &changes) const
{
    Preview out = *this;
    if (changes.name)
        out.name = *changes.name;
    if (changes.zoneId)
        out.zoneId = *changes.zoneId;
    if (changes.zoneName)
        out.zoneName = *changes.zoneName;
    if (changes.port)
        out.port = *changes.port;
    if (changes.localHostHeader)
        out.localHostHeader = *changes.localHostHeader;
    if (changes.localHttps)
        out.localHttps = *changes.localHttps;
    if (changes.enabled)
        out.enabled = *changes.enabled;
    if (changes.dnsRecordId)
        out.dnsRecordId = changes.dnsRecordId;
    // Comes after the assignment so that clearing wins when both are asked for; an unset
    // dnsRecordId cannot clear, since it means no change.
    if (changes.clearDnsRecord)
        out.dnsRecordId.reset();
    return out;
}

bool validPreviewName(const QString &name)
{
    // Anchored as a whole: a bare `$` would also match before a final line feed.
    static const QRegularExpression label(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z0-9]([a-z0-9-]{0,61}[a-z0-9])?")));
    // The longest label is 1 + 61 + 1 = 63 characters; "a" passes because the rest is optional,
    // and "a-" fails for its final hyphen.
    return name.isEmpty() || label.match(name).hasMatch();
}

QString toString(PreviewProblem problem)
{
    switch (problem) {
    case PreviewProblem::takenByMac:
        return QStringLiteral("takenByMac");
    case PreviewProblem::foreign:
        return QStringLiteral("foreign");
    case PreviewProblem::duplicate:
        return QStringLiteral("duplicate");
    case PreviewProblem::cloudflare:
        break;
    }
    return QStringLiteral("cloudflare");
}

// The text is built once and kept as a member because what() returns a pointer into it.
PreviewFailure::PreviewFailure(PreviewProblem problem, std::optional<QString> owner,
                               std::optional<TunnelProblem> tunnelProblem)
    : problem(problem)
    , owner(std::move(owner))
    , tunnelProblem(tunnelProblem)
    , m_what(QString(QStringLiteral("PreviewFailure(") + toString(problem) + QLatin1Char(')')).toStdString())
{
}

} // namespace vt
