/*
 * Fills the base that the other areas build on, from origins fixed at construction to storage,
 * names, folder, database and settings added step by step. Each step records its name once its
 * result is in place. Order matters for the settings, whose path is made from the support folder
 * found by an awaited step.
 */
#include "main/foundation.h"

#include "app/settings/app_settings.h"
#include "data/local/json_settings_store.h"
#include "data/local/local_database.h"
#include "domain/build_config.h"
#include "domain/ports/secure_storage.h"
#include "domain/rules/service_origin.h"
#include "platform/paths/app_paths.h"

namespace vt {

Q_LOGGING_CATEGORY(lcStartup, "vt.main.startup")

ServiceOrigins ServiceOrigins::fromBuild()
{
    return ServiceOrigins{QUrl(QString::fromLatin1(buildconfig::accountOrigin)),
                          QUrl(QString::fromLatin1(buildconfig::authOrigin)),
                          QUrl(QString::fromLatin1(buildconfig::updateOrigin))};
}

QUrl ServiceOrigins::api() const
{
    // Works on a copy, and setPath replaces any path the account origin carries: "/x" becomes
    // "/api", not "/x/api".
    QUrl base = account;
    base.setPath(QStringLiteral("/api"));
    return base;
}

// The check goes through this->origins because the parameter of the same name has already been
// moved from when the body runs.
Foundation::Foundation(Clock &clock, ServiceOrigins origins, BinaryMessenger *messenger)
    : clock(clock)
    , origins(std::move(origins))
    , messenger(messenger)
{
    // Tokens travel to these origins: refuse plain http beyond the loopback before anything is sent.
    requireSecureOrigins(this->origins.account, this->origins.auth, this->origins.update);
}

Foundation::~Foundation() = default;

void Foundation::useSecureStorage(std::unique_ptr<SecureStorage> storage)
{
    secureStorage = std::move(storage);
    trace.built(QStringLiteral("SecureStorage"));
}

void Foundation::readHostName()
{
    hostName = machineHostName();
    trace.built(QStringLiteral("hostName"));
}

QCoro::Task<> Foundation::findSupportDir()
{
    auto asking = appSupportDirAsync();
    supportDir = co_await asking;
    trace.built(QStringLiteral("supportDir"));
}

void Foundation::buildDatabase(const QString &dir)
{
    database = LocalDatabase::file(dir + QStringLiteral("/velmar_term.sqlite"));
    trace.built(QStringLiteral("LocalDatabase"));
}

void Foundation::buildSettings()
{
    // Needs findSupportDir to have finished: with supportDir still empty the path would be
    // "/settings.json", at the root of the file system.
    settingsStore = std::make_unique<JsonSettingsStore>(supportDir + QStringLiteral("/settings.json"));
    settings = std::make_unique<AppSettings>(*settingsStore);
    trace.built(QStringLiteral("AppSettings"));
}

} // namespace vt
