#pragma once
// A terminal workspace over real /bin/sh shells in real pseudo-terminals, with session views in a
// window of their own, and what each pane's emulator sends to its shell recorded on the way.

#include "app/settings/app_settings.h"
#include "app/terminal/terminal_session.h"
#include "app/terminal/terminal_workspace.h"
#include "data/local/json_settings_store.h"
#include "domain/ports/file_drops.h"
#include "domain/ports/link_opener.h"
#include "features/terminal/session_view.h"
#include "features/terminal/terminal_view.h"
#include "l10n/app_localizations.h"
#include "platform/terminal/pty_launcher.h"
#include "platform/terminal/terminal_emulator.h"
#include "support/async.h"
#include "support/fake_clock.h"
#include "support/no_layouts.h"
#include "support/qt_printers.h"
#include "support/shell_environment.h"
#include "support/snapshot.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <map>
#include <memory>

namespace vt::test {

class RecordingLinks final : public LinkOpener
{
public:
    QCoro::Task<> open(QUrl uri) override
    {
        opened << uri.toString();
        co_return;
    }
    QStringList opened;
};

class TerminalFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("home")));
        const QString home = QFileInfo(dir.filePath(QStringLiteral("home"))).canonicalFilePath();
        QProcessEnvironment env = test::shellEnvironment(home);
        env.insert(QStringLiteral("PS1"), QStringLiteral("$ "));
        launcher.emplace(clock, env);
        store.emplace(dir.filePath(QStringLiteral("settings.json")));
        settings.emplace(*store);
        await(settings->load());
        TerminalSessionSupport support{clock,
                                       [this](int columns, int rows, const std::optional<QString> &folder) {
                                           return launcher->start(columns, rows, folder);
                                       },
                                       *l10n};
        workspace = std::make_unique<TerminalWorkspace>(*settings, layouts, std::move(support));
        window = std::make_unique<QWidget>();
        AppLocalizations::install(window.get(), l10n.get());
        auto *row = new QHBoxLayout(window.get());
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(0);
    }

    void TearDown() override
    {
        window.reset();
        workspace.reset();
        await(settings->pendingSave());
    }

    void setPrefs(const std::function<TerminalPrefs(const TerminalPrefs &)> &change)
    {
        settings->updateTerminal(change);
    }

    // A view of the pane in the window, beside the views made before; shown at `size` overall.
    SessionView *viewOf(const std::shared_ptr<PaneLeaf> &pane, std::vector<TerminalBinding> bindings = {})
    {
        shownPanes.push_back(pane);
        SessionViewServices services{*workspace, &*settings, &drops, &links};
        auto *view = new SessionView(pane, TerminalLook(settings->terminal()), std::move(bindings), services);
        window->layout()->addWidget(view);
        return view;
    }

    void show(QSize size = {720, 360})
    {
        window->resize(size);
        window->show();
        window->activateWindow();
        QApplication::setActiveWindow(window.get());
        (void)QTest::qWaitForWindowActive(window.get());
        drainEvents(5);
        // The shells start at their view's size; what they are sent is recorded from then on.
        for (const auto &pane : shownPanes) {
            ASSERT_TRUE(spinUntil([&] { return pane->session->process() != nullptr; }));
            record(pane);
        }
    }

    // What the pane's emulator sends to its shell from now on is also kept in `sent[pane]`; set
    // after the shell attached, since attaching sets the hook.
    void record(const std::shared_ptr<PaneLeaf> &pane)
    {
        TerminalEmulator &emulator = pane->session->terminal();
        auto forward = emulator.onOutput;
        QByteArray *log = &sent[pane.get()];
        emulator.onOutput = [forward, log](const QByteArray &bytes) {
            log->append(bytes);
            if (forward)
                forward(bytes);
        };
    }

    bool screenHas(const std::shared_ptr<PaneLeaf> &pane, const QString &text)
    {
        return spinUntil([&] { return pane->session->screenText().contains(text); });
    }
    // Types a command into the shell as the person would, and waits for the shell to have read it.
    void run(const std::shared_ptr<PaneLeaf> &pane, const QString &command, const QString &marker)
    {
        pane->session->process()->write(command + u'\n');
        ASSERT_TRUE(screenHas(pane, marker)) << pane->session->screenText().toStdString();
    }

    FakeClock clock;
    std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    QTemporaryDir dir;
    std::optional<PtyLauncher> launcher;
    std::optional<JsonSettingsStore> store;
    std::optional<AppSettings> settings;
    NoLayouts layouts;
    FileDrops drops;
    RecordingLinks links;
    std::unique_ptr<TerminalWorkspace> workspace;
    std::unique_ptr<QWidget> window;
    std::map<const PaneLeaf *, QByteArray> sent;
    std::vector<std::shared_ptr<PaneLeaf>> shownPanes;
};

} // namespace vt::test
