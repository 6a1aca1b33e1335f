#pragma once
// The terminal workspace of one app instance whose host panes connect with the real SSH
// connector, and the work-log entries an instance recorded.

#include "app/logs/work_log_book.h"
#include "app/terminal/ssh_prompts.h"
#include "app/terminal/terminal_workspace.h"
#include "data/ssh/client_ssh_connector.h"
#include "domain/ports/tab_layout_store.h"
#include "l10n/app_localizations.h"
#include "platform/terminal/pty_launcher.h"
#include "support/app_instance.h"
#include "support/async.h"
#include "support/fake_clock.h"

#include <memory>
#include <optional>
#include <vector>

namespace vt::test {

class NoTabLayouts final : public TabLayoutStore
{
public:
    QCoro::Task<std::vector<SavedTab>> load() override { co_return std::vector<SavedTab>{}; }
    QCoro::Task<> save(std::vector<SavedTab>) override { co_return; }
};

// Built after the instance runs; disconnects every pane when destroyed.
class SshWorkspace
{
public:
    SshWorkspace(AppInstance &app, FakeClock &clock, SshPrompts &prompts)
    {
        launcher.emplace(clock);
        workspace = std::make_unique<TerminalWorkspace>(
            *app.foundation.settings, layouts,
            TerminalSessionSupport{clock,
                                   [this](int columns, int rows, const std::optional<QString> &folder) {
                                       return launcher->start(columns, rows, folder);
                                   },
                                   *l10n});
        workspace->setHosts(app.hosts.get());
        workspace->connector = &connector;
        workspace->prompts = &prompts;
        workspace->logs = app.logs.get();
    }
    ~SshWorkspace() { await(workspace->disconnectAll()); }
    SshWorkspace(const SshWorkspace &) = delete;
    SshWorkspace &operator=(const SshWorkspace &) = delete;

    std::optional<PtyLauncher> launcher;
    std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    NoTabLayouts layouts;
    ClientSshConnector connector;
    std::unique_ptr<TerminalWorkspace> workspace;
};

// The entries of `type` among the latest 50, after an upload pass.
inline std::vector<WorkLogEvent> loggedEvents(WorkLogBook &logs, WorkLogType type)
{
    await(logs.syncNow());
    std::vector<WorkLogEvent> found;
    for (const WorkLogEvent &e : await(logs.events(50)).events) {
        if (e.type == type)
            found.push_back(e);
    }
    return found;
}

} // namespace vt::test
