#pragma once
// The app settings' enumerations. They travel (file and synchronised document) by these names.

#include <QString>

#include <optional>

namespace vt {

enum class ThemeMode { system, light, dark };
// `Auto` opens the dashboard when a Cloudflare account was connected at the last look, else the
// terminal.
enum class StartScreen { automatic, dashboard, terminal };
// What the window's close button does: ask, hide to the menu bar and keep running, or quit.
enum class WindowCloseAction { ask, keep, quit };

QString themeModeName(ThemeMode value);
QString startScreenName(StartScreen value);
QString windowCloseActionName(WindowCloseAction value);
std::optional<ThemeMode> themeModeFromName(const QString &name);
std::optional<StartScreen> startScreenFromName(const QString &name);
std::optional<WindowCloseAction> windowCloseActionFromName(const QString &name);

} // namespace vt
