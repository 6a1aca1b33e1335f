#include "domain/models/account.h"

namespace vt {

Account Account::fromBootstrap(const Json &account)
{
    json::requireObject(account, "account");
    Account a;
    a.id = json::requireString(account, "id");
    a.username = json::optString(account, "email").value_or(QString());
    a.displayName = json::optString(account, "name");
    return a;
}

} // namespace vt
