/*
 * Stands between a request to quit or close the window and the act itself, asking the person first
 * where needed. A close request arrives by signal, is settled by the stored setting or a dialog,
 * and ends in hiding or quitting through the window controls. Exit requests arrive through what
 * the quit guard registers with the hook: handler and consent put the same question, but only the
 * handler goes on to the shutdown. The questions are coroutines that a guard may not outlive, so
 * they hold it by QPointer and don't touch it after a wait without testing it.
 */
#include "features/terminal/close_guards.h"

#include "app/core/app_shutdown.h"
#include "app/core/services.h"
#include "app/settings/app_settings.h"
#include "app/terminal/terminal_workspace.h"
#include "app/tunnel/preview_book.h"
#include "domain/async/detached.h"
#include "domain/ports/menu_bar.h"
#include "domain/ports/window_controls.h"
#include "features/terminal/close_question.h"
#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_dialog.h"
#include "ui/kit/term_switch.h"

#include <QLoggingCategory>
#include <QVBoxLayout>

#include <memory>

namespace vt {

Q_LOGGING_CATEGORY(lcGuards, "vt.features.guards")

namespace {

// Results that the close dialog's buttons hand to its route. askToClose compares the answer with
// these same constants; a route closed with anything else leaves the window as it is.
const QString kKeep = QStringLiteral("keep");
const QString kQuit = QStringLiteral("quit");

// With no shutdown object this finishes at once and the exit goes ahead without steps. The pointer
// is raw, so the object has to stay alive until its steps are done.
QCoro::Task<> runShutdown(const AppShutdown *shutdown)
{
    if (!shutdown)
        co_return;
    QCoro::Task<> steps = shutdown->run();
    co_await steps;
}

StyledText *bodyLine(const QString &text, QWidget *parent)
{
    auto *line = new StyledText(text, parent);
    line->size(14).role(&Sem::textSub).lineHeight(1.55).wrap();
    return line;
}

} // namespace

// --- QuitGuard ---

// Whether the person lets the running sessions end: yes at once with none running; no while
// another question is open.
QCoro::Task<bool> mayEnd(QPointer<QuitGuard> guard)
{
    // With the guard or its host gone there is nothing to show a question over, so the request
    // passes.
    if (!guard || !guard->m_host)
        co_return true;
    // An empty callback counts as zero sessions, which lets the end through without a question.
    const int sessions = guard->m_runningSessions ? guard->m_runningSessions() : 0;
    if (sessions == 0)
        co_return true;
    if (guard->m_asking)
        co_return false;
    guard->m_asking = true;
    // However the question ends, the next request may ask again.
    struct Clear {
        // Weak, because the guard may be destroyed while the question waits; its flag is then gone
        // too and must not be written.
        QPointer<QuitGuard> guard;
        ~Clear()
        {
            if (guard)
                guard->m_asking = false;
        }
    } clear{guard};
    const AppLocalizations &l10n = AppLocalizations::of(guard->m_host);
    // What would end is named, as a pane's or a tab's close names it.
    QString body = l10n.quitBody(sessions);
    if (const QString running = guard->m_running ? guard->m_running() : QString(); !running.isEmpty())
        body += u'\n' + running;
    Confirmation question{l10n.quitTitle(), body, l10n.closeQuit()};
    QCoro::Task<std::optional<bool>> asking = showConfirmation(guard->m_host, question);
    const std::optional<bool> yes = co_await asking;
    // Only an explicit yes passes: an empty optional, like a false one, compares unequal to true.
    // A guard destroyed during the wait also gives no, unlike one already gone at the start.
    co_return guard && yes == true;
}

QCoro::Task<ExitAnswer> askToQuit(QPointer<QuitGuard> guard)
{
    if (!guard || !guard->m_host)
        co_return ExitAnswer::exit;
    // Copied out before the wait, so the steps below can run without touching the guard again.
    const AppShutdown *shutdown = guard->m_shutdown;
    QCoro::Task<bool> asking = mayEnd(guard);
    if (!co_await asking)
        co_return ExitAnswer::cancel;
    // Reached only after consent: a refused question returns cancel above before any shutdown step
    // has begun.
    QCoro::Task<> ending = runShutdown(shutdown);
    co_await ending;
    co_return ExitAnswer::exit;
}

namespace {

AppExitHook::Handler quitHandler(QuitGuard *guard)
{
    // The hook's copy of the handler holds the guard weakly, so a call that finds it gone gets
    // exit from askToQuit instead of a dangling pointer.
    QPointer<QuitGuard> weak(guard);
    return [weak] { return askToQuit(weak); };
}

} // namespace

// The host becomes the QObject parent and so deletes the guard. The hook is kept by reference and
// used again in the destructor, so it must outlive the guard.
QuitGuard::QuitGuard(QWidget *host, AppExitHook &hook, std::function<int()> runningSessions,
                     const AppShutdown *shutdown, std::function<QString()> running)
    : QObject(host)
    , m_host(host)
    , m_hook(hook)
    , m_handler(0)
    , m_consent(0)
    , m_runningSessions(std::move(runningSessions))
    , m_shutdown(shutdown)
    , m_running(std::move(running))
{
    setObjectName(QStringLiteral("quitGuard"));
    m_handler = m_hook.addExitHandler(quitHandler(this));
    // Consent only asks. It runs mayEnd directly rather than askToQuit, so a yes here starts no
    // shutdown.
    m_consent = m_hook.addEndingConsent([weak = QPointer<QuitGuard>(this)] { return mayEnd(weak); });
}

QuitGuard::~QuitGuard()
{
    m_hook.removeExitHandler(m_handler);
    m_hook.removeEndingConsent(m_consent);
}

// --- CloseGuard ---

CloseGuard::CloseGuard(QWidget *host, WindowControls &controls, AppSettings &settings,
                       std::function<int()> runningSessions, std::function<int()> previewsOn,
                       std::function<bool()> trayAvailable)
    : QObject(host)
    , m_host(host)
    , m_controls(controls)
    , m_settings(settings)
    , m_runningSessions(std::move(runningSessions))
    , m_previewsOn(std::move(previewsOn))
    , m_trayAvailable(std::move(trayAvailable))
{
    setObjectName(QStringLiteral("closeGuard"));
    // Listening takes the close requests over from the window controls' own quit.
    connect(&controls, &WindowControls::closeRequests, this, &CloseGuard::closeRequested);
}

void CloseGuard::closeRequested()
{
    WindowCloseAction action = m_settings.closeAction();
    // A window hidden without a tray could come back only through a new launch: ask instead.
    if (action == WindowCloseAction::keep && !(m_trayAvailable && m_trayAvailable()))
        action = WindowCloseAction::ask;
    // A stored quit or keep acts here, before the m_asking test; only the ask case is held to one
    // question at a time.
    switch (action) {
    case WindowCloseAction::quit:
        detach(m_controls.quit(), lcGuards(), QStringLiteral("종료 실패: "));
        return;
    case WindowCloseAction::keep:
        detach(m_controls.hide(), lcGuards(), QStringLiteral("창 숨기기 실패: "));
        return;
    case WindowCloseAction::ask:
        break;
    }
    if (m_asking || !m_host)
        return;
    // Set before the coroutine starts and cleared by the Clear object inside askToClose, so the
    // two functions share the upkeep of this flag.
    m_asking = true;
    detach(askToClose(QPointer<CloseGuard>(this)), lcGuards(), QStringLiteral("창 닫기 실패: "));
}

// The guard is used without a test until the first wait, so the caller must pass a live one with
// its host present and m_asking already set.
QCoro::Task<> askToClose(QPointer<CloseGuard> guard)
{
    struct Clear {
        QPointer<CloseGuard> guard;
        ~Clear()
        {
            if (guard)
                guard->m_asking = false;
        }
    } clear{guard};
    // Counted once for the dialog's text; the numbers don't follow changes while it is open. A
    // missing callback counts as zero, or as no tray.
    const int previews = guard->m_previewsOn ? guard->m_previewsOn() : 0;
    const int sessions = guard->m_runningSessions ? guard->m_runningSessions() : 0;
    const bool tray = guard->m_trayAvailable && guard->m_trayAvailable();
    TermDialog *dialog = CloseGuard::closeDialog(guard->m_host, guard->m_settings, previews, sessions, tray);
    QCoro::Task<QVariant> asking = showTermDialog(guard->m_host, dialog);
    const QVariant answer = co_await asking;
    if (!guard)
        co_return;
    // Taken as a reference to the controls themselves, so hiding or quitting needs nothing more
    // from the guard. The Clear object lives until that work finishes, so m_asking stays set
    // through it.
    WindowControls &controls = guard->m_controls;
    if (answer == kKeep) {
        QCoro::Task<> hiding = controls.hide();
        co_await hiding;
    } else if (answer == kQuit) {
        QCoro::Task<> quitting = controls.quit();
        co_await quitting;
    }
}

TermDialog *CloseGuard::closeDialog(QWidget *host, AppSettings &settings, int previewsOn, int runningSessions,
                                    bool trayAvailable)
{
    const AppLocalizations &l10n = AppLocalizations::of(host);
    auto *content = new QWidget;
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The count line appears only when there is something to count: 2 previews and 0 sessions show
    // it, 0 and 0 leave it out.
    if (previewsOn + runningSessions > 0) {
        StyledText *count = bodyLine(l10n.closeBody(previewsOn, runningSessions), content);
        count->setObjectName(QStringLiteral("closeCount"));
        count->role(&Sem::text);
        column->addWidget(count);
    }
    if (trayAvailable)
        column->addWidget(bodyLine(l10n.closeKeepLine(), content));
    column->addWidget(bodyLine(l10n.closeQuitLine(), content));
    if (!trayAvailable) {
        StyledText *noTray = bodyLine(l10n.closeNoTrayLine(), content);
        noTray->setObjectName(QStringLiteral("closeNoTray"));
        column->addWidget(noTray);
    }
    column->addSpacing(6);
    // The switch shows what its handler passes back.
    auto self = std::make_shared<QPointer<TermSwitch>>();
    // The handler needs a pointer to the switch, which doesn't exist until the constructor
    // returns. It therefore captures a shared box that is filled just afterwards, and the QPointer
    // in the box keeps nothing alive.
    auto *dontAsk = new TermSwitch(
        false,
        [self](bool on) {
            if (*self)
                (*self)->setValue(on);
        },
        l10n.closeDontAsk(), content);
    *self = dontAsk;
    dontAsk->setObjectName(QStringLiteral("closeDontAsk"));
    QPointer<TermSwitch> weakSwitch(dontAsk);
    column->addWidget(dontAsk, 0, Qt::AlignLeft);

    auto *cancel = new TermButton(l10n.cancel());
    cancel->setObjectName(QStringLiteral("closeCancel"));
    // Pops without a result and without going through `answer`, so cancelling stores nothing even
    // with the switch on.
    cancel->setOnPressed([cancel] { DialogRoute::pop(cancel); });
    auto *quit = new TermButton(l10n.closeQuit());
    quit->setObjectName(QStringLiteral("closeQuit"));
    AppSettings *store = &settings;
    // With the switch on, pressing quit stores WindowCloseAction::quit and pops "quit"; with it
    // off, only the pop happens. The settings are captured by raw pointer and must outlive the
    // dialog.
    const auto answer = [store, weakSwitch](TermButton *button, WindowCloseAction action, const QString &result) {
        // Remembered first, so the next close request acts without asking.
        if (weakSwitch && weakSwitch->value())
            store->setCloseAction(action);
        DialogRoute::pop(button, result);
    };
    quit->setOnPressed([answer, quit] { answer(quit, WindowCloseAction::quit, kQuit); });

    TermDialog::Options options;
    options.content = content;
    options.actions = {cancel, quit};
    // Keep can be chosen, and so remembered, only while a tray is there. If the tray is later
    // missing, closeRequested turns the stored keep back into a question.
    if (trayAvailable) {
        TermButton::Options keepOptions;
        keepOptions.kind = TermButtonKind::primary;
        auto *keep = new TermButton(l10n.closeKeep(), keepOptions);
        keep->setObjectName(QStringLiteral("closeKeep"));
        keep->setOnPressed([answer, keep] { answer(keep, WindowCloseAction::keep, kKeep); });
        options.actions.push_back(keep);
    }
    options.maxWidth = 480;
    auto *dialog = new TermDialog(l10n.closeTitle(), options);
    dialog->setObjectName(QStringLiteral("closeDialog"));
    return dialog;
}

// --- placing ---

void guardShell(QWidget *shell, const Services &services)
{
    TerminalWorkspace *workspace = services.find<TerminalWorkspace>();
    QPointer<TerminalWorkspace> weakWorkspace(workspace);
    // Shared by both guards, so they count the same sessions; a missing or destroyed workspace
    // counts as none.
    const auto sessions = [weakWorkspace] { return weakWorkspace ? weakWorkspace->runningSessionCount() : 0; };
    // The quit guard sits outside the close guard: made first, it goes last.
    const QPointer<QWidget> host(shell);
    const auto running = [weakWorkspace, host] {
        return weakWorkspace && host ? runningListOf(*weakWorkspace, AppLocalizations::of(host)) : QString();
    };
    // Needs only the hook: a missing shutdown is passed on as null, which runShutdown accepts. The
    // guard is owned by the shell, so the pointer isn't kept.
    if (auto *hook = services.find<AppExitHook>())
        new QuitGuard(shell, *hook, sessions, services.find<AppShutdown>(), running);
    auto *controls = services.find<WindowControls>();
    auto *settings = services.find<AppSettings>();
    // Returning here leaves the quit guard made above in place.
    if (!controls || !settings)
        return;
    // Previews and menu bar are optional: without them the close guard sees zero previews and no
    // tray, so it never hides the window.
    QPointer<PreviewBook> previews(services.find<PreviewBook>());
    QPointer<MenuBar> menuBar(services.find<MenuBar>());
    new CloseGuard(
        shell, *controls, *settings, sessions, [previews] { return previews ? previews->onCount() : 0; },
        [menuBar] { return menuBar && menuBar->trayAvailable(); });
}

} // namespace vt
