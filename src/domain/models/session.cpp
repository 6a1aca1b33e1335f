#include "domain/models/session.h"

namespace vt {
namespace {
constexpr const char *kAuthOAuth = "oauth";
}

Json Session::toJson() const
{
    Json j = Json::object();
    j["access_token"] = toStd(accessToken);
    j["refresh_token"] = toStd(refreshToken);
    j["account"] = account.toJson();
    j["auth"] = kAuthOAuth;
    return j;
}

Session Session::fromJson(const Json &stored)
{
    json::requireObject(stored, "session");
    // Sessions made by an earlier way of signing in carry no mark, or another one: unreadable.
    const std::optional<QString> auth = json::optString(stored, "auth");
    if (!auth || *auth != QLatin1String(kAuthOAuth))
        throw JsonReadError(QStringLiteral("stored session is not an OAuth session"));
    Session s;
    s.accessToken = json::requireString(stored, "access_token");
    s.refreshToken = json::requireString(stored, "refresh_token");
    s.account = Account::fromJson(json::requireObjectAt(stored, "account"));
    return s;
}

} // namespace vt
