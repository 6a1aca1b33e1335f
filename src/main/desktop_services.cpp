/*
 * Makes the desktop-side services in separate steps, so that the caller can interleave them with
 * the steps of other areas. Each step fills one or two members and then records its result in the
 * foundation's trace, which therefore shows the real call order. The runner adapters all talk
 * through the foundation's messenger. The updater step is the one that reads another step's
 * result, the link opener, so that opener has to be built before it.
 */
#include "main/desktop_services.h"

#include "app/notify/notify_access_watch.h"
#include "app/shell/shell_state.h"
#include "app/update/appcast_updater.h"
#include "domain/build_config.h"
#include "features/update/update_dialog.h"
#include "l10n/app_localizations.h"
#include "main/foundation.h"
#include "platform/runner/runner_deep_links.h"
#include "platform/runner/runner_file_drops.h"
#include "platform/runner/runner_menu_bar.h"
#include "platform/runner/runner_notifier.h"
#include "platform/runner/runner_window_controls.h"
#include "platform/system/xdg_link_opener.h"

#include <QLocale>

namespace vt {

DesktopServices::DesktopServices(Foundation &foundation)
    : foundation(foundation)
{
}

DesktopServices::~DesktopServices() = default;

void DesktopServices::buildLinkOpener()
{
    linkOpener = std::make_unique<XdgLinkOpener>(foundation.clock);
    foundation.trace.built(QStringLiteral("XdgLinkOpener"));
}

void DesktopServices::buildWindowControls()
{
    windowControls = std::make_unique<RunnerWindowControls>(foundation.messenger);
    foundation.trace.built(QStringLiteral("RunnerWindowControls"));
}

void DesktopServices::buildShellState()
{
    shellState = std::make_unique<ShellState>();
    foundation.trace.built(QStringLiteral("ShellState"));
}

void DesktopServices::buildLocalizations()
{
    // The locale is fixed to Korean here, whatever the system's own locale is.
    localizations = lookupAppLocalizations(QLocale(QLocale::Korean));
    foundation.trace.built(QStringLiteral("AppLocalizations"));
}

void DesktopServices::buildNotifier()
{
    // The notifier and the menu bar take the messenger by reference, so these two steps need a
    // non-null one; the window, file-drop and deep-link adapters receive the pointer as it is.
    notifier = std::make_unique<RunnerNotifier>(*foundation.messenger);
    foundation.trace.built(QStringLiteral("RunnerNotifier"));
    notifyAccessWatch = std::make_unique<NotifyAccessWatch>(*notifier);
    foundation.trace.built(QStringLiteral("NotifyAccessWatch"));
}

void DesktopServices::buildMenuBar()
{
    menuBar = std::make_unique<RunnerMenuBar>(*foundation.messenger);
    foundation.trace.built(QStringLiteral("RunnerMenuBar"));
}

void DesktopServices::buildUpdater(RootNavigatorKey &navigator)
{
    // The opener is handed over as the bare pointer it is at this moment: if buildLinkOpener has
    // not run, the notices get null.
    updateNotices = std::make_unique<DialogUpdateNotices>(navigator, linkOpener.get());
    updater = std::make_unique<AppcastUpdater>(foundation.origins.update, QString::fromLatin1(buildconfig::appVersion),
                                               foundation.clock, *updateNotices);
    foundation.trace.built(QStringLiteral("AppcastUpdater"));
}

void DesktopServices::buildFileDrops()
{
    fileDrops = std::make_unique<RunnerFileDrops>(foundation.messenger);
    foundation.trace.built(QStringLiteral("RunnerFileDrops"));
}

void DesktopServices::buildDeepLinks()
{
    deepLinks = std::make_unique<RunnerDeepLinks>(foundation.messenger);
    foundation.trace.built(QStringLiteral("RunnerDeepLinks"));
}

} // namespace vt
