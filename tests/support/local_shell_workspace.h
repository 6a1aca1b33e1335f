#pragma once
// A terminal workspace over real local shells in real pseudo-terminals: its own home, settings
// file and fake clock, and no saved layouts. For fixtures to derive from; test thread.

#include "app/settings/app_settings.h"
#include "app/terminal/terminal_workspace.h"
#include "data/local/json_settings_store.h"
#include "l10n/app_localizations.h"
#include "platform/terminal/pty_launcher.h"
#include "support/async.h"
#include "support/fake_clock.h"
#include "support/no_layouts.h"
#include "support/shell_environment.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>

namespace vt::test {

class LocalShellWorkspace
{
protected:
    // Builds the workspace, its shells to start in the home below `dir`.
    void startWorkspace()
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("home")));
        launcher.emplace(clock, shellEnvironment(QFileInfo(dir.filePath(QStringLiteral("home"))).canonicalFilePath()));
        settingsStore.emplace(dir.filePath(QStringLiteral("settings.json")));
        settings.emplace(*settingsStore);
        await(settings->load());
        TerminalSessionSupport support{clock,
                                       [this](int columns, int rows, const std::optional<QString> &folder) {
                                           return launcher->start(columns, rows, folder);
                                       },
                                       *l10n};
        workspace = std::make_unique<TerminalWorkspace>(*settings, layouts, std::move(support));
    }
    // A new local pane, once its shell has shown its prompt.
    std::shared_ptr<PaneLeaf> openShell()
    {
        workspace->openLocal();
        const std::shared_ptr<PaneLeaf> pane = workspace->current()->active;
        clock.advance(std::chrono::milliseconds(300)); // the shell starts
        EXPECT_TRUE(spinUntil([&] { return !pane->session->screenText().trimmed().isEmpty(); }));
        return pane;
    }

    FakeClock clock;
    std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    QTemporaryDir dir;
    std::optional<PtyLauncher> launcher;
    std::optional<JsonSettingsStore> settingsStore;
    std::optional<AppSettings> settings;
    NoLayouts layouts;
    std::unique_ptr<TerminalWorkspace> workspace;
};

} // namespace vt::test
