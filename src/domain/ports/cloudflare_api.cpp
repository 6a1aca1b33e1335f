/*
 * Gives Cloudflare failures their text. The constructor stores the details, then builds the text
 * once with toString and keeps it for what.
 */
#include "domain/ports/cloudflare_api.h"

namespace vt {

QString toString(CloudflareFailureKind kind)
{
    switch (kind) {
    case CloudflareFailureKind::unauthorized:
        return QStringLiteral("unauthorized");
    case CloudflareFailureKind::forbidden:
        return QStringLiteral("forbidden");
    case CloudflareFailureKind::offline:
        return QStringLiteral("offline");
    case CloudflareFailureKind::other:
        // Falls to the shared return, which also serves values outside the enumeration.
        break;
    }
    return QStringLiteral("other");
}

// The class declares m_what last, so it is initialised after the members that toString reads;
// declared ahead of them, it would be formatted from uninitialised values.
CloudflareFailure::CloudflareFailure(CloudflareFailureKind kind, std::optional<int> status,
                                     std::optional<std::int64_t> code, std::optional<QString> message)
    : kind(kind)
    , status(status)
    , code(code)
    , message(std::move(message))
    , m_what(toString().toStdString())
{
}

QString CloudflareFailure::toString() const
{
    const QString null = QStringLiteral("null");
    return QStringLiteral("CloudflareFailure(CloudflareFailureKind.") + vt::toString(kind)
                          + QStringLiteral(" · ") + (status ? QString::number(*status) : null)
                                           + QStringLiteral(" · ") + (code ? QString::number(*code) : null)
                                                            + QStringLiteral(" · ") + message.value_or(null)
                                                                             + QLatin1Char(')');
}

} // namespace vt
