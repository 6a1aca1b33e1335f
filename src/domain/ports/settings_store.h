#pragma once

#include "domain/models/terminal_prefs.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace vt {

// The part of the app settings kept on this machine only. Enumerations are kept by name so that a
// file written by a newer build with an unknown name still loads.
struct SavedSettings {
    QString themeMode;
    TerminalPrefs terminal;
    std::optional<QString> startScreen;
    bool hadCloudflare = false;

    friend bool operator==(const SavedSettings &, const SavedSettings &) = default;
};

// Where the local settings live.
class SettingsStore
{
public:
    virtual ~SettingsStore() = default;
    // None when there is nothing usable stored.
    virtual QCoro::Task<std::optional<SavedSettings>> load() = 0;
    // Completes when the settings are in place.
    virtual QCoro::Task<> save(SavedSettings settings) = 0;
};

} // namespace vt
