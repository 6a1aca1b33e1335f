/*
 * Maps the settings enumerations to their stored names and back through one table each. A value's
 * position in its enum is its index in the table, so the two must keep the same order and length.
 */
#include "domain/models/settings_choices.h"

#include <array>

namespace vt {
namespace {

constexpr std::array<const char *, 3> themeModes{"system", "light", "dark"};
// The first name is "auto" although the enumerator is `automatic`, since auto is a C++ keyword.
constexpr std::array<const char *, 3> startScreens{"auto", "dashboard", "terminal"};
constexpr std::array<const char *, 3> closeActions{"ask", "keep", "quit"};

template<typename E>
std::optional<E> choiceByName(const QString &name, const std::array<const char *, 3> &names)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        // The matching index becomes the enum value: "keep" stands at 1 in closeActions and gives
        // WindowCloseAction::keep. Case matters, and an unknown name gives none, leaving the
        // fallback to the caller.
        if (name == QLatin1String(names[i]))
            return static_cast<E>(i);
    }
    return std::nullopt;
}

} // namespace

QString themeModeName(ThemeMode value)
{
    return QLatin1String(themeModes[static_cast<std::size_t>(value)]);
}
QString startScreenName(StartScreen value)
{
    return QLatin1String(startScreens[static_cast<std::size_t>(value)]);
}
QString windowCloseActionName(WindowCloseAction value)
{
    return QLatin1String(closeActions[static_cast<std::size_t>(value)]);
}

std::optional<ThemeMode> themeModeFromName(const QString &name)
{
    return choiceByName<ThemeMode>(name, themeModes);
}
std::optional<StartScreen> startScreenFromName(const QString &name)
{
    return choiceByName<StartScreen>(name, startScreens);
}
std::optional<WindowCloseAction> windowCloseActionFromName(const QString &name)
{
    return choiceByName<WindowCloseAction>(name, closeActions);
}

} // namespace vt
