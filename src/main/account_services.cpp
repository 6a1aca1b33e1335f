/*
 * Wires the account services one step at a time, each step storing its result in a member that
 * later steps dereference. The session store and login come first, then the API client over both,
 * then the account client and auth session, and last the trail, vault and device clients. Calling
 * a step early would dereference an empty pointer. Signals from the login and the API client are
 * routed to the auth session, and what was built is reported to the foundation's trace.
 */
#include "main/account_services.h"

#include "app/auth/auth_session.h"
#include "app/auth/auth_trail.h"
#include "app/settings/app_settings.h"
#include "app/vault/vault_session.h"
#include "data/crypto/aes_gcm_vault_cipher.h"
#include "data/remote/oauth_login.h"
#include "data/remote/term_devices_client.h"
#include "data/remote/term_vault_client.h"
#include "data/remote/velmar_account_client.h"
#include "data/remote/velmar_api_client.h"
#include "data/secure/file_device_vault_store.h"
#include "data/secure/secret_service_session_store.h"
#include "domain/ports/secure_storage.h"
#include "main/foundation.h"

namespace vt {

AccountServices::AccountServices(Foundation &foundation)
    : foundation(foundation)
{
}

// Defaulted here rather than in the header, which only forward-declares the services; unique_ptr
// needs their complete types to delete them.
AccountServices::~AccountServices() = default;

void AccountServices::buildSessionStore()
{
    // Nothing is read yet: a missing Secret Service shows first when the session is restored.
    sessionStore = std::make_unique<SecretServiceSessionStore>(*foundation.secureStorage);
    foundation.trace.built(QStringLiteral("SecretServiceSessionStore"));
}

void AccountServices::buildLogin(LinkOpener &opener)
{
    // This local hides the member `api`, which buildClients() fills later.
    const QUrl api = foundation.origins.api();
    OAuthConfig config{foundation.origins.auth, foundation.origins.auth, api.toString()};
    login = std::make_unique<OAuthLogin>(config, opener, foundation.clock);
    foundation.trace.built(QStringLiteral("OAuthLogin"));
}

void AccountServices::buildClients()
{
    api = std::make_unique<VelmarApiClient>(foundation.origins.api(), foundation.hostName, *login, *sessionStore,
                                            foundation.clock);
    foundation.trace.built(QStringLiteral("VelmarApiClient"));
    accountClient = std::make_unique<VelmarAccountClient>(*api, *login, *sessionStore);
    foundation.trace.built(QStringLiteral("VelmarAccountClient"));
    auth = std::make_unique<AuthSession>(*accountClient, *sessionStore, foundation.hostName);
    foundation.trace.built(QStringLiteral("AuthSession"));
    // With the auth session as context object, Qt drops these connections when either end is
    // destroyed.
    QObject::connect(api.get(), &VelmarApiClient::sessionEnded, auth.get(), &AuthSession::sessionEnded);
    QObject::connect(login.get(), &OAuthLogin::browserFailed, auth.get(), &AuthSession::browserFailed);
}

void AccountServices::buildTrail()
{
    trail = std::make_unique<AuthTrail>(foundation.supportDir + QStringLiteral("/auth.log"), foundation.clock);
    foundation.trace.built(QStringLiteral("AuthTrail"));
    // The trail outlives the three (it is torn down last in this area).
    AuthTrail *t = trail.get();
    // Captures the raw pointer by value, so the connections don't depend on this function's
    // locals. Lines noted before this step runs don't reach the trail.
    auto note = [t](const QString &line) { t->note(line); };
    // The auth session is the context for all three connections. Members are destroyed in reverse
    // declaration order, so it goes before the API client and the login, and their notes stop
    // being written from then on.
    QObject::connect(login.get(), &OAuthLogin::noted, auth.get(), note);
    QObject::connect(api.get(), &VelmarApiClient::noted, auth.get(), note);
    QObject::connect(auth.get(), &AuthSession::noted, auth.get(), note);
}

void AccountServices::buildVault()
{
    vaultClient = std::make_unique<TermVaultClient>(*api);
    foundation.trace.built(QStringLiteral("TermVaultClient"));
    deviceVaults = std::make_unique<FileDeviceVaultStore>(foundation.supportDir, *foundation.secureStorage);
    foundation.trace.built(QStringLiteral("FileDeviceVaultStore"));
    vaultCipher = std::make_unique<AesGcmVaultCipher>();
    foundation.trace.built(QStringLiteral("AesGcmVaultCipher"));
    vault = std::make_unique<VaultSession>(*vaultClient, *deviceVaults, *vaultCipher);
    foundation.trace.built(QStringLiteral("VaultSession"));
    // Comes after buildClients(), since it dereferences the auth session.
    vault->follow(*auth);
}

QCoro::Task<> AccountServices::adoptDeviceId(AppSettings &settings)
{
    try {
        // The named task lives in the coroutine frame across the suspension. `settings` is held by
        // reference, so it and this object must outlive the returned task.
        auto asking = auth->device();
        const DeviceInfo device = co_await asking;
        // Reached only when the read succeeds; on failure the settings keep their previous value.
        // Exceptions other than SecureStorageError pass on to the awaiting caller.
        settings.setDeviceId(device.deviceId);
    } catch (const SecureStorageError &e) {
        // No device id without secure storage; the app opens signed out and asks for it again
        // when a sign-in needs it.
        qCWarning(lcStartup).noquote() << QStringLiteral("기기 식별자 읽기 실패: ") + e.message();
    }
}

void AccountServices::buildDevicesClient()
{
    devicesClient = std::make_unique<TermDevicesClient>(*api);
    foundation.trace.built(QStringLiteral("TermDevicesClient"));
}

} // namespace vt
