#pragma once

#include <memory>

namespace vt {

struct Foundation;
class AppLocalizations;
class XdgLinkOpener;
class RunnerWindowControls;
class RunnerNotifier;
class NotifyAccessWatch;
class RunnerMenuBar;
class RunnerFileDrops;
class RunnerDeepLinks;
class ShellState;
class RootNavigatorKey;
class DialogUpdateNotices;
class AppcastUpdater;

// The desktop area: the adapters over the runner's channels (window, notifications, menu bar,
// file drops, deep links), the link opener, the shell's shared UI state, the message catalogue
// shared by the services outside the view tree and the updater. Built in the order of the start-up
// steps. Owns them; UI thread only.
struct DesktopServices {
    explicit DesktopServices(Foundation &foundation);
    ~DesktopServices();
    DesktopServices(const DesktopServices &) = delete;
    DesktopServices &operator=(const DesktopServices &) = delete;

    // The one link opener: sign-in sends the person to the browser through it; screens get it provided.
    void buildLinkOpener();
    void buildWindowControls();
    // The one shell state every screen shares.
    void buildShellState();
    // The Korean catalogue.
    void buildLocalizations();
    // The notifier and its access watch (which asks once now).
    void buildNotifier();
    void buildMenuBar();
    // The updater over the update origin, telling the person through dialogs over `navigator`.
    void buildUpdater(RootNavigatorKey &navigator);
    // The deep-link adapter tells the runner it is ready as it is made, so links held until then
    // come over: build it only when the screens that take them are about to exist.
    void buildFileDrops();
    void buildDeepLinks();

    Foundation &foundation;
    std::unique_ptr<XdgLinkOpener> linkOpener;
    std::unique_ptr<RunnerWindowControls> windowControls;
    std::unique_ptr<ShellState> shellState;
    std::unique_ptr<AppLocalizations> localizations;
    std::unique_ptr<RunnerNotifier> notifier;
    std::unique_ptr<NotifyAccessWatch> notifyAccessWatch;
    std::unique_ptr<RunnerMenuBar> menuBar;
    std::unique_ptr<RunnerFileDrops> fileDrops;
    std::unique_ptr<RunnerDeepLinks> deepLinks;
    std::unique_ptr<DialogUpdateNotices> updateNotices;
    std::unique_ptr<AppcastUpdater> updater;
};

} // namespace vt
