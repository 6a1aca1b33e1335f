#include "app/settings/app_settings.h"

#include "domain/async/detached.h"

#include <QLoggingCategory>

namespace vt {

Q_LOGGING_CATEGORY(lcSettings, "app.settings")

namespace {

// One queued save: waits its turn on the chain, writes the snapshot, and marks itself done
// whatever happened, so neither later saves nor the shutdown wait on a failure.
QCoro::Task<> runSave(SerialChain *chain, SettingsStore *store, SavedSettings snapshot,
                      std::shared_ptr<Completer<void>> done)
{
    try {
        std::function<QCoro::Task<>()> step = [store, snapshot] { return store->save(snapshot); };
        QCoro::Task<> saving = chain->run<void>(std::move(step));
        co_await saving;
    } catch (...) {
        qCWarning(lcSettings).noquote() << QStringLiteral("설정 저장 실패: ") + describeException(std::current_exception());
    }
    done->complete();
}

const Json *objectAt(const Json &document, const char *key)
{
    auto it = document.find(key);
    return it != document.end() && it->is_object() ? &*it : nullptr;
}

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

AppSettings::AppSettings(SettingsStore &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_pendingSave(std::make_shared<Completer<void>>())
{
    m_pendingSave->complete();
}

AppSettings::~AppSettings() = default;

QCoro::Task<> AppSettings::load()
{
    auto loading = m_store.load();
    std::optional<SavedSettings> saved = co_await loading;
    if (!saved)
        co_return;
    m_themeMode = themeModeFromName(saved->themeMode).value_or(ThemeMode::Dark);
    m_terminal = saved->terminal;
    m_startScreen = saved->startScreen ? startScreenFromName(*saved->startScreen).value_or(StartScreen::Auto)
                                       : StartScreen::Auto;
    m_hadCloudflare = saved->hadCloudflare;
    Q_EMIT changed();
}

void AppSettings::setThemeMode(ThemeMode mode)
{
    if (mode == m_themeMode)
        return;
    m_themeMode = mode;
    afterChange();
}

void AppSettings::setTerminal(const TerminalPrefs &prefs)
{
    if (prefs == m_terminal)
        return;
    m_terminal = prefs;
    afterChange();
}

void AppSettings::updateTerminal(const std::function<TerminalPrefs(const TerminalPrefs &)> &change)
{
    setTerminal(change(m_terminal));
}

void AppSettings::setAi(const AiPolicy &policy)
{
    if (policy == m_ai)
        return;
    m_ai = policy;
    afterChange();
}

void AppSettings::setNotify(const NotifyPrefs &prefs)
{
    if (prefs == m_notify)
        return;
    m_notify = prefs;
    afterChange();
}

void AppSettings::setTunnelPublicOk()
{
    if (m_tunnelPublicOk)
        return;
    m_tunnelPublicOk = true;
    afterChange();
}

void AppSettings::setStartScreen(StartScreen screen)
{
    if (screen == m_startScreen)
        return;
    m_startScreen = screen;
    afterChange();
}

void AppSettings::setCloseAction(WindowCloseAction action)
{
    if (action == m_closeAction)
        return;
    m_closeAction = action;
    afterChange();
}

void AppSettings::setLocalGrade(ServerGrade grade)
{
    if (!m_deviceId)
        return;
    setAi(m_ai.withMacGrade(*m_deviceId, grade));
}

void AppSettings::noteCloudflare(bool connected)
{
    if (connected == m_hadCloudflare)
        return;
    m_hadCloudflare = connected;
    afterChange(false);
}

Json AppSettings::toJson() const
{
    Json j = Json::object();
    j["theme_mode"] = themeModeName(m_themeMode).toStdString();
    j["terminal"] = m_terminal.toJson();
    j["ai"] = m_ai.toJson();
    j["notify"] = m_notify.toJson();
    j["tunnel"] = Json{{"public_ok", m_tunnelPublicOk}};
    j["window"] = Json{{"close", windowCloseActionName(m_closeAction).toStdString()}};
    j["start"] = Json{{"screen", startScreenName(m_startScreen).toStdString()}};
    return j;
}

void AppSettings::applyRemote(const Json &document)
{
    if (!document.is_object())
        throw JsonReadError(QStringLiteral("settings document must be an object"));

    // Every part is read before anything is stored, so a faulty terminal object changes nothing.
    ThemeMode themeMode = m_themeMode;
    if (auto name = textAt(&document, "theme_mode"))
        themeMode = themeModeFromName(*name).value_or(m_themeMode);

    TerminalPrefs terminal = m_terminal;
    if (const Json *t = objectAt(document, "terminal"))
        terminal = TerminalPrefs::fromJson(*t);

    AiPolicy ai = m_ai;
    if (auto it = document.find("ai"); it != document.end())
        ai = AiPolicy::fromJson(*it);

    NotifyPrefs notify = m_notify;
    if (auto it = document.find("notify"); it != document.end())
        notify = NotifyPrefs::fromJson(*it);

    bool publicOk = m_tunnelPublicOk;
    if (const Json *tunnel = objectAt(document, "tunnel")) {
        auto it = tunnel->find("public_ok");
        if (it != tunnel->end() && it->is_boolean())
            publicOk = it->get<bool>();
    }

    StartScreen startScreen = m_startScreen;
    if (auto name = textAt(objectAt(document, "start"), "screen"))
        startScreen = startScreenFromName(*name).value_or(m_startScreen);

    WindowCloseAction closeAction = m_closeAction;
    if (auto name = textAt(objectAt(document, "window"), "close"))
        closeAction = windowCloseActionFromName(*name).value_or(m_closeAction);

    if (themeMode == m_themeMode && terminal == m_terminal && ai == m_ai && notify == m_notify
        && publicOk == m_tunnelPublicOk && startScreen == m_startScreen && closeAction == m_closeAction)
        return;

    m_themeMode = themeMode;
    m_terminal = terminal;
    m_ai = ai;
    m_notify = notify;
    m_tunnelPublicOk = publicOk;
    m_startScreen = startScreen;
    m_closeAction = closeAction;
    afterChange(false);
}

QCoro::Task<> AppSettings::pendingSave() const
{
    std::shared_ptr<Completer<void>> pending = m_pendingSave;
    if (pending->isCompleted())
        co_return;
    auto waiting = pending->wait();
    co_await waiting;
}

SavedSettings AppSettings::savedSnapshot() const
{
    return SavedSettings{themeModeName(m_themeMode), m_terminal, startScreenName(m_startScreen), m_hadCloudflare};
}

void AppSettings::afterChange(bool local)
{
    Q_EMIT changed();
    if (local)
        Q_EMIT localChanged();
    queueSave(savedSnapshot());
}

void AppSettings::queueSave(SavedSettings snapshot)
{
    auto done = std::make_shared<Completer<void>>();
    m_pendingSave = done;
    detach(runSave(&m_saves, &m_store, std::move(snapshot), std::move(done)), lcSettings(),
           QStringLiteral("설정 저장 실패: "));
}

} // namespace vt
