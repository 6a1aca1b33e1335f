#include "app/main/composition_root.h"
#include "app/notify/notify_access_watch.h"
#include "app/settings/app_settings.h"
#include "data/local/atomic_file.h"
#include "engine/channel_names.h"
#include "engine/method_channel.h"
#include "data/local/local_database.h"
#include "domain/ports/window_controls.h"
#include "engine/engine.h"
#include "features/shell/velmar_term_app.h"
#include "data/remote/velmar_api_client.h"
#include "domain/models/api_failure.h"
#include "l10n/app_localizations.h"
#include "support/async.h"
#include "support/local_account_service.h"
#include "support/sqlite_cli.h"

#include <QDir>
#include <algorithm>
#include <gtest/gtest.h>

namespace vt {
namespace {

// Start-up builds services in this order (of those that exist) and shows the root view last.
const QStringList kConstructionOrder{
    QStringLiteral("SecureStorage"),       QStringLiteral("KeychainSessionStore"), QStringLiteral("UrlLinkOpener"),
    QStringLiteral("OAuthLogin"),          QStringLiteral("hostName"),             QStringLiteral("VelmarApiClient"),
    QStringLiteral("supportDir"),          QStringLiteral("LocalDatabase"),        QStringLiteral("AppSettings"),
    QStringLiteral("MacosWindowControls"), QStringLiteral("AppLocalizations"),     QStringLiteral("MacosNotifier"),
    QStringLiteral("NotifyAccessWatch"),   QStringLiteral("MacosMenuBar"),         QStringLiteral("MacosFileDrops"),
    QStringLiteral("MacosDeepLinks"),      QStringLiteral("VelmarTermApp"),
};

struct Provided {
    const char *name;
    ProvisionForm form;
    bool optional;
};

// The provision table in nesting order, for the services that exist.
const Provided kProvision[] = {
    {"WindowControls", ProvisionForm::Value, false},
    {"LinkOpener", ProvisionForm::Value, true},
    {"FileDrops", ProvisionForm::Value, true},
    {"DeepLinks", ProvisionForm::Value, true},
    {"AppShutdown", ProvisionForm::Value, true},
    {"NotifyAccessWatch", ProvisionForm::ChangeNotifying, true},
    {"AppSettings", ProvisionForm::ChangeNotifying, false},
};

TEST(CompositionRoot, BuildsInOrderProvidesInTableOrderAndShowsTheRootViewLast)
{
    Engine engine;
    CompositionRoot root(engine);
    test::await(root.start());
    ASSERT_TRUE(root.isStarted());
    EXPECT_EQ(root.trace(), kConstructionOrder);
    EXPECT_TRUE(QDir(root.supportDir()).exists());
    EXPECT_TRUE(root.supportDir().endsWith(QStringLiteral("/velmar-term")));
    EXPECT_TRUE(qobject_cast<VelmarTermApp *>(engine.view()->root()));
    EXPECT_EQ(root.localizations().localeName(), QStringLiteral("ko"));

    const auto &entries = root.services().entries();
    ASSERT_EQ(entries.size(), std::size(kProvision));
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(kProvision[i].name);
        EXPECT_EQ(entries[i].name, QLatin1String(kProvision[i].name));
        EXPECT_EQ(entries[i].form, kProvision[i].form);
        EXPECT_EQ(entries[i].optional, kProvision[i].optional);
        EXPECT_TRUE(entries[i].present);
    }
    EXPECT_TRUE(root.services().find<WindowControls>());
    EXPECT_TRUE(root.services().find<NotifyAccessWatch>());

    // The database file is created at the current version in the background after start (the
    // close queues behind that opening).
    const QString dbFile = root.supportDir() + QStringLiteral("/velmar_term.sqlite");
    test::await(root.database()->close());
    EXPECT_EQ(test::sqliteCli(dbFile, QStringLiteral("PRAGMA user_version; SELECT count(*) FROM sqlite_master WHERE type = 'table';")),
              (QStringList{QStringLiteral("7"), QStringLiteral("12")}));
}

TEST(CompositionRoot, PointsTheAccountClientAtTheGivenOrigins)
{
    test::LocalAccountService service;
    ASSERT_TRUE(service.start());
    const QUrl origin(QString::fromStdString(service.origin()));
    Engine engine;
    CompositionRoot root(engine, ServiceOrigins{origin, origin, QUrl(QStringLiteral("http://127.0.0.1:1"))});
    test::await(root.start());
    ASSERT_NE(root.apiClient(), nullptr);
    EXPECT_EQ(root.apiClient()->requestUrl(QStringLiteral("/bootstrap")).toString(), origin.toString() + QStringLiteral("/api/bootstrap"));
    // Nobody is signed in (and no Secret Service answers here): an authorised call is refused before
    // anything is sent.
    EXPECT_ANY_THROW(test::await(root.apiClient()->member("GET", QStringLiteral("/bootstrap"))));
    EXPECT_TRUE(service.requests().empty());
}

} // namespace
} // namespace vt

namespace vt {
namespace {

TEST(CompositionRoot, ClosingTheWindowRunsTheShutdownThenQuits)
{
    Engine engine;
    MethodChannel native(engine.messenger(), channels::window, ChannelSide::Native);
    QStringList calls;
    native.setMethodCallHandler([&calls](MethodCall call) -> QCoro::Task<QVariant> {
        calls << call.method;
        co_return QVariant();
    });
    CompositionRoot root(engine);
    test::await(root.start());
    root.settings()->setThemeMode(ThemeMode::Light); // a pending save the shutdown must wait for
    native.send(QStringLiteral("closeRequested"));
    ASSERT_TRUE(test::spinUntil([&] { return calls.contains(QStringLiteral("quit")); }));
    // The settings were saved before the quit went out.
    const auto saved = readFileIfExists(root.supportDir() + QStringLiteral("/settings.json"));
    ASSERT_TRUE(saved.has_value());
    EXPECT_TRUE(saved->contains("\"light\""));
    EXPECT_TRUE(root.database()->isClosed());
}

} // namespace
} // namespace vt
