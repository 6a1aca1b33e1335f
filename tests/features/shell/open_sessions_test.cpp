// The open sessions in the side navigation, over a real workspace, and the git host-key cards of
// the AI panel.
#include "app/agents/ai_stop.h"
#include "app/agents/work_board.h"
#include "app/terminal/host_key_board.h"
#include "features/shell/host_key_cards.h"
#include "features/shell/open_sessions_list.h"
#include "features/shell/side_nav.h"
#include "features/terminal/input_banners.h"
#include "features/terminal/terminal_fixture.h"
#include "features/terminal/terminal_page.h"
#include "features/terminal/terminal_tab_bar.h"
#include "shell_fixture.h"
#include "support/snapshot.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_text_input.h"
#include "ui/theme/term_theme.h"

#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>

namespace vt::open_sessions_test {
namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Puts the terminal fixture's workspace behind a real shell, so a tab opened directly in the
// workspace must show up in the navigation. Tests start the shell themselves, which lets them open
// tabs before or after it exists.
class OpenSessionsTest : public test::TerminalFixture
{
protected:
    void SetUp() override
    {
        // Comes first because the lines below use the base fixture's workspace.
        test::TerminalFixture::SetUp();
        // Host panes here only need their tab; nothing connects.
        workspace->connectHost = [](const std::shared_ptr<PaneLeaf> &, bool) {};
        // Set before a test calls start(), so the shell works on this fixture's workspace, board
        // and stop. They are handed over as plain pointers and stay owned here.
        host.provideExtra = [this](Services &services) {
            services.provide<TerminalWorkspace>(QStringLiteral("TerminalWorkspace"), workspace.get(),
                                                               ProvisionForm::changeNotifying);
            services.provide<WorkBoard>(QStringLiteral("WorkBoard"), &board, ProvisionForm::changeNotifying, true);
            services.provide<AiStop>(QStringLiteral("AiStop"), &stop, ProvisionForm::changeNotifying, true);
        };
    }
    void TearDown() override
    {
        // The widgets go before the base fixture is torn down, because they reach the workspace
        // through a plain pointer.
        host.root.reset();
        test::TerminalFixture::TearDown();
    }
    // Looks the list up afresh on each call, so a test holds no pointer across a change of layout.
    // It gives null when the navigation has no list of this type.
    OpenSessionsList *list() const
    {
        return qobject_cast<OpenSessionsList *>(host.shell()->findChild<SideNav *>()->sessionList());
    }
    // Marks the selected row with " *", so one comparison covers names, order and selection.
    QStringList titles() const
    {
        QStringList out;
        for (const SessionRow *row : list()->rows())
            out << (row->isSelected() ? row->title() + s(" *") : row->title());
        return out;
    }

    // The order of these members matters: the stop is built on the board, and the host, declared
    // last, is destroyed before both.
    WorkBoard board{clock, [] { return 30; }};
    AiStop stop{board};
    test::ShellHost host;
};

TEST_F(OpenSessionsTest, TabsAreListedByNameOrPaneAndATapSelectsOnTheTerminalPage)
{
    workspace->openLocal();
    workspace->openLocal();
    // Only this tab has a name of its own. The others are listed by their pane, so the local tab
    // and the AI's tab read alike.
    workspace->renameTab(workspace->tabs()[1], s("빌드"));
    workspace->openHost(s("h-1"));
    workspace->current()->active->hostGrade = ServerGrade::development;
    workspace->openForAi(s("c1"), false, std::nullopt, false);
    host.start();
    host.go(s("/hosts"));
    ASSERT_TRUE(list());
    EXPECT_EQ(titles(), (QStringList{s("이 기기"), s("빌드"), s("호스트"), s("이 기기")})); // selected only on "/terminal"

    // Clicked from the hosts page, so one tap has to do two things: make the tab current and move
    // to the terminal page.
    QTest::mouseClick(list()->rows()[1], Qt::LeftButton);
    host.settle();
    EXPECT_EQ(workspace->current(), workspace->tabs()[1].get());
    EXPECT_EQ(host.location(), s("/terminal"));
    EXPECT_EQ(titles(), (QStringList{s("이 기기"), s("빌드 *"), s("호스트"), s("이 기기")}));
    EXPECT_TRUE(list()->rows()[1]->isChecked()); // read as selected

    // Light comes last and stays in force, which is why the narrow picture further down is a day
    // one.
    for (ThemeMode mode : {ThemeMode::dark, ThemeMode::light}) {
        host.settings->setThemeMode(mode);
        host.settle();
        const QString look = mode == ThemeMode::dark ? s("night") : s("day");
        test::saveSnapshot(host.root.get(), s("open-sessions-wide-") + look, QSize(1280, 700));
    }
    host.root->resize(1000, 700);
    host.settle();
    ASSERT_TRUE(list());
    // The narrow form is checked through the row's tooltip, which carries the tab's title.
    EXPECT_EQ(list()->rows()[2]->toolTipText(), s("호스트"));
    test::saveSnapshot(host.root.get(), s("open-sessions-narrow-day"), QSize(1000, 700));

    host.root->resize(1280, 700); // the narrow form has no add button
    // Leaves the terminal page again, so the add button has to bring it back as well as open a
    // tab.
    host.go(s("/hosts"));
    auto *header = list()->findChild<SideNavGroupHeader *>();
    ASSERT_TRUE(header && header->addButton());
    EXPECT_EQ(header->addButton()->toolTip(), s("이 기기 터미널 새로 열기"));
    QTest::mouseClick(header->addButton(), Qt::LeftButton);
    host.settle();
    // The four tabs from the start and the new one.
    EXPECT_EQ(workspace->tabs().size(), 5u);
    EXPECT_TRUE(workspace->current()->active->isLocal());
    EXPECT_EQ(host.location(), s("/terminal"));
}

// The navigation's terminal entry counts the tabs; after a click on it the page's own shortcuts
// answer though the click left the focus with the shell, not inside the page.
TEST_F(OpenSessionsTest, TheTerminalEntryCountsTabsAndTheChosenPageTakesItsShortcuts)
{
    host.start();
    host.go(s("/terminal"));
    SideNavItem *entry = host.shell()->sideNav()->item(AppMenu::terminal);
    // With no tabs the count is left blank; it does not read "0".
    EXPECT_EQ(entry->countText(), QString());
    workspace->openLocal();
    workspace->openLocal();
    host.settle();
    EXPECT_EQ(entry->count(), 2);
    EXPECT_EQ(entry->countText(), s("2"));
    // Walks a copy, because closing a tab takes it out of the workspace's own list and would upset
    // a loop over that list.
    for (const auto &tab : std::vector(workspace->tabs()))
        test::await(workspace->closeTab(tab));
    host.settle();
    EXPECT_EQ(entry->countText(), QString());

    // The location is already the terminal page, so this click cannot rely on a page change to
    // move the focus.
    QTest::mouseClick(entry, Qt::LeftButton);
    host.settle();
    ASSERT_EQ(host.location(), s("/terminal"));
    // The entry of the page shown hands the keyboard back to the page (here its empty state),
    // whose shortcuts answer.
    QWidget *focus = QApplication::focusWidget();
    ASSERT_TRUE(focus);
    EXPECT_TRUE(host.shell()->pages()->page()->isAncestorOf(focus));
    // Sent to the widget that really has the focus, not to the page directly, so the test follows
    // the path of a real key. From no tabs, it must leave exactly one local tab.
    QTest::keyClick(focus, Qt::Key_D, Qt::MetaModifier);
    host.settle();
    ASSERT_EQ(workspace->tabs().size(), 1u);
    EXPECT_TRUE(workspace->current()->active->isLocal());
}

// A question opened for a new tab (a host's password) keeps the keyboard while the tab's pane
// comes up and the page shows: the app never moves the focus from under an open dialog.
TEST_F(OpenSessionsTest, AnOpenDialogKeepsTheKeyboardWhileANewTabAndThePageShow)
{
    host.start();
    host.go(s("/hosts"));
    TermTextInput::Options options;
    // The field takes the keyboard as the dialog opens, which gives the starting point the later
    // checks compare with.
    options.autofocus = true;
    auto *field = new TermTextInput(options);
    DialogRoute *route = DialogRoute::push(host.shell(), field);
    host.settle();
    ASSERT_TRUE(field->lineEdit()->hasFocus());

    // Two cases follow: this tab is opened before the terminal page exists, the second while the
    // page is already shown.
    workspace->openLocal();
    host.go(s("/terminal"));
    host.settle();
    ASSERT_TRUE(host.shell()->findChild<TerminalPage *>());
    EXPECT_TRUE(field->lineEdit()->hasFocus());
    workspace->openLocal();
    host.settle();
    EXPECT_TRUE(field->lineEdit()->hasFocus());

    // The dialog is closed before the tabs, so neither is left open for the tear-down.
    route->close();
    host.settle();
    for (const auto &tab : std::vector(workspace->tabs()))
        test::await(workspace->closeTab(tab));
}

TEST_F(OpenSessionsTest, TheTerminalPageShowsTheStopAboveItsPane)
{
    workspace->openLocal();
    host.start();
    host.go(s("/terminal"));
    auto *page = host.root->findChild<TerminalPage *>();
    ASSERT_TRUE(page);
    // On failure the message gives the number of terminal pages in the tree, which tells whether a
    // second one was found.
    ASSERT_TRUE(page->sessionView()) << host.root->findChildren<TerminalPage *>().size();
    StopBanner *banner = page->stopBanner();
    // Measured under the tab bar, which heads the page.
    const auto paneTop = [page] {
        return page->sessionView()->mapTo(page, QPoint(0, 0)).y() - page->tabBar()->height();
    };
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(paneTop(), 0);
    // Stopped through the object itself, not a button, so the banner has to follow the state.
    stop.stop();
    host.settle();
    ASSERT_TRUE(banner->isVisible());
    EXPECT_EQ(banner->width(), page->width());
    // The pane moves down by the banner's full height; a banner laid over the terminal would leave
    // this at 0.
    EXPECT_EQ(paneTop(), banner->height());
    test::saveSnapshot(host.root.get(), s("terminal-page-stopped-night"), QSize(1280, 500));
    QTest::mouseClick(banner->resumeButton(), Qt::LeftButton);
    host.settle();
    // The button must clear the shared stop, not just hide the banner.
    EXPECT_FALSE(stop.stopped());
    EXPECT_FALSE(banner->isVisible());
    EXPECT_EQ(paneTop(), 0);
}

// Shows the cards in a bare frame without a shell. The board is the one service provided, and the
// context's navigation callback does nothing.
class HostKeyCardsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Provided before the cards are built with the context that refers to these services.
        services.provide<HostKeyBoard>(QStringLiteral("HostKeyBoard"), &board, ProvisionForm::changeNotifying, true);
        installTermTheme(&frame, Brightness::dark);
        AppLocalizations::install(&frame, l10n.get());
        auto *column = new QVBoxLayout(&frame);
        cards = new HostKeyWaitingCards(context);
        // The cards are created without a parent; the layout gives them to the frame, which then
        // owns them. The stretch below takes the spare height, so the cards are not pulled apart.
        column->addWidget(cards);
        column->addStretch();
        frame.resize(340, 520);
        frame.show();
    }
    // Files a request that differs only in the AI's name and the port. The returned reference is
    // still read after a second request is filed, so the board must not move its requests in
    // memory.
    const HostKeyRequest &file(const char *ai, int port)
    {
        return board.submit(
            s(ai).toLower(), s(ai), s("git.example.com"), s("h-1"), s("web-prod"),
            {s("git.example.com ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl")},
            port);
    }
    static void settle()
    {
        test::drainEvents();
        // Widgets given to deleteLater() go only when this event is delivered. Without it,
        // findChildren could still return the buttons of removed cards.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TermButton *button(const char *name, int card = 0) const
    {
        const auto found = cards->findChildren<TermButton *>(QString::fromLatin1(name));
        // value() gives null when there is no such card, where an index operator would read past
        // the end.
        return found.value(card);
    }

    std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    HostKeyBoard board;
    Services services;
    // Refers to the services and texts declared above it, so it has to come after them.
    ShellContext context{services, *l10n, [](const QUrl &) {}};
    QWidget frame;
    HostKeyWaitingCards *cards = nullptr;
};

TEST_F(HostKeyCardsTest, ACardTrustsOrRefusesItsRequestAndAStaleOneChangesNothing)
{
    EXPECT_FALSE(cards->isVisible());
    // One request with port 2222 and one with 22: the first card must name its port after the
    // host, the second leaves it out.
    const HostKeyRequest &first = file("Codex", 2222);
    file("Claude", 22);
    settle();
    ASSERT_EQ(cards->count(), 2);
    const auto titles = cards->findChildren<StyledText *>(QStringLiteral("waitingCardTitle"));
    ASSERT_EQ(titles.size(), 2);
    EXPECT_EQ(titles[0]->text(), s("저장소 서버 지문 · Codex"));
    const auto where = cards->findChildren<StyledText *>(QStringLiteral("hostKeyWhere"));
    EXPECT_EQ(where[0]->text(), s("web-prod 가 git.example.com:2222 를 처음 봐요"));
    EXPECT_EQ(where[1]->text(), s("web-prod 가 git.example.com 를 처음 봐요"));
    auto *print = cards->findChild<QLabel *>(QStringLiteral("hostKeyFingerprint"));
    ASSERT_TRUE(print);
    // findChild returns the first card's label, so it is compared with the first request. That
    // request was filed with a single key, hence a list of one.
    EXPECT_EQ(QStringList{print->text()}, first.fingerprints());
    EXPECT_TRUE(print->textInteractionFlags() & Qt::TextSelectableByMouse);
    test::saveSnapshot(&frame, QStringLiteral("host-key-cards-night"), frame.size());
    installTermTheme(&frame, Brightness::light);
    test::saveSnapshot(&frame, QStringLiteral("host-key-cards-day"), frame.size());

    // Copied, so the lookup after the decision does not depend on the request's reference.
    const QString firstId = first.id;
    QTest::mouseClick(button("hostKeyTrust", 0), Qt::LeftButton);
    settle();
    EXPECT_EQ(board.byId(firstId)->state, HostKeyRequestState::approved);
    ASSERT_EQ(cards->count(), 1);
    const QString secondId = board.pending().front()->id;
    // Kept from before the refusal. Nothing may settle until it has been clicked, because settling
    // deletes the card and leaves this pointer dangling.
    TermButton *stale = button("hostKeyTrust", 0);
    QTest::mouseClick(button("hostKeyReject", 0), Qt::LeftButton);
    EXPECT_EQ(board.byId(secondId)->state, HostKeyRequestState::rejected);
    // The card of a request decided meanwhile is still on screen until the next turn.
    QSignalSpy changed(&board, &HostKeyBoard::changed);
    stale->click();
    EXPECT_EQ(board.byId(secondId)->state, HostKeyRequestState::rejected);
    EXPECT_EQ(changed.size(), 0);
    settle();
    EXPECT_EQ(cards->count(), 0);
    EXPECT_FALSE(cards->isVisible());
}

} // namespace
} // namespace vt::open_sessions_test
