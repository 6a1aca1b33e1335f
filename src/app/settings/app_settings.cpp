/*
 * Holds the settings in memory, announces changes, queues file saves and converts the synchronised
 * part to and from JSON. A setter for a synchronised value copies `m_synced`, alters one field and
 * hands the copy to `setSynced`, which drops an equal value and otherwise runs `afterChange`. That
 * emits the signals and gives a snapshot to `queueSave`, whose detached `runSave` waits its turn
 * on `m_saves`. Remote documents join at `setSynced` with `local` false, while `load` fills the
 * fields directly and so queues no save.
 */
#include "app/settings/app_settings.h"

#include "domain/async/detached.h"

#include <QLoggingCategory>

namespace vt {

Q_LOGGING_CATEGORY(lcSettings, "vt.app.settings")

namespace {

// A save whose turn comes after the settings went writes nothing: their store may be gone too.
QCoro::Task<> saveWhileAlive(RunToken run, SettingsStore *store, SavedSettings snapshot)
{
    if (!run.alive())
        co_return;
    QCoro::Task<> saving = store->save(std::move(snapshot));
    co_await saving;
}

// One queued save: waits its turn on the chain, writes the snapshot, and marks itself done
// whatever happened, so neither later saves nor the shutdown wait on a failure.
QCoro::Task<> runSave(SerialChain *chain, RunToken run, SettingsStore *store, SavedSettings snapshot,
                      std::shared_ptr<Completer<void>> done)
{
    try {
        // The step owns a copy of the snapshot, so later changes to the settings do not alter what
        // this save writes when its turn comes.
        std::function<QCoro::Task<>()> step = [run, store, snapshot] { return saveWhileAlive(run, store, snapshot); };
        QCoro::Task<> saving = chain->run<void>(std::move(step));
        co_await saving;
    } catch (...) {
        qCWarning(lcSettings).noquote() << QStringLiteral("설정 저장 실패: ")
                                                          + describeException(std::current_exception());
    }
    done->complete();
}

// Points into `document`, so the result is good only while that document lives unchanged. A
// missing key and a value of another type both give null.
const Json *objectAt(const Json &document, const char *key)
{
    auto it = document.find(key);
    return it != document.end() && it->is_object() ? &*it : nullptr;
}

// Accepts the null of `objectAt` so the two can be nested: for {"window": 3} `objectAt` gives
// null, this gives none, and `mergeJson` leaves `closeAction` alone.
std::optional<QString> textAt(const Json *object, const char *key)
{
    if (!object)
        return std::nullopt;
    auto it = object->find(key);
    if (it == object->end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

Json SyncedSettings::toJson() const
{
    Json j = Json::object();
    j["theme_mode"] = themeModeName(themeMode).toStdString();
    j["terminal"] = terminal.toJson();
    j["ai"] = ai.toJson();
    j["notify"] = notify.toJson();
    j["tunnel"] = Json{{"public_ok", tunnelPublicOk}};
    j["window"] = Json{{"close", windowCloseActionName(closeAction).toStdString()}};
    j["start"] = Json{{"screen", startScreenName(startScreen).toStdString()}};
    return j;
}

void SyncedSettings::mergeJson(const Json &document)
{
    if (!document.is_object())
        throw JsonReadError(QStringLiteral("settings document must be an object"));

    // Read into a copy: a faulty terminal object leaves every part as it was.
    SyncedSettings next = *this;
    // The fallback is the mode held now, not the default, so a name this build does not know
    // changes nothing.
    if (auto name = textAt(&document, "theme_mode"))
        next.themeMode = themeModeFromName(*name).value_or(themeMode);
    if (const Json *t = objectAt(document, "terminal"))
        next.terminal = TerminalPrefs::fromJson(*t);
    // Handed over whatever its JSON type, without the object check that `terminal` gets, so odd
    // types are left to `AiPolicy::fromJson`; `notify` works the same way.
    if (auto it = document.find("ai"); it != document.end())
        next.ai = AiPolicy::fromJson(*it);
    if (auto it = document.find("notify"); it != document.end())
        next.notify = NotifyPrefs::fromJson(*it);
    if (const Json *tunnel = objectAt(document, "tunnel")) {
        auto it = tunnel->find("public_ok");
        // Only a real JSON boolean counts; 1 or "true" leaves the present value.
        if (it != tunnel->end() && it->is_boolean())
            next.tunnelPublicOk = it->get<bool>();
    }
    if (auto name = textAt(objectAt(document, "window"), "close"))
        next.closeAction = windowCloseActionFromName(*name).value_or(closeAction);
    if (auto name = textAt(objectAt(document, "start"), "screen"))
        next.startScreen = startScreenFromName(*name).value_or(startScreen);
    *this = std::move(next);
}

AppSettings::AppSettings(SettingsStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_pendingSave(std::make_shared<Completer<void>>())
{
    // No save is queued yet, so the first completer starts out completed; otherwise `pendingSave`
    // would wait for a save that may never come.
    m_pendingSave->complete();
}

AppSettings::~AppSettings()
{
    // Ends the lifetime whose tokens the queued saves carry. `saveWhileAlive` looks at its token
    // when its turn comes, so this stops waiting saves but not one already inside the store.
    m_life.end();
}

QCoro::Task<> AppSettings::load()
{
    auto loading = m_store.load();
    std::optional<SavedSettings> saved = co_await loading;
    if (!saved)
        co_return;
    // Unlike in `mergeJson`, an unknown name here gives the default. The AI, notify, tunnel and
    // close-action fields are not in the file and keep their values.
    m_synced.themeMode = themeModeFromName(saved->themeMode).value_or(ThemeMode::dark);
    m_synced.terminal = saved->terminal;
    m_synced.startScreen = saved->startScreen
                               ? startScreenFromName(*saved->startScreen).value_or(StartScreen::automatic)
                               : StartScreen::automatic;
    m_hadCloudflare = saved->hadCloudflare;
    Q_EMIT changed();
}

void AppSettings::setSynced(const SyncedSettings &next, bool local)
{
    // Stops repeats early: a remote document that changes nothing causes no signal and no save,
    // and a slot that sets the same value again does not recurse.
    if (next == m_synced)
        return;
    m_synced = next;
    afterChange(local);
}

void AppSettings::setThemeMode(ThemeMode mode)
{
    SyncedSettings next = m_synced;
    next.themeMode = mode;
    setSynced(next);
}

void AppSettings::setTerminal(const TerminalPrefs &prefs)
{
    SyncedSettings next = m_synced;
    next.terminal = prefs;
    setSynced(next);
}

void AppSettings::updateTerminal(const std::function<TerminalPrefs(const TerminalPrefs &)> &change)
{
    setTerminal(change(m_synced.terminal));
}

void AppSettings::setAi(const AiPolicy &policy)
{
    SyncedSettings next = m_synced;
    next.ai = policy;
    setSynced(next);
}

void AppSettings::setNotify(const NotifyPrefs &prefs)
{
    SyncedSettings next = m_synced;
    next.notify = prefs;
    setSynced(next);
}

void AppSettings::setTunnelPublicOk()
{
    SyncedSettings next = m_synced;
    next.tunnelPublicOk = true;
    setSynced(next);
}

void AppSettings::setStartScreen(StartScreen screen)
{
    SyncedSettings next = m_synced;
    next.startScreen = screen;
    setSynced(next);
}

void AppSettings::setCloseAction(WindowCloseAction action)
{
    SyncedSettings next = m_synced;
    next.closeAction = action;
    setSynced(next);
}

void AppSettings::setLocalGrade(ServerGrade grade)
{
    if (!m_deviceId)
        return;
    // The grade is kept inside the shared AI policy under this device's id, so it is announced and
    // uploaded like other local changes.
    setAi(m_synced.ai.withMachineGrade(*m_deviceId, grade));
}

void AppSettings::noteCloudflare(bool connected)
{
    // The note lies outside `SyncedSettings`, so `setSynced` cannot compare it and the check is
    // made here.
    if (connected == m_hadCloudflare)
        return;
    m_hadCloudflare = connected;
    afterChange(false);
}

void AppSettings::applyRemote(const Json &document)
{
    // Merging into a copy leaves the old value in place for `setSynced` to compare with.
    SyncedSettings next = m_synced;
    next.mergeJson(document);
    setSynced(next, false);
}

QCoro::Task<> AppSettings::pendingSave() const
{
    // Keeps its own reference because `queueSave` replaces the member: a caller that found save 1
    // goes on waiting for save 1 after save 2 is queued.
    std::shared_ptr<Completer<void>> pending = m_pendingSave;
    if (pending->isCompleted())
        co_return;
    auto waiting = pending->wait();
    co_await waiting;
}

SavedSettings AppSettings::savedSnapshot() const
{
    return SavedSettings{themeModeName(m_synced.themeMode), m_synced.terminal, startScreenName(m_synced.startScreen),
                         m_hadCloudflare};
}

void AppSettings::afterChange(bool local)
{
    Q_EMIT changed();
    if (local)
        Q_EMIT localChanged();
    // Taken after the signals on purpose of order: if a directly connected slot changes a setting,
    // its save is queued first, and this later one still carries the newest values instead of
    // older ones.
    queueSave(savedSnapshot());
}

void AppSettings::queueSave(SavedSettings snapshot)
{
    auto done = std::make_shared<Completer<void>>();
    // Swapped in before the save starts, so a `pendingSave` call from here on waits for this save.
    m_pendingSave = done;
    detach(runSave(&m_saves, m_life.token(), &m_store, std::move(snapshot), std::move(done)), lcSettings(),
           QStringLiteral("설정 저장 실패: "));
}

} // namespace vt
