#pragma once
// A root view over the services the frame reads, with a fake runner side for the window channel.

#include "app/core/services.h"
#include "app/settings/app_settings.h"
#include "app/shell/routes.h"
#include "app/shell/shell_state.h"
#include "data/local/json_settings_store.h"
#include "engine/channel_names.h"
#include "engine/method_channel.h"
#include "features/shell/app_shell.h"
#include "features/shell/page_stack.h"
#include "features/shell/velmar_term_app.h"
#include "platform/runner/runner_deep_links.h"
#include "platform/runner/runner_window_controls.h"
#include "support/async.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vt::test {

struct ShellHost {
    // `settingsJson`: the content of "settings.json" before the settings load; none for no file.
    explicit ShellHost(std::optional<QByteArray> settingsJson = std::nullopt)
    {
        windowSide.setMethodCallHandler([this](MethodCall call) -> QCoro::Task<QVariant> {
            windowCalls << call.method;
            co_return QVariant();
        });
        linkSide.setMethodCallHandler([](MethodCall) -> QCoro::Task<QVariant> { co_return QVariantList(); });
        const QString file = dir.filePath(QStringLiteral("settings.json"));
        if (settingsJson) {
            QFile f(file);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(*settingsJson);
        }
        store = std::make_unique<JsonSettingsStore>(file);
        settings = std::make_unique<AppSettings>(*store);
        await(settings->load());
    }
    ~ShellHost()
    {
        root.reset();
        await(settings->pendingSave());
    }

    // Provides what the frame reads (no auth or vault session unless given) and shows the root
    // view at `size`, active, so keys and shortcuts behave as on screen.
    void start(QSize size = {1280, 800}, PageFactory pages = buildAppPage)
    {
        if (provideExtra)
            provideExtra(services);
        services.provide<WindowControls>(QStringLiteral("WindowControls"), &controls, ProvisionForm::value);
        services.provide<DeepLinks>(QStringLiteral("DeepLinks"), &links, ProvisionForm::value, true);
        services.provide<AppSettings>(QStringLiteral("AppSettings"), settings.get(), ProvisionForm::changeNotifying);
        services.provide<ShellState>(QStringLiteral("ShellState"), &state, ProvisionForm::changeNotifying);
        root = std::make_unique<VelmarTermApp>(services, std::move(pages));
        root->resize(size);
        root->show();
        root->activateWindow();
        QApplication::setActiveWindow(root.get());
        (void)QTest::qWaitForWindowActive(root.get());
        drainEvents(5);
    }

    void go(const QString &location)
    {
        root->go(locationOf(location));
        settle();
    }
    // Runs queued work, and the deletion of pages that were navigated away from.
    static void settle()
    {
        drainEvents(2);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    QString location() const { return locationText(root->location()); }
    AppShell *shell() const { return root->shell(); }

    QTemporaryDir dir;
    BinaryMessenger messenger;
    MethodChannel windowSide{&messenger, channels::window, ChannelSide::native};
    MethodChannel linkSide{&messenger, channels::link, ChannelSide::native};
    QStringList windowCalls;
    std::unique_ptr<JsonSettingsStore> store;
    std::unique_ptr<AppSettings> settings;
    ShellState state;
    RunnerWindowControls controls{&messenger};
    RunnerDeepLinks links{&messenger};
    std::function<void(Services &)> provideExtra;
    Services services;
    std::unique_ptr<VelmarTermApp> root;
};

} // namespace vt::test
