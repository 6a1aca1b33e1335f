#pragma once

#include "domain/models/settings_choices.h"
#include "domain/ports/app_exit_hook.h"

#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace vt {

class AppSettings;
class AppShutdown;
class Services;
class TermDialog;
class WindowControls;

// Answers every request to end the app while the signed-in shell shows: with terminal sessions
// running it asks first ("Velmar 터미널을 끌까요?"), at most one question at a time (a second request
// meanwhile is refused); then, or at once with none running, it runs the ordered shutdown and lets
// the app exit. Registers its exit handler when made and removes it when it goes, so the handler
// below it (start-up's: shutdown and exit) answers again. A desktop logout gets the same question
// as its consent, and nothing ends until the session does. Owned by the shell's frame; UI thread.
class QuitGuard : public QObject
{
    Q_OBJECT
public:
    // `running`, when given, says what quitting would end ("· program — where" lines) below the
    // count of sessions.
    QuitGuard(QWidget *host, AppExitHook &hook, std::function<int()> runningSessions, const AppShutdown *shutdown,
              std::function<QString()> running = {});
    ~QuitGuard() override;

    bool isAsking() const { return m_asking; }

private:
    friend QCoro::Task<ExitAnswer> askToQuit(QPointer<QuitGuard> guard);
    friend QCoro::Task<bool> mayEnd(QPointer<QuitGuard> guard);

    QPointer<QWidget> m_host;
    AppExitHook &m_hook;
    int m_handler;
    int m_consent;
    std::function<int()> m_runningSessions;
    const AppShutdown *m_shutdown;
    std::function<QString()> m_running;
    bool m_asking = false;
};

// Answers the window's close control while the signed-in shell shows, by the close-action setting:
// hide the window, quit (through the exit hook, so the quit guard still asks) or ask which of the
// two, with an opt-in to remember the answer. Hiding needs a system tray to come back from: while
// there is none, "keep" asks instead and the question offers only quitting. One close question at
// a time: a request meanwhile is ignored. Owned by the shell's frame; UI thread.
class CloseGuard : public QObject
{
    Q_OBJECT
public:
    CloseGuard(QWidget *host, WindowControls &controls, AppSettings &settings, std::function<int()> runningSessions,
               std::function<int()> previewsOn, std::function<bool()> trayAvailable);

    bool isAsking() const { return m_asking; }

    // The close question with the numbers of now; its route closes with "keep" (only offered with
    // a tray), "quit" or nothing.
    static TermDialog *closeDialog(QWidget *host, AppSettings &settings, int previewsOn, int runningSessions,
                                   bool trayAvailable);

private:
    friend QCoro::Task<> askToClose(QPointer<CloseGuard> guard);
    void closeRequested();

    QPointer<QWidget> m_host;
    WindowControls &m_controls;
    AppSettings &m_settings;
    std::function<int()> m_runningSessions;
    std::function<int()> m_previewsOn;
    std::function<bool()> m_trayAvailable;
    bool m_asking = false;
};

// Places both guards around `shell` from the provided services (window controls, settings, exit
// hook, workspace, previews, shutdown, the menu bar's tray); a guard whose services are missing is
// left out.
void guardShell(QWidget *shell, const Services &services);

} // namespace vt
