/*
 * Decides whether service addresses may be used, by scheme and host alone. requireSecureOrigins
 * puts the account, auth and update origins through originProblem in that order and turns the
 * first message it gets into an exception, so later origins are not looked at.
 */
#include "domain/rules/service_origin.h"

#include <utility>

namespace vt {

std::optional<QString> originProblem(const QString &setting, const QUrl &origin)
{
    // QUrl gives the scheme and the host in lower case, and an IPv6 host without its brackets.
    const QString scheme = origin.scheme();
    const QString host = origin.host();
    if (origin.isValid() && !host.isEmpty()) {
        if (scheme == QLatin1String("https"))
            return std::nullopt;
        if (scheme == QLatin1String("http")
            && (host == QLatin1String("127.0.0.1") || host == QLatin1String("::1")
                || host == QLatin1String("localhost")))
            return std::nullopt;
    }
    return QStringLiteral("%1 must be an https origin (plain http only on 127.0.0.1, ::1 or localhost), not \"%2\"")
                              .arg(setting, origin.toString());
}

void requireSecureOrigins(const QUrl &account, const QUrl &auth, const QUrl &update)
{
    const std::pair<const char *, const QUrl *> origins[] = {
        {"VT_ACCOUNT_ORIGIN", &account}, {"VT_AUTH_ORIGIN", &auth}, {"VT_UPDATE_ORIGIN", &update}};
    for (const auto &[setting, origin] : origins) {
        if (const std::optional<QString> problem = originProblem(QLatin1String(setting), *origin))
            throw InsecureOriginError(problem->toStdString());
    }
}

} // namespace vt
