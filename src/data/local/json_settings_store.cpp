#include "data/local/json_settings_store.h"

#include "data/local/atomic_file.h"
#include "domain/async/off_thread.h"

namespace vt {
namespace {

// Absent and null both count as "not given".
const Json *given(const Json &object, const char *key)
{
    // The result points into `object`, so it must not outlive it.
    auto it = object.find(key);
    return it == object.end() || it->is_null() ? nullptr : &*it;
}

} // namespace

JsonSettingsStore::JsonSettingsStore(QString file)
    : m_file(std::move(file))
{
}

Json JsonSettingsStore::toDocument(const SavedSettings &s)
{
    Json j = Json::object();
    j["theme_mode"] = s.themeMode.toStdString();
    j["terminal"] = s.terminal.toJson();
    // Left out when unset, which `fromDocument` reads back as unset.
    if (s.startScreen)
        j["start_screen"] = s.startScreen->toStdString();
    j["had_cloudflare"] = s.hadCloudflare;
    return j;
}

std::optional<SavedSettings> JsonSettingsStore::fromDocument(const QByteArray &bytes)
{
    try {
        const Json doc = parseJson(bytes);
        if (!doc.is_object())
            return std::nullopt;
        SavedSettings s;
        // Stands when the key is absent or null: `{}` loads as "dark".
        s.themeMode = QStringLiteral("dark");
        if (const Json *v = given(doc, "theme_mode")) {
            if (!v->is_string())
                return std::nullopt;
            s.themeMode = QString::fromStdString(v->get<std::string>());
        }
        if (const Json *v = given(doc, "terminal")) {
            if (!v->is_object())
                return std::nullopt;
            s.terminal = TerminalPrefs::fromJson(*v);
        }
        if (const Json *v = given(doc, "start_screen")) {
            if (!v->is_string())
                return std::nullopt;
            s.startScreen = QString::fromStdString(v->get<std::string>());
        }
        if (const Json *v = given(doc, "had_cloudflare")) {
            if (!v->is_boolean())
                return std::nullopt;
            s.hadCloudflare = v->get<bool>();
        }
        return s;
    } catch (const JsonReadError &) {
        // Other exception types pass through to the caller.
        return std::nullopt;
    }
}

QCoro::Task<std::optional<SavedSettings>> JsonSettingsStore::load()
{
    // The lambda copies the path instead of capturing `this`, so the other thread touches no
    // member.
    const QString path = m_file;
    auto reading = runOffThread([path] { return readFileIfExists(path); });
    std::optional<QByteArray> bytes = co_await reading;
    if (!bytes)
        co_return std::nullopt;
    co_return fromDocument(*bytes);
}

QCoro::Task<> JsonSettingsStore::save(SavedSettings settings)
{
    const QByteArray bytes = dumpJson(toDocument(settings));
    auto writing = writeFileAtomicallyAsync(m_file, bytes);
    co_await writing;
}

} // namespace vt
