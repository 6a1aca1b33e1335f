#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <memory>

namespace vt {

class BinaryMessenger;
class Clock;
class SecureStorage;
class LocalDatabase;
class JsonSettingsStore;
class AppSettings;

Q_DECLARE_LOGGING_CATEGORY(lcStartup)

// Where the account service, its authorization server and the update server are. The build fixes
// them; tests point a root at local stand-ins.
struct ServiceOrigins {
    QUrl account;
    QUrl auth;
    QUrl update;
    static ServiceOrigins fromBuild();
    // The account service's API base ("<account origin>/api").
    QUrl api() const;
};

// Names of what start-up built, in order (services and awaited steps), for the start-up trace.
class BuildTrace
{
public:
    void built(const QString &name) { m_names.append(name); }
    const QStringList &names() const { return m_names; }

private:
    QStringList m_names;
};

// What every area builds on: the one clock, the origins, the runner's messenger, the one secure
// storage, the host name, the support folder, the local database and the app settings. The
// composition root fills it step by step (its steps interleave with the other areas'); test
// fixtures fill it with a fake clock, memory secure storage and a temporary support folder. Owns
// what it holds; UI thread only.
struct Foundation {
    Foundation(Clock &clock, ServiceOrigins origins, BinaryMessenger *messenger = nullptr);
    ~Foundation();
    Foundation(const Foundation &) = delete;
    Foundation &operator=(const Foundation &) = delete;

    // The one instance every store of secrets shares.
    void useSecureStorage(std::unique_ptr<SecureStorage> storage);
    // Read once; the API client and the session carry it.
    void readHostName();
    // Asks the platform for the support folder (created when missing).
    QCoro::Task<> findSupportDir();
    // The local database "velmar_term.sqlite" in `dir`, not opened yet.
    void buildDatabase(const QString &dir);
    // The settings store "settings.json" in the support folder and the app settings over it.
    void buildSettings();

    Clock &clock;
    const ServiceOrigins origins;
    BinaryMessenger *const messenger; // null where no runner is attached (fixtures)
    BuildTrace trace;

    QString hostName;
    QString supportDir;
    std::unique_ptr<SecureStorage> secureStorage;
    std::unique_ptr<LocalDatabase> database;
    std::unique_ptr<JsonSettingsStore> settingsStore;
    std::unique_ptr<AppSettings> settings;
};

} // namespace vt
