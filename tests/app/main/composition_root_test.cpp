#include "app/main/composition_root.h"
#include "app/notify/notify_access_watch.h"
#include "domain/ports/deep_links.h"
#include "domain/ports/file_drops.h"
#include "domain/ports/link_opener.h"
#include "domain/ports/window_controls.h"
#include "engine/engine.h"
#include "features/shell/velmar_term_app.h"
#include "l10n/app_localizations.h"
#include "support/async.h"

#include <QDir>
#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(CompositionRoot, BuildsInOrderAndShowsTheRootViewLast)
{
    Engine engine;
    CompositionRoot root(engine);
    test::await(root.start());
    ASSERT_TRUE(root.isStarted());
    const QStringList expected{QStringLiteral("SecureStorage"),     QStringLiteral("KeychainSessionStore"),
                               QStringLiteral("hostName"),          QStringLiteral("supportDir"),
                               QStringLiteral("MacosWindowControls"), QStringLiteral("AppLocalizations"),
                               QStringLiteral("MacosNotifier"),     QStringLiteral("NotifyAccessWatch"),
                               QStringLiteral("MacosMenuBar"),      QStringLiteral("UrlLinkOpener"),
                               QStringLiteral("MacosFileDrops"),    QStringLiteral("MacosDeepLinks"),
                               QStringLiteral("VelmarTermApp")};
    EXPECT_EQ(root.trace(), expected);
    EXPECT_TRUE(QDir(root.supportDir()).exists());
    EXPECT_TRUE(root.supportDir().endsWith(QStringLiteral("/velmar-term")));
    EXPECT_TRUE(qobject_cast<VelmarTermApp *>(engine.view()->root()));
    EXPECT_EQ(root.localizations().localeName(), QStringLiteral("ko"));
}

TEST(CompositionRoot, ProvidesTheNotifyAccessWatchAsOptionalAndChangeNotifying)
{
    Engine engine;
    CompositionRoot root(engine);
    test::await(root.start());
    EXPECT_TRUE(root.services().find<NotifyAccessWatch>());
    const auto &entries = root.services().entries();
    const auto it = std::find_if(entries.begin(), entries.end(),
                                 [](const Services::Entry &e) { return e.name == QLatin1String("NotifyAccessWatch"); });
    ASSERT_NE(it, entries.end());
    EXPECT_TRUE(it->optional);
    EXPECT_EQ(it->form, ProvisionForm::ChangeNotifying);
}

TEST(CompositionRoot, ProvidesTheWindowAndLinkAdaptersFirst)
{
    Engine engine;
    CompositionRoot root(engine);
    test::await(root.start());
    const auto &entries = root.services().entries();
    ASSERT_GE(entries.size(), 4u);
    const QStringList names{QStringLiteral("WindowControls"), QStringLiteral("LinkOpener"), QStringLiteral("FileDrops"), QStringLiteral("DeepLinks")};
    for (int i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(names[i].toStdString());
        EXPECT_EQ(entries[i].name, names[i]);
        EXPECT_EQ(entries[i].optional, i > 0);
        EXPECT_TRUE(entries[i].present);
        EXPECT_EQ(entries[i].form, ProvisionForm::Value);
    }
    EXPECT_TRUE(root.services().find<WindowControls>());
    EXPECT_TRUE(root.services().find<LinkOpener>());
    EXPECT_TRUE(root.services().find<FileDrops>());
    EXPECT_TRUE(root.services().find<DeepLinks>());
}

} // namespace
} // namespace vt
