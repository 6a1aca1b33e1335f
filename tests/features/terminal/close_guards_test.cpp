// The close and quit guards over a real settings file, a recording window and a stack of exit
// handlers as the engine keeps them.
#include "features/terminal/close_guards.h"

#include "../../ui/kit_fixture.h"
#include "app/core/app_shutdown.h"
#include "app/core/services.h"
#include "app/settings/app_settings.h"
#include "data/local/json_settings_store.h"
#include "domain/ports/window_controls.h"
#include "support/async.h"
#include "support/snapshot.h"
#include "support/tray_menu_bar.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_dialog.h"
#include "ui/kit/term_switch.h"

#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace vt::close_guards_test {
namespace {

// Drives the close and quit guards over fakes that record what they are told, and over a real
// settings file. The fixture hands each guard lambdas that read its own fields, so a test can
// change `sessions`, `previews`, `tray` or `running` while the guard lives and the next request
// sees the new value. A close goes in through pressClose(), is answered with press(), and shows up
// in `controls.calls` or the stored close action. A quit is asked by calling the handler the guard
// put on the stack; its task stays pending until the question is answered.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Logs hide and quit in call order; the other requests do nothing. A QCoro::Task starts running
// when it is called and these bodies never suspend, so the word is in `calls` once hide() or
// quit() returns.
class RecordingWindow final : public WindowControls
{
public:
    QCoro::Task<> startDrag() override { co_return; }
    QCoro::Task<> titleBarDoubleClick() override { co_return; }
    QCoro::Task<bool> printText(QString) override { co_return false; }
    QCoro::Task<> hide() override
    {
        calls << s("hide");
        co_return;
    }
    QCoro::Task<> show() override { co_return; }
    QCoro::Task<> quit() override
    {
        calls << s("quit");
        co_return;
    }
    QCoro::Task<> showUpdateMenu() override { co_return; }
    void pressClose() { Q_EMIT closeRequests(); }
    QStringList calls;
};

// The newest handler answers, as in the engine.
class HandlerStack final : public AppExitHook
{
public:
    // Ids start at 1 and are not handed out again after a removal, so an old id cannot take a
    // newer handler off the stack. An unknown id removes nothing.
    int addExitHandler(Handler handler) override
    {
        handlers.emplace_back(++next, std::move(handler));
        return next;
    }
    void removeExitHandler(int id) override
    {
        std::erase_if(handlers, [id](const auto &h) { return h.first == id; });
    }
    // Oldest first: back() is the handler that answers.
    std::vector<std::pair<int, Handler>> handlers;
    int next = 0;
};

// Members are destroyed in reverse order, so `controls` and `hook` go before `window`. Destroying
// a QuitGuard takes its handler off `hook`, which is why the tests that make one delete it
// themselves before they end.
class GuardsTest : public ::testing::Test
{
protected:
    // The settings file does not exist yet in the fresh directory. The load is awaited so that it
    // cannot finish later and overwrite a close action the test has set.
    void SetUp() override
    {
        store.emplace(dir.filePath(s("settings.json")));
        settings.emplace(*store);
        test::await(settings->load());
        window.show();
    }

    CloseGuard &closeGuard()
    {
        // The lambdas capture the fixture, not the values, so counts and tray are read when the
        // guard calls them.
        return *new CloseGuard(
            &window.window, controls, *settings, [this] { return sessions; }, [this] { return previews; },
            [this] { return tray; });
    }
    QuitGuard &quitGuard()
    {
        return *new QuitGuard(
            &window.window, hook, [this] { return sessions; }, &shutdown, [this] { return running; });
    }

    TermDialog *openDialog() const { return openDialogIn(window.window); }
    // Turns the event loop first, because a question may open only after the request has returned.
    // Closed routes can still be children of the window for a while, so they are skipped; with
    // none open the result is null.
    static TermDialog *openDialogIn(const QWidget &in)
    {
        test::drainEvents(3);
        const auto routes = in.findChildren<DialogRoute *>();
        for (DialogRoute *route : routes) {
            if (!route->isClosed())
                return qobject_cast<TermDialog *>(route->dialog());
        }
        return nullptr;
    }
    // Counts without turning the event loop. Call it after openDialog() or press() when the dialog
    // still has to appear or go.
    int openDialogs() const
    {
        int n = 0;
        const auto routes = window.window.findChildren<DialogRoute *>();
        for (const DialogRoute *route : routes)
            n += !route->isClosed();
        return n;
    }
    // Finds the button by object name, which must exist in the dialog. The events drained
    // afterwards let the route close and the waiting guard act on the answer before the test
    // looks.
    static void press(TermDialog *dialog, const char *button)
    {
        dialog->findChild<TermButton *>(s(button))->click();
        test::drainEvents(3);
    }
    QTemporaryDir dir;
    std::optional<JsonSettingsStore> store;
    std::optional<AppSettings> settings;
    test::ThemedHost window{Brightness::light, {1000, 700}};
    RecordingWindow controls;
    HandlerStack hook;
    QStringList shutdownRuns;
    // Each run adds one entry, so the size of `shutdownRuns` tells whether a quit reached the
    // shutdown and how often.
    AppShutdown shutdown{[this]() -> QCoro::Task<> {
        shutdownRuns << s("shutdown");
        co_return;
    }};
    int sessions = 0;
    QString running; // what the quit question names
    int previews = 0;
    bool tray = true;
};

// `controls.calls` grows through the whole test: [hide] after keep, [hide, quit] after quit, and
// still those two after every cancelled question, which shows that a cancel neither hides nor
// quits.
TEST_F(GuardsTest, TheCloseActionHidesQuitsOrAsks)
{
    closeGuard();
    settings->setCloseAction(WindowCloseAction::keep);
    controls.pressClose();
    EXPECT_EQ(controls.calls, QStringList{s("hide")});
    EXPECT_EQ(openDialogs(), 0);
    settings->setCloseAction(WindowCloseAction::quit);
    controls.pressClose();
    EXPECT_EQ(controls.calls, (QStringList{s("hide"), s("quit")}));
    EXPECT_EQ(openDialogs(), 0);

    settings->setCloseAction(WindowCloseAction::ask);
    struct Case {
        int previews, sessions;
        const char *count; // "" for no count line
    };
    // One count above zero is enough for the line, and it then names both numbers, the zero
    // included. With 0 and 0 the line is left out.
    const Case cases[] = {{1, 0, "켜진 터널링 1개와 열린 세션 0개가 있어요."},
                          {0, 0, ""},
                          {0, 2, "켜진 터널링 0개와 열린 세션 2개가 있어요."}};
    for (const Case &c : cases) {
        previews = c.previews;
        sessions = c.sessions;
        controls.pressClose();
        // Both requests arrive before the first answer; a guard that did not remember its open
        // question would give two dialogs here.
        controls.pressClose(); // ignored while the question is open
        TermDialog *dialog = openDialog();
        ASSERT_TRUE(dialog);
        EXPECT_EQ(openDialogs(), 1);
        EXPECT_EQ(dialog->titleText()->text(), s("창을 닫을까요?"));
        const auto *count = dialog->findChild<StyledText *>(s("closeCount"));
        // A missing label is read as a null QString, which Qt compares equal to "", so the {0, 0,
        // ""} case holds when there is no count line.
        EXPECT_EQ(count ? count->text() : QString(), s(c.count));
        press(dialog, "closeCancel");
        EXPECT_EQ(openDialogs(), 0);
    }
    // "취소" stores nothing even with the switch on.
    controls.pressClose();
    TermDialog *dialog = openDialog();
    // The switch alone must not store anything; its value counts when the dialog is answered with
    // a button that acts.
    dialog->findChild<TermSwitch *>()->click();
    EXPECT_TRUE(dialog->findChild<TermSwitch *>()->value());
    press(dialog, "closeCancel");
    EXPECT_EQ(settings->closeAction(), WindowCloseAction::ask);
    EXPECT_EQ(controls.calls, (QStringList{s("hide"), s("quit")}));

    // "끄기" without the switch quits and keeps asking.
    controls.pressClose();
    press(openDialog(), "closeQuit");
    EXPECT_EQ(controls.calls.last(), s("quit"));
    EXPECT_EQ(settings->closeAction(), WindowCloseAction::ask);

    // Remembered: the setting becomes keep, the window hides, the next close hides at once.
    controls.pressClose();
    dialog = openDialog();
    dialog->findChild<TermSwitch *>()->click();
    press(dialog, "closeKeep");
    EXPECT_EQ(controls.calls.last(), s("hide"));
    EXPECT_EQ(settings->closeAction(), WindowCloseAction::keep);
    // The synced settings document carries it.
    EXPECT_TRUE(dumpJson(settings->toJson()).contains(R"("window":{"close":"keep"})"));
    // The log already holds the earlier steps, so the next close is measured as one entry more.
    const qsizetype before = controls.calls.size();
    controls.pressClose();
    EXPECT_EQ(openDialogs(), 0);
    EXPECT_EQ(controls.calls.size(), before + 1);
    EXPECT_EQ(controls.calls.last(), s("hide"));
}

// The stored action and the tray are read together at each close: keep hides while there is a tray
// and asks while there is none.
TEST_F(GuardsTest, WithoutASystemTrayNothingHidesTheWindow)
{
    tray = false;
    closeGuard();
    // A stored "keep" (from another machine, or a tray that went) asks instead of hiding.
    settings->setCloseAction(WindowCloseAction::keep);
    controls.pressClose();
    TermDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_FALSE(dialog->findChild<TermButton *>(s("closeKeep")));
    ASSERT_TRUE(dialog->findChild<StyledText *>(s("closeNoTray")));
    // Labels and buttons are gathered into one text, so the offer to stay in the tray is caught
    // wherever in the dialog it might stand.
    QStringList texts;
    for (const StyledText *t : dialog->findChildren<StyledText *>())
        texts << t->text();
    for (const TermButton *b : dialog->findChildren<TermButton *>())
        texts << b->label();
    EXPECT_FALSE(texts.join(u'\n').contains(s("트레이에 남기기"))) << texts.join(u'\n').toStdString();
    EXPECT_TRUE(controls.calls.isEmpty());
    // "다시 묻지 않기" with "끄기" remembers quitting.
    dialog->findChild<TermSwitch *>()->click();
    press(dialog, "closeQuit");
    EXPECT_EQ(controls.calls, QStringList{s("quit")});
    EXPECT_EQ(settings->closeAction(), WindowCloseAction::quit);

    // The tray comes: hiding is offered again.
    tray = true;
    // The answer above stored quit, which would end the app without a question, so the action goes
    // back to ask. The guard is the same one; it sees the tray through its lambda.
    settings->setCloseAction(WindowCloseAction::ask);
    controls.pressClose();
    dialog = openDialog();
    ASSERT_TRUE(dialog);
    ASSERT_TRUE(dialog->findChild<TermButton *>(s("closeKeep")));
    EXPECT_EQ(dialog->findChild<TermButton *>(s("closeKeep"))->label(), s("트레이에 남기기"));
    EXPECT_FALSE(dialog->findChild<StyledText *>(s("closeNoTray")));
    press(dialog, "closeKeep");
    EXPECT_EQ(controls.calls.last(), s("hide"));
}

TEST_F(GuardsTest, QuittingAsksWhileSessionsRunThenShutsDown)
{
    QuitGuard &guard = quitGuard();
    // Making the guard is enough to register its handler.
    ASSERT_EQ(hook.handlers.size(), 1u);
    // Each call starts a new exit request on the newest handler, as the engine would.
    const auto ask = [this] { return hook.handlers.back().second(); };

    // Nothing running: no question, the shutdown runs, the app may exit.
    EXPECT_EQ(test::await(ask()), ExitAnswer::exit);
    EXPECT_EQ(shutdownRuns.size(), 1);
    EXPECT_EQ(openDialogs(), 0);

    sessions = 2;
    // The task runs up to the open question and waits there. It is kept in a variable because its
    // answer comes only after the button is pressed.
    QCoro::Task<ExitAnswer> first = ask();
    TermDialog *dialog = openDialog();
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleText()->text(), s("Velmar 터미널을 끌까요?"));
    EXPECT_EQ(dialog->bodyText()->text(), s("열린 세션 2개가 닫혀요. 다음에 켜면 탭 자리만 되살아나요."));
    EXPECT_TRUE(guard.isAsking());
    // A second request meanwhile is refused and opens nothing.
    EXPECT_EQ(test::await(ask()), ExitAnswer::cancel);
    EXPECT_EQ(openDialogs(), 1);
    press(dialog, "confirmCancel");
    // A QCoro::Task can only be moved, and the press above has already settled it.
    EXPECT_EQ(test::await(std::move(first)), ExitAnswer::cancel);
    EXPECT_FALSE(guard.isAsking());
    // Still 1 from the quit without sessions: a cancelled question does not start the shutdown.
    EXPECT_EQ(shutdownRuns.size(), 1);

    // What runs is named below the count.
    running = s("· sleep — 이 기기\n· web-1 연결");
    QCoro::Task<ExitAnswer> second = ask();
    EXPECT_EQ(openDialog()->bodyText()->text(),
              s("열린 세션 2개가 닫혀요. 다음에 켜면 탭 자리만 되살아나요.\n· sleep — 이 기기\n· web-1 연결"));
    press(openDialog(), "confirmOk");
    EXPECT_EQ(test::await(std::move(second)), ExitAnswer::exit);
    EXPECT_EQ(shutdownRuns.size(), 2);

    // The guard gone, its handler goes with it.
    delete &guard;
    EXPECT_TRUE(hook.handlers.empty());
}

TEST_F(GuardsTest, TheShellIsGuardedFromTheProvidedServices)
{
    Services services;
    services.provide<WindowControls>(s("WindowControls"), &controls, ProvisionForm::value);
    services.provide<AppSettings>(s("AppSettings"), &*settings, ProvisionForm::changeNotifying);
    // lend() makes a service reachable for guardShell() without listing it in entries(), so the
    // count below stays at the two provided ones.
    services.lend<AppExitHook>(&hook);
    test::TrayMenuBar menuBar(true);
    services.lend<MenuBar>(&menuBar);
    EXPECT_TRUE(services.entries().size() == 2) << "the exit hook and the menu bar are not provided services";
    {
        // The shell lives in this inner block so that its end destroys the guards with it while
        // the hook, the window controls and the services are still there.
        QWidget shell(&window.window);
        guardShell(&shell, services);
        EXPECT_EQ(hook.handlers.size(), 1u);
        settings->setCloseAction(WindowCloseAction::keep);
        controls.pressClose();
        EXPECT_EQ(controls.calls, QStringList{s("hide")});
        // The menu bar's tray decides: gone, the close asks.
        menuBar.setTray(false);
        controls.pressClose();
        // Unchanged, though keep is still stored: without the tray the second close did not hide.
        EXPECT_EQ(controls.calls, QStringList{s("hide")});
        TermDialog *dialog = openDialog();
        ASSERT_TRUE(dialog);
        EXPECT_FALSE(dialog->findChild<TermButton *>(s("closeKeep")));
        press(dialog, "closeCancel");
    }
    // The shell gone (signed out): no guard answers any more.
    EXPECT_TRUE(hook.handlers.empty());
    controls.pressClose();
    EXPECT_EQ(controls.calls, QStringList{s("hide")});
}

// Takes both questions in both looks. The close dialog is built directly and pushed without a
// guard, while the quit question is opened through the handler of a real one.
TEST_F(GuardsTest, TheQuestionsLookFinished)
{
    for (Brightness look : {Brightness::light, Brightness::dark}) {
        test::ThemedHost host(look, {1000, 700});
        host.show();
        const QString suffix = look == Brightness::light ? s("_light") : s("_dark");
        DialogRoute::push(&host.window, CloseGuard::closeDialog(&host.window, *settings, 1, 2, true));
        test::drainEvents(3);
        EXPECT_TRUE(QFileInfo::exists(test::saveSnapshot(&host.window, s("close_dialog") + suffix, {1000, 700})));
        // Closed before the quit question opens, since openDialogIn() returns the first open route
        // it finds.
        DialogRoute::of(openDialogIn(host.window))->close();
        sessions = 3;
        auto *quit = new QuitGuard(
            &host.window, hook, [this] { return sessions; }, &shutdown);
        QCoro::Task<ExitAnswer> asking = hook.handlers.back().second();
        test::drainEvents(3);
        EXPECT_TRUE(QFileInfo::exists(test::saveSnapshot(&host.window, s("quit_dialog") + suffix, {1000, 700})));
        TermDialog *question = openDialogIn(host.window);
        ASSERT_TRUE(question);
        EXPECT_EQ(question->titleText()->text(), s("Velmar 터미널을 끌까요?"));
        // Closing the route without pressing a button counts as cancel, so the pending task ends.
        DialogRoute::of(question)->close();
        EXPECT_EQ(test::await(std::move(asking)), ExitAnswer::cancel);
        // Deleted before `host` goes, and so that in the second look the stack holds that round's
        // handler alone.
        delete quit;
    }
}

} // namespace
} // namespace vt::close_guards_test
