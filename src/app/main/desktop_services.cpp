/*
 * Builds the desktop-facing services in separate steps. Each build method fills an owning pointer
 * and then records the service's name in the foundation's trace, so the trace shows the order in
 * which the steps ran. The steps share the foundation's clock, messenger and origins, and the
 * foundation is held by reference, so it has to outlive this object. Order matters in one place:
 * buildUpdater passes on the link opener made by buildLinkOpener.
 */
#include "app/main/desktop_services.h"

#include "app/core/build_config.h"
#include "app/main/foundation.h"
#include "app/notify/notify_access_watch.h"
#include "app/shell/shell_state.h"
#include "app/update/sparkle_updater.h"
#include "features/update/update_dialog.h"
#include "l10n/app_localizations.h"
#include "platform/macos/macos_deep_links.h"
#include "platform/macos/macos_file_drops.h"
#include "platform/macos/macos_menu_bar.h"
#include "platform/macos/macos_notifier.h"
#include "platform/macos/macos_window_controls.h"
#include "platform/macos/url_link_opener.h"

#include <QLocale>

namespace vt {

DesktopServices::DesktopServices(Foundation &foundation)
    : foundation(foundation)
{
}

DesktopServices::~DesktopServices() = default;

void DesktopServices::buildLinkOpener()
{
    linkOpener = std::make_unique<UrlLinkOpener>(foundation.clock);
    foundation.trace.built(QStringLiteral("UrlLinkOpener"));
}

void DesktopServices::buildWindowControls()
{
    windowControls = std::make_unique<MacosWindowControls>(foundation.messenger);
    foundation.trace.built(QStringLiteral("MacosWindowControls"));
}

void DesktopServices::buildShellState()
{
    shellState = std::make_unique<ShellState>();
    foundation.trace.built(QStringLiteral("ShellState"));
}

void DesktopServices::buildLocalizations()
{
    // The locale is a constant, so these texts are Korean whatever language the system is set to.
    localizations = lookupAppLocalizations(QLocale(QLocale::Korean));
    foundation.trace.built(QStringLiteral("AppLocalizations"));
}

void DesktopServices::buildNotifier()
{
    // The messenger is dereferenced here, so it must be set before this step. The access watch
    // takes a reference to the notifier and therefore comes second.
    notifier = std::make_unique<MacosNotifier>(*foundation.messenger);
    foundation.trace.built(QStringLiteral("MacosNotifier"));
    notifyAccessWatch = std::make_unique<NotifyAccessWatch>(*notifier);
    foundation.trace.built(QStringLiteral("NotifyAccessWatch"));
}

void DesktopServices::buildMenuBar()
{
    menuBar = std::make_unique<MacosMenuBar>(*foundation.messenger);
    foundation.trace.built(QStringLiteral("MacosMenuBar"));
}

void DesktopServices::buildUpdater(RootNavigatorKey &navigator)
{
    // The notices come first because the updater takes a reference to them. If buildLinkOpener has
    // not run yet, they get a null link opener.
    updateNotices = std::make_unique<DialogUpdateNotices>(navigator, linkOpener.get());
    updater = std::make_unique<SparkleUpdater>(foundation.origins.update, QString::fromLatin1(buildconfig::appVersion),
                                               foundation.clock, *updateNotices);
    foundation.trace.built(QStringLiteral("SparkleUpdater"));
}

void DesktopServices::buildFileDrops()
{
    fileDrops = std::make_unique<MacosFileDrops>(foundation.messenger);
    foundation.trace.built(QStringLiteral("MacosFileDrops"));
}

void DesktopServices::buildDeepLinks()
{
    deepLinks = std::make_unique<MacosDeepLinks>(foundation.messenger);
    foundation.trace.built(QStringLiteral("MacosDeepLinks"));
}

} // namespace vt
