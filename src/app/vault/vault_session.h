#pragma once

#include "domain/async/lifetime.h"
#include "domain/models/account.h"
#include "domain/models/recovery_key.h"
#include "domain/models/secret_bytes.h"
#include "domain/ports/device_vault_store.h"
#include "domain/ports/term_vault_api.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <optional>

namespace vt {

class AuthSession;
class DeviceVaultStore;
class VaultCipher;

enum class VaultStatus {
    locked,        // nobody signed in, or not looked yet
    checking,      // a check of the signed-in account's vault is running
    needsCreate,   // the account has no vault on the service
    needsRecovery, // a vault exists, and no device copy here opens it
    open,          // the vault key is in memory
    unavailable,   // the service cannot be reached and no device copy here opens
};

// A new vault before it is created. Move-only: it carries the new vault key.
struct VaultDraft {
    RecoveryKey recoveryKey;
    SecretBytes vaultKey;
};

// Decides, for the signed-in account, whether the vault exists and whether this machine can open
// it, and holds the vault key while it is open. Keeps the vault key wrapped twice: on the service
// under the recovery key, and here under a device key (so later sign-ins open without the recovery
// key, and without the service). Built by start-up right after the auth session; UI thread.
// `changed()` fires on every status change and whenever the record is replaced.
class VaultSession : public QObject
{
    Q_OBJECT
public:
    VaultSession(TermVaultApi &api, DeviceVaultStore &store, VaultCipher &cipher, QObject *parent = nullptr);
    ~VaultSession() override;

    // Follows the auth session from now on; runs the follow step once at once.
    void follow(AuthSession &auth);

    QCoro::Task<> check(Account account);
    // Re-reads the record while open; failures go to the caller.
    QCoro::Task<> refresh();
    void lock(bool forgetDevice);
    QCoro::Task<VaultDraft> draft();
    QCoro::Task<> create(VaultDraft draft);
    // False when the key does not open the vault or the service has no vault.
    QCoro::Task<bool> openWithRecovery(RecoveryKey key);
    QCoro::Task<> changeRecoveryKey(RecoveryKey key);
    QCoro::Task<> setRetention(std::int64_t days);
    QCoro::Task<> reset(QString confirmEmail);

    VaultStatus status() const { return m_status; }
    const std::optional<Account> &account() const { return m_account; }
    const std::optional<VaultRecord> &record() const { return m_record; }
    // Only while open. The session is the key's one holder: a caller that keeps it takes a copy.
    const std::optional<SecretBytes> &vaultKey() const { return m_vaultKey; }
    const std::optional<QString> &vaultId() const { return m_vaultId; }

Q_SIGNALS:
    void changed();

private:
    void followStep();
    void setStatus(VaultStatus status);
    void dropKey();
    Account requireAccount() const;
    QCoro::Task<bool> openWithDevice(QString accountId, DeviceVaultEntry entry, RunToken run);
    QCoro::Task<> noteVersion(QString accountId, std::int64_t version);
    QCoro::Task<> keep(QString accountId, VaultRecord record, SecretBytes vaultKey, RunToken run);

    TermVaultApi &m_api;
    DeviceVaultStore &m_store;
    VaultCipher &m_cipher;
    AuthSession *m_auth = nullptr;
    bool m_wasSignedIn = false;

    VaultStatus m_status = VaultStatus::locked;
    std::optional<Account> m_account;
    std::optional<VaultRecord> m_record;
    // Counts the records stored from the answer of a change, so that a reading that was already
    // under way does not put the older record back.
    std::uint64_t m_recordChanges = 0;
    std::optional<SecretBytes> m_vaultKey;
    std::optional<QString> m_vaultId;
    // Restarted by lock: a step that started before it leaves its result unused.
    Lifetime m_life;
};

} // namespace vt
