/*
 * Turns each change of the vault session into a step on a serial chain, and the step compares what
 * should run with what does run. With an open vault, an account, a key and a vault id, item sync
 * is started and awaited first; the settings link, work logs and recorder are then set going
 * without waiting. Otherwise a running sync and the other two are stopped in turn. Coroutines that
 * use members take a life token before their first wait and check it afterwards, because the
 * follower may be gone by then.
 */
#include "app/sync/sync_follower.h"

#include "app/auth/auth_session.h"
#include "app/logs/output_recorder.h"
#include "app/logs/work_log_book.h"
#include "app/settings/app_settings.h"
#include "app/sync/item_sync.h"
#include "app/vault/vault_session.h"
#include "domain/async/detached.h"

#include <QLoggingCategory>

namespace vt {

Q_LOGGING_CATEGORY(lcFollow, "vt.app.sync.follow")

namespace {

// For calls whose failure changes nothing here (a vault record re-read that the next signal repeats).
QCoro::Task<> quietly(QCoro::Task<> task)
{
    try {
        co_await task;
    } catch (...) {
        qCDebug(lcFollow).noquote() << QStringLiteral("무시한 실패: ") + describeException(std::current_exception());
    }
}

} // namespace

SyncFollower *followSync(AuthSession &auth, WorkLogBook &logs, OutputRecorder &recorder, AppSettings &settings,
                         ItemSync &items, VaultSession &vault)
{
    return new SyncFollower(auth, logs, recorder, settings, items, vault, &vault);
}

SyncFollower::SyncFollower(AuthSession &auth, WorkLogBook &logs, OutputRecorder &recorder, AppSettings &settings,
                           ItemSync &items, VaultSession &vault, QObject *parent)
    : QObject(parent)
    , m_auth(auth)
    , m_logs(logs)
    , m_recorder(recorder)
    , m_settings(settings)
    , m_items(items)
    , m_vault(vault)
{
    m_items.onVault = [this] { detach(quietly(m_vault.refresh()), lcFollow()); };
    m_items.onLogs = [this](std::int64_t seq) { m_logs.onSignal(seq); };
    m_items.onOutput = [this](const QString &session) { m_recorder.onSignal(session); };
    m_items.onConnected = [this] {
        detach(m_logs.syncNow(), lcFollow());
        detach(m_recorder.syncNow(), lcFollow());
        if (m_vault.status() == VaultStatus::open && !m_vault.record())
            detach(quietly(m_vault.refresh()), lcFollow());
        detach(m_auth.refreshAccount(), lcFollow(), QStringLiteral("계정 다시 읽기 실패: "));
    };
    m_items.onVaultReset = [this] {
        if (const std::optional<Account> &account = m_auth.account())
            detach(m_vault.check(*account), lcFollow(), QStringLiteral("보관함 확인 실패: "));
    };
    connect(&m_vault, &VaultSession::changed, this, &SyncFollower::react);
    // The signal tells only of later changes, so a vault that is already open is picked up here.
    // The hooks are set by now, so a sync started by this call finds them in place.
    react();
}

void SyncFollower::react()
{
    if (const std::optional<VaultRecord> &record = m_vault.record())
        m_logs.setRetentionDays(int(record->logRetentionDays));
    // A step reads the state when it runs, not when it was queued. If the vault opens, closes and
    // opens again while an earlier step waits, the later ones all see it open: one starts the sync
    // and the rest return at once.
    detach(m_chain.run<void>([this] { return step(); }), lcFollow(), QStringLiteral("동기화 시작·멈춤 실패: "));
}

QCoro::Task<> SyncFollower::step()
{
    const RunToken life = m_life.token();
    const bool open =
        m_vault.status() == VaultStatus::open && m_auth.account() && m_vault.vaultKey() && m_vault.vaultId();
    if (open) {
        if (m_items.isStarted())
            co_return;
        // Account, key and vault id are copied before the first wait, since the vault may close
        // while the device is being read. The step queued by that change then stops what this one
        // started.
        const Account account = *m_auth.account();
        // Each of the three keeps a copy of its own, wiped when it stops.
        const SecretBytes key = m_vault.vaultKey()->copy();
        const QString vaultId = *m_vault.vaultId();
        auto asking = m_auth.device();
        const DeviceInfo device = co_await asking;
        if (!life.alive())
            co_return;
        SecretBytes itemsKey = key.copy();
        auto starting = m_items.start(account, std::move(itemsKey), device.deviceId, vaultId);
        co_await starting;
        if (!life.alive())
            co_return;
        // Not awaited: linkSettings waits for the first pull, which may be long in coming while
        // offline, and a step held here would keep a later close of the vault from stopping
        // anything.
        detach(linkSettings(account), lcFollow(), QStringLiteral("설정 동기화 실패: "));
        if (!m_logs.isStarted()) {
            SecretBytes logsKey = key.copy();
            detach(m_logs.start(account, std::move(logsKey), device.deviceId), lcFollow(),
                   QStringLiteral("작업 기록 시작 실패: "));
        }
        if (!m_recorder.isStarted()) {
            SecretBytes recorderKey = key.copy();
            detach(m_recorder.start(account, std::move(recorderKey)), lcFollow(),
                   QStringLiteral("출력 기록 시작 실패: "));
        }
    } else if (m_items.isStarted()) {
        unlinkSettings();
        // Local rows go only when the person ended the session (or the grant was ended on purpose);
        // otherwise they wait for the next sign-in.
        const bool forget = m_auth.status() != AuthStatus::signedIn && m_auth.endedOnPurpose();
        // Decided once, before the waits, so all three are stopped alike. Still signed in with the
        // vault closed gives false; no longer signed in with endedOnPurpose() true gives true.
        auto stoppingItems = m_items.stop(forget);
        co_await stoppingItems;
        if (!life.alive())
            co_return;
        auto stoppingLogs = m_logs.stop(forget);
        co_await stoppingLogs;
        if (!life.alive())
            co_return;
        auto stoppingRecorder = m_recorder.stop(forget);
        co_await stoppingRecorder;
    }
}

void SyncFollower::unlinkSettings()
{
    disconnect(m_localSettingsLink);
    m_localSettingsLink = {};
    disconnect(m_settingsLink);
    m_settingsLink = {};
}

void SyncFollower::applyRemote(const Json &document)
{
    try {
        m_settings.applyRemote(document);
    } catch (...) {
        qCWarning(lcFollow).noquote() << QStringLiteral("동기화된 설정 적용 실패: ")
                                                        + describeException(std::current_exception());
    }
}

QCoro::Task<> SyncFollower::uploadSettings(QString id)
{
    const RunToken life = m_life.token();
    // Counts overlapping saves: two quick changes make it 2, and the first to finish leaves 1, so
    // announced settings stay ignored until both are done. A failed save is held in `failed` so
    // that the count drops before the rethrow.
    ++m_settingsSaves;
    std::exception_ptr failed;
    try {
        auto saving = m_items.save(ItemKind::settings, id, m_settings.toJson());
        co_await saving;
    } catch (...) {
        failed = std::current_exception();
    }
    if (!life.alive())
        co_return;
    --m_settingsSaves;
    if (failed)
        std::rethrow_exception(failed);
}

QCoro::Task<> SyncFollower::linkSettings(Account account)
{
    const QString id = account.id;
    if (const std::optional<LiveItem> live = m_items.item(id); live && live->data)
        applyRemote(*live->data);
    unlinkSettings();
    m_settingsLink = connect(&m_items, &ItemSync::itemChanged, this, [this, id](const LiveItem &item) {
        // Only what came from elsewhere: this machine's own pending change is not applied back.
        if (item.kind == ItemKind::settings && item.id == id && !item.pending && item.data && !item.deleted
            && m_settingsSaves == 0)
            applyRemote(*item.data);
    });
    m_localSettingsLink = connect(&m_settings, &AppSettings::localChanged, this, [this, id] {
        // Saving while stopped would throw StateError, and the id check keeps these settings out
        // of another account's items.
        if (m_items.isStarted() && m_items.account()->id == id)
            detach(uploadSettings(id), lcFollow(), QStringLiteral("설정 올리기 실패: "));
    });

    // An account without settings on the service takes this machine's, once the first pull has
    // shown there are none.
    const RunToken life = m_life.token();
    auto pulling = m_items.firstPull();
    const bool pulled = co_await pulling;
    if (!life.alive())
        co_return;
    // All of it is checked again because the wait may have outlasted this sync. If a settings
    // change was uploaded meanwhile, the item exists by now and no second save is made.
    if (pulled && m_items.isStarted() && m_items.account()->id == id && !m_items.item(id)) {
        auto saving = m_items.save(ItemKind::settings, id, m_settings.toJson());
        co_await saving;
    }
}

} // namespace vt
