/*
 * Obtains, holds and drops the vault key of the signed-in account. Sign-in leads to check, which
 * weighs the device's copy against the service's record and settles the status; create and
 * openWithRecovery both finish in keep, which stores a device copy and then opens the vault. Key,
 * vault id, record and account are shared by these coroutines, so they take a run token at their
 * start and test it after awaits. A lock restarts the lifetime behind those tokens, so work begun
 * before it does not reopen the vault.
 */
#include "app/vault/vault_session.h"

#include "app/auth/auth_session.h"
#include "domain/async/detached.h"
#include "domain/models/api_failure.h"
#include "domain/ports/device_vault_store.h"
#include "domain/ports/vault_cipher.h"
#include "domain/rules/vault_aad.h"

#include <QLoggingCategory>

namespace vt {

Q_LOGGING_CATEGORY(lcVault, "vt.app.vault")

namespace {

constexpr int kCryptoVersion = 1;

// A free coroutine with the cipher as parameter: its frame holds the pointer itself, so it does
// not depend on the lambda that started it staying alive.
QCoro::Task<SecretBytes> newKeyFrom(VaultCipher *cipher)
{
    auto making = cipher->newKey();
    SecretBytes key = co_await making;
    co_return key;
}

} // namespace

VaultSession::VaultSession(TermVaultApi &api, DeviceVaultStore &store, VaultCipher &cipher, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_store(store)
    , m_cipher(cipher)
{
}

VaultSession::~VaultSession()
{
    // Ended first, so that coroutines still waiting find their token dead and leave the session's
    // members alone.
    m_life.end();
    dropKey();
}

void VaultSession::follow(AuthSession &auth)
{
    if (m_auth)
        disconnect(m_auth, nullptr, this, nullptr);
    m_auth = &auth;
    connect(m_auth, &AuthSession::changed, this, &VaultSession::followStep);
    // Run once by hand, because a session that is already signed in may not emit a change.
    followStep();
}

// Acts on the edges only: further changes while signed in start no second check, and further ones
// while signed out do not lock again.
void VaultSession::followStep()
{
    const bool signedIn = m_auth->status() == AuthStatus::signedIn;
    if (signedIn && !m_wasSignedIn && m_auth->account())
        detach(check(*m_auth->account()), lcVault(), QStringLiteral("금고 확인 실패: "));
    // A sign-out on purpose also deletes the device's copy. After any other end the copy stays, so
    // the next sign-in can open the vault without the recovery key.
    if (!signedIn && m_wasSignedIn)
        lock(m_auth->endedOnPurpose());
    m_wasSignedIn = signedIn;
}

void VaultSession::setStatus(VaultStatus status)
{
    m_status = status;
    Q_EMIT changed();
}

// Key and vault id go together, as refresh uses the id to tell which vault the held key belongs
// to.
void VaultSession::dropKey()
{
    m_vaultKey.reset(); // wipes the key
    m_vaultId.reset();
}

// Returns a copy, so callers keep their account across awaits even if a lock resets the member.
Account VaultSession::requireAccount() const
{
    if (!m_account)
        throw ApiFailure(401, QStringLiteral("AUTH_REQUIRED"));
    return *m_account;
}

// Settles the status after sign-in, and again when refresh finds the vault gone or replaced. The
// outcome is open, needsCreate, needsRecovery or unavailable, unless the run ends first.
QCoro::Task<> VaultSession::check(Account account)
{
    const RunToken run = m_life.token();
    const QString accountId = account.id;
    m_account = account;
    setStatus(VaultStatus::checking);

    // Read before the service is asked, so the copy is at hand if the service cannot be reached.
    auto reading = m_store.read(accountId);
    const std::optional<DeviceVaultEntry> entry = co_await reading;
    if (!run)
        co_return;

    std::optional<VaultRecord> record;
    bool reached = true;
    try {
        auto asking = m_api.current();
        record = co_await asking;
    } catch (const ApiOffline &offline) {
        qCInfo(lcVault).noquote() << QStringLiteral("금고 서비스에 닿지 못함: ") + offline.text();
        reached = false;
    } catch (const ApiFailure &failure) {
        // Any other refusal leaves no decision to wait for: treat it as unreachable, so the device
        // copy still opens and otherwise the unavailable screen offers its retry.
        qCWarning(lcVault).noquote() << QStringLiteral("금고 기록 읽기 실패: ") + failure.text();
        reached = false;
    }
    if (!run)
        co_return;

    // Offline, the device copy alone may open the vault. The record is not set on this path, which
    // is why openWithRecovery and changeRecoveryKey fetch one when it is missing.
    if (!reached) {
        if (entry) {
            auto opening = openWithDevice(accountId, *entry, run);
            const bool opened = co_await opening;
            if (opened || !run)
                co_return;
        }
        setStatus(VaultStatus::unavailable);
        co_return;
    }

    m_record = record;
    if (!record) {
        // The service has no vault for this account, so a copy left on the device belongs to one
        // that no longer exists.
        if (entry) {
            auto clearing = m_store.clear(accountId);
            co_await clearing;
            if (!run)
                co_return;
        }
        dropKey();
        setStatus(VaultStatus::needsCreate);
        co_return;
    }

    // A copy is tried only for the vault the service names: with a copy of vault A and a record
    // for vault B, this is skipped and the recovery key is asked for.
    if (entry && entry->vaultId == record->id) {
        auto opening = openWithDevice(accountId, *entry, run);
        const bool opened = co_await opening;
        if (!run)
            co_return;
        if (opened) {
            // A changed recovery key wraps the same vault key anew, so the device copy still
            // opens. Only its number lags, say 1 against the record's 2, and is brought up to
            // date.
            if (entry->recoveryKeyVersion != record->recoveryKeyVersion) {
                auto noting = noteVersion(accountId, record->recoveryKeyVersion);
                co_await noting;
            }
            co_return;
        }
    }
    dropKey();
    setStatus(VaultStatus::needsRecovery);
}

// False means either that the copy did not open or that the run ended meanwhile, so callers test
// the run themselves. The associated data must be built from the same account and vault id as in
// keep, or the copy will not open.
QCoro::Task<bool> VaultSession::openWithDevice(QString accountId, DeviceVaultEntry entry, RunToken run)
{
    auto getting = m_store.deviceKey(accountId, [cipher = &m_cipher]() { return newKeyFrom(cipher); });
    SecretBytes deviceKey = co_await getting;
    auto opening = m_cipher.openKey(deviceKey, entry.wrapped, deviceWrapAad(accountId, entry.vaultId));
    std::optional<SecretBytes> vaultKey = co_await opening;
    deviceKey.clear();
    if (!vaultKey || !run)
        co_return false;
    dropKey();
    m_vaultKey = std::move(vaultKey);
    m_vaultId = entry.vaultId;
    setStatus(VaultStatus::open);
    co_return true;
}

// Reads the entry afresh and changes only the version, leaving the vault id and wrapped key as
// stored. A missing entry stays missing.
QCoro::Task<> VaultSession::noteVersion(QString accountId, std::int64_t version)
{
    auto reading = m_store.read(accountId);
    std::optional<DeviceVaultEntry> entry = co_await reading;
    if (!entry)
        co_return;
    entry->recoveryKeyVersion = version;
    auto writing = m_store.write(accountId, *entry);
    co_await writing;
}

// Wraps the vault key with the device key, stores that, and only then opens. If storing throws,
// the session has not taken the key and the status is unchanged.
QCoro::Task<> VaultSession::keep(QString accountId, VaultRecord record, SecretBytes vaultKey, RunToken run)
{
    auto getting = m_store.deviceKey(accountId, [cipher = &m_cipher]() { return newKeyFrom(cipher); });
    SecretBytes deviceKey = co_await getting;
    auto sealing = m_cipher.sealKey(deviceKey, vaultKey, deviceWrapAad(accountId, record.id));
    const QString wrapped = co_await sealing;
    deviceKey.clear();
    if (!run)
        co_return;
    auto writing = m_store.write(accountId, DeviceVaultEntry{record.id, record.recoveryKeyVersion, wrapped});
    co_await writing;
    if (!run)
        co_return;
    dropKey();
    m_vaultKey = std::move(vaultKey);
    m_vaultId = record.id;
    m_record = record;
    setStatus(VaultStatus::open);
    // The vault is open by now, so a failure to tell the service is logged and goes no further.
    try {
        auto marking = m_api.markOpenedHere();
        co_await marking;
    } catch (const std::exception &e) {
        qCInfo(lcVault).noquote() << QStringLiteral("금고 열림 알림 실패: ") + QString::fromUtf8(e.what());
    }
}

// Fetches the record again while the vault is open; in any other status it does nothing.
QCoro::Task<> VaultSession::refresh()
{
    if (!m_account || m_status != VaultStatus::open)
        co_return;
    const Account account = *m_account;
    const RunToken run = m_life.token();
    // Remembered to spot a change made during the wait. If the recovery key goes from version 1 to
    // 2 meanwhile, the counter has moved, and an answer still saying 1 is dropped instead of
    // overwriting the newer record.
    const std::uint64_t changes = m_recordChanges;
    auto asking = m_api.current();
    const std::optional<VaultRecord> record = co_await asking;
    if (!run || m_status != VaultStatus::open)
        co_return;
    // A change answered meanwhile holds the newer record.
    if (m_recordChanges != changes)
        co_return;
    // Another vault than the one held or open (reset and re-created elsewhere) is checked afresh,
    // never adopted under the open key.
    const bool otherVault =
        record && ((m_record && m_record->id != record->id) || (m_vaultId && *m_vaultId != record->id));
    if (!record || otherVault) {
        auto checking = check(account);
        co_await checking;
        co_return;
    }
    m_record = record;
    Q_EMIT changed();
}

// The lifetime is restarted first, so waiting steps cannot put a key back afterwards. The account
// is copied before it is reset, because clearing the device copy needs its id.
void VaultSession::lock(bool forgetDevice)
{
    m_life.restart();
    const std::optional<Account> account = m_account;
    dropKey();
    m_record.reset();
    m_account.reset();
    setStatus(VaultStatus::locked);
    if (forgetDevice && account)
        detach(m_store.clear(account->id), lcVault(), QStringLiteral("기기 금고 사본 삭제 실패: "));
}

// Makes a recovery key and a vault key without touching the session or the service; nothing is
// kept until the draft is handed to create.
QCoro::Task<VaultDraft> VaultSession::draft()
{
    auto making = m_cipher.newKey();
    SecretBytes key = co_await making;
    VaultDraft result{RecoveryKey::generate(), std::move(key)};
    co_return result;
}

QCoro::Task<> VaultSession::create(VaultDraft draft)
{
    const Account account = requireAccount();
    const RunToken run = m_life.token();
    auto deriving = m_cipher.wrappingKey(draft.recoveryKey, account.id);
    SecretBytes wrappingKey = co_await deriving;
    // The wrapped key is bound to version 1. openWithRecovery builds the same data from the
    // record's version, so a new vault's record has to carry 1 for it to open.
    auto sealing = m_cipher.sealKey(wrappingKey, draft.vaultKey, vaultKeyAad(account.id, 1));
    const QString wrapped = co_await sealing;
    wrappingKey.clear();
    auto creating = m_api.create(wrapped, kCryptoVersion);
    const VaultRecord record = co_await creating;
    // After a lock the vault exists at the service but this device holds no copy, so the next
    // check that reaches the service ends in needsRecovery.
    if (!run)
        co_return;
    auto keeping = keep(account.id, record, std::move(draft.vaultKey), run);
    co_await keeping;
}

// False covers a key that does not open the vault, an account without a vault and a run that
// ended; failures of the service or store are thrown.
QCoro::Task<bool> VaultSession::openWithRecovery(RecoveryKey key)
{
    const Account account = requireAccount();
    const RunToken run = m_life.token();
    std::optional<VaultRecord> record = m_record;
    if (!record) {
        auto asking = m_api.current();
        record = co_await asking;
        if (!run)
            co_return false;
        if (!record) {
            setStatus(VaultStatus::needsCreate);
            co_return false;
        }
        m_record = record;
    }
    auto deriving = m_cipher.wrappingKey(key, account.id);
    SecretBytes wrappingKey = co_await deriving;
    auto opening =
        m_cipher.openKey(wrappingKey, record->wrappedVaultKey, vaultKeyAad(account.id, record->recoveryKeyVersion));
    std::optional<SecretBytes> vaultKey = co_await opening;
    wrappingKey.clear();
    if (!vaultKey || !run)
        co_return false;
    auto keeping = keep(account.id, *record, std::move(*vaultKey), run);
    co_await keeping;
    // keep returns quietly when a lock cuts it short, so success is read from the run and the
    // status.
    const bool opened = run && m_status == VaultStatus::open;
    co_return opened;
}

// Wraps the unchanged vault key under a new recovery key, so the device copy stays usable. Needs
// the vault open, else it throws.
QCoro::Task<> VaultSession::changeRecoveryKey(RecoveryKey key)
{
    const Account account = requireAccount();
    if (!m_vaultKey)
        throw ApiFailure(409, QStringLiteral("VAULT_LOCKED"));
    // A copy of its own: a lock while this waits wipes the session's key.
    const SecretBytes vaultKey = m_vaultKey->copy();
    const RunToken run = m_life.token();
    std::optional<VaultRecord> record = m_record;
    if (!record) {
        auto asking = m_api.current();
        record = co_await asking;
        if (!record)
            throw ApiFailure(404, QStringLiteral("VAULT_NOT_FOUND"));
    }
    const std::int64_t version = record->recoveryKeyVersion;
    auto deriving = m_cipher.wrappingKey(key, account.id);
    SecretBytes wrappingKey = co_await deriving;
    // Sealed for the version to come but sent with the current one: from version 3, the seal is
    // bound to 4 while the service is told 3.
    auto sealing = m_cipher.sealKey(wrappingKey, vaultKey, vaultKeyAad(account.id, version + 1));
    const QString wrapped = co_await sealing;
    wrappingKey.clear();

    // The refusal is carried out of the handler because C++ allows no co_await inside a catch
    // block.
    bool changedElsewhere = false;
    std::optional<ApiFailure> refusal;
    std::int64_t next = 0;
    try {
        auto changing = m_api.changeRecoveryKey(wrapped, version);
        next = co_await changing;
    } catch (const ApiFailure &failure) {
        if (failure.error != QLatin1String("RECOVERY_KEY_CHANGED"))
            throw;
        changedElsewhere = true;
        refusal = failure;
    }
    if (changedElsewhere) {
        // Start a retry from the service's version.
        auto asking = m_api.current();
        const std::optional<VaultRecord> fresh = co_await asking;
        if (fresh && run) {
            m_record = fresh;
            Q_EMIT changed();
        }
        // Still thrown after the record is renewed: the caller learns that this change was
        // refused, and a new attempt begins from the fresh version.
        throw *refusal;
    }
    // The service has taken the change even if a lock came meanwhile. The device entry then keeps
    // its old version until a later check corrects it.
    if (!run)
        co_return;
    m_record = record->copyWith(next, wrapped);
    ++m_recordChanges;
    auto noting = noteVersion(account.id, next);
    co_await noting;
    Q_EMIT changed();
}

QCoro::Task<> VaultSession::setRetention(std::int64_t days)
{
    const RunToken run = m_life.token();
    auto changing = m_api.changeRetention(days);
    const VaultRecord record = co_await changing;
    if (!run)
        co_return;
    m_record = record;
    // Counted as a change, so a refresh that was already waiting does not put an older record
    // back.
    ++m_recordChanges;
    Q_EMIT changed();
}

// The service goes first: if it refuses, the exception leaves the device copy and the open key
// untouched. The account stays set, so create can follow straight away.
QCoro::Task<> VaultSession::reset(QString confirmEmail)
{
    const Account account = requireAccount();
    const RunToken run = m_life.token();
    auto resetting = m_api.reset(confirmEmail);
    co_await resetting;
    if (!run)
        co_return;
    auto clearing = m_store.clear(account.id);
    co_await clearing;
    m_record.reset();
    dropKey();
    setStatus(VaultStatus::needsCreate);
}

} // namespace vt
