/*
 * Builds accounts from two JSON shapes and writes one of them back. A bootstrap answer names its
 * fields "email" and "name"; the stored form that `toJson` writes and `fromJson` reads uses
 * "username" and "display_name" and adds the status.
 */
#include "domain/models/account.h"

#include <QRegularExpression>

namespace vt {

bool Account::isValidId(const QString &id)
{
    // Anchored, so the whole id must match: one leading character plus up to 127 more makes the
    // limit of 128, and an empty id fails.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9][A-Za-z0-9_-]{0,127}")));
    return pattern.match(id).hasMatch();
}

Account Account::fromBootstrap(const Json &account)
{
    json::requireObject(account, "account");
    Account a;
    a.id = json::requireString(account, "id");
    if (!isValidId(a.id))
        throw JsonReadError(QStringLiteral("account id is not a plain identifier"));
    a.username = json::optString(account, "email").value_or(QString());
    a.displayName = json::optString(account, "name");
    // `status` is not read from the answer and keeps its default, "active".
    return a;
}

Json Account::toJson() const
{
    Json j = Json::object();
    j["id"] = toStd(id);
    j["username"] = toStd(username);
    j["display_name"] = displayName ? Json(toStd(*displayName)) : Json(nullptr);
    j["status"] = toStd(status);
    return j;
}

Account Account::fromJson(const Json &stored)
{
    json::requireObject(stored, "account");
    Account a;
    a.id = json::requireString(stored, "id");
    a.username = json::requireString(stored, "username");
    a.displayName = json::optString(stored, "display_name");
    a.status = json::optString(stored, "status").value_or(QStringLiteral("active"));
    return a;
}

} // namespace vt
