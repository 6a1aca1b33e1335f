#pragma once

#include "domain/async/completer.h"
#include "domain/async/lifetime.h"
#include "domain/async/serial_chain.h"
#include "domain/models/ai_policy.h"
#include "domain/models/json.h"
#include "domain/models/notify_prefs.h"
#include "domain/models/settings_choices.h"
#include "domain/models/terminal_prefs.h"
#include "domain/ports/settings_store.h"

#include <QObject>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <optional>

namespace vt {

// The settings that travel as the synchronised document (the body of the settings item), in the
// document's key order. A new synced setting is a field here plus its line in `toJson` and in
// `mergeJson`.
struct SyncedSettings {
    ThemeMode themeMode = ThemeMode::dark;
    TerminalPrefs terminal;
    AiPolicy ai;
    NotifyPrefs notify;
    bool tunnelPublicOk = false;
    WindowCloseAction closeAction = WindowCloseAction::ask;
    StartScreen startScreen = StartScreen::automatic;

    friend bool operator==(const SyncedSettings &, const SyncedSettings &) = default;

    Json toJson() const;
    // Takes every present and usable part of a document from another machine; a missing or
    // unusable part keeps its value. Throws JsonReadError, leaving `*this` unchanged, when the
    // document is not an object or its terminal object cannot be read.
    void mergeJson(const Json &document);
};

// Every setting of the app in one change-notifying object. The theme mode, terminal preferences,
// start screen and the Cloudflare note live in the local settings file; all but the Cloudflare
// note also travel as the synchronised settings document. Each change notifies, queues a save of
// the file (saves run one after another, the last one wins) and, when made on this machine, emits
// `localChanged()` so the sync follower can upload it. Remote documents are merged by `applyRemote`
// and never sent back. Owned by the composition root; UI thread only.
class AppSettings : public QObject
{
    Q_OBJECT
public:
    explicit AppSettings(SettingsStore &store, QObject *parent = nullptr);
    ~AppSettings() override;

    const SyncedSettings &synced() const { return m_synced; }
    ThemeMode themeMode() const { return m_synced.themeMode; }
    const TerminalPrefs &terminal() const { return m_synced.terminal; }
    const AiPolicy &ai() const { return m_synced.ai; }
    const NotifyPrefs &notify() const { return m_synced.notify; }
    bool tunnelPublicOk() const { return m_synced.tunnelPublicOk; }
    StartScreen startScreen() const { return m_synced.startScreen; }
    bool hadCloudflare() const { return m_hadCloudflare; }
    WindowCloseAction closeAction() const { return m_synced.closeAction; }
    const std::optional<QString> &deviceId() const { return m_deviceId; }

    // Set once by start-up when this machine's device id is known; not a setting of its own.
    void setDeviceId(const QString &deviceId) { m_deviceId = deviceId; }

    // Reads the store once at start-up: notifies when something was stored; never saves.
    QCoro::Task<> load();

    // This machine's grade for agents: development when the AI policy lists it so, else staging.
    ServerGrade localGrade() const { return m_synced.ai.gradeFor(m_deviceId); }

    // Each setter does nothing when the value equals the current one.
    void setThemeMode(ThemeMode mode);
    void setTerminal(const TerminalPrefs &prefs);
    void updateTerminal(const std::function<TerminalPrefs(const TerminalPrefs &)> &change);
    void setAi(const AiPolicy &policy);
    void setNotify(const NotifyPrefs &prefs);
    // One way only: once accepted, previews stay accepted.
    void setTunnelPublicOk();
    void setStartScreen(StartScreen screen);
    void setCloseAction(WindowCloseAction action);
    // Nothing until the device id is known; production is recorded as staging.
    void setLocalGrade(ServerGrade grade);
    // Saved to the file but never uploaded: it is about this machine only.
    void noteCloudflare(bool connected);

    // The synchronised document (the body of the settings item).
    Json toJson() const { return m_synced.toJson(); }
    // Merges a document from another machine; saves but never emits `localChanged()`.
    // Throws JsonReadError (before anything is stored) when the document is not an object or its
    // terminal object cannot be read.
    void applyRemote(const Json &document);

    // Completes when the save queued last *before this call* has finished; never fails.
    QCoro::Task<> pendingSave() const;

    // The snapshot the next save would write.
    SavedSettings savedSnapshot() const;

Q_SIGNALS:
    void changed();
    // A change made on this machine (not by `applyRemote`, not the Cloudflare note), after `changed()`.
    void localChanged();

private:
    // Stores `next` and runs `afterChange` unless it equals the current value.
    void setSynced(const SyncedSettings &next, bool local = true);
    void afterChange(bool local = true);
    void queueSave(SavedSettings snapshot);

    SettingsStore &m_store;
    SerialChain m_saves;
    std::shared_ptr<Completer<void>> m_pendingSave;

    SyncedSettings m_synced;
    bool m_hadCloudflare = false;
    std::optional<QString> m_deviceId;
    Lifetime m_life;
};

} // namespace vt
