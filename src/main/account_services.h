#pragma once

#include <qcoro/qcorotask.h>

#include <memory>

namespace vt {

struct Foundation;
class AppSettings;
class LinkOpener;
class SessionStore;
class OAuthLogin;
class VelmarApiClient;
class VelmarAccountClient;
class AuthSession;
class AuthTrail;
class TermVaultClient;
class TermDevicesClient;
class FileDeviceVaultStore;
class AesGcmVaultCipher;
class VaultSession;

// The account area: the session store over the foundation's secure storage, sign-in through the
// browser, the API and account clients, the auth session with its trail, and the vault session
// following it. Built in the order of the start-up steps (the root interleaves them with the
// foundation's); fixtures call the same steps. Owns its services; UI thread only.
struct AccountServices {
    explicit AccountServices(Foundation &foundation);
    ~AccountServices();
    AccountServices(const AccountServices &) = delete;
    AccountServices &operator=(const AccountServices &) = delete;

    void buildSessionStore();
    // Sign-in sends the person to the browser through `opener`.
    void buildLogin(LinkOpener &opener);
    // The API client, the account client and the auth session (needs the host name).
    void buildClients();
    // The sign-in trail "auth.log" in the support folder, fed by the login, the API client and the session.
    void buildTrail();
    // Vault client, device vault store, cipher and the vault session following the auth session.
    void buildVault();
    // The device id into the settings; without secure storage there is none yet (logged).
    QCoro::Task<> adoptDeviceId(AppSettings &settings);
    void buildDevicesClient();

    Foundation &foundation;
    // First, so it outlives the three that write to it.
    std::unique_ptr<AuthTrail> trail;
    std::unique_ptr<SessionStore> sessionStore;
    std::unique_ptr<OAuthLogin> login;
    std::unique_ptr<VelmarApiClient> api;
    std::unique_ptr<VelmarAccountClient> accountClient;
    std::unique_ptr<AuthSession> auth;
    std::unique_ptr<TermVaultClient> vaultClient;
    std::unique_ptr<FileDeviceVaultStore> deviceVaults;
    std::unique_ptr<AesGcmVaultCipher> vaultCipher;
    std::unique_ptr<VaultSession> vault;
    std::unique_ptr<TermDevicesClient> devicesClient;
};

} // namespace vt
