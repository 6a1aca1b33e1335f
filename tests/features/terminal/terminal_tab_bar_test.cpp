// The terminal tab strip above the panes: squeezing and keeping the active tab in view, selecting,
// renaming, dragging into a new order and closing tabs, the marks a tab shows for its pane, and the
// AI panel's toggle, over real shells and the real SQLite layout file.
#include "features/terminal/terminal_tab_bar.h"

#include "../shell/shell_fixture.h"
#include "app/agents/work_board.h"
#include "app/shell/shell_state.h"
#include "app/terminal/terminal_workspace.h"
#include "data/local/local_database.h"
#include "data/local/sql_tab_layout_store.h"
#include "features/terminal/terminal_page.h"
#include "l10n/app_localizations.h"
#include "platform/terminal/pty_launcher.h"
#include "support/fake_clock.h"
#include "support/progress_printers.h"
#include "support/shell_environment.h"
#include "support/snapshot.h"
#include "support/sqlite_cli.h"
#include "ui/kit/kestrow_icon_button.h"
#include "ui/theme/term_theme.h"

#include <QAbstractButton>
#include <QAccessible>
#include <QLineEdit>
#include <QMouseEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QToolTip>

namespace vt::terminal_tab_bar_test {
namespace {

using namespace std::chrono_literals;
using Tab = TerminalTabStrip::Tab;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class TabStripTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        QProcessEnvironment env = test::shellEnvironment(home.path());
        env.insert(s("PS1"), s("$ "));
        launcher.emplace(clock, env);
        db.emplace(home.filePath(s("velmar_term.sqlite")));
        test::await(db->open());
        layouts.emplace(*db);
        TerminalSessionSupport support{
            clock, [this](int c, int r, const std::optional<QString> &f) { return launcher->start(c, r, f); }, *l10n};
        workspace = std::make_unique<TerminalWorkspace>(*host.settings, *layouts, support);
        board = std::make_unique<WorkBoard>(clock, [] { return 30; });
        host.provideExtra = [this](Services &services) {
            services.provide<TerminalWorkspace>(s("TerminalWorkspace"), workspace.get(),
                                                ProvisionForm::changeNotifying);
            services.provide<WorkBoard>(s("WorkBoard"), board.get(), ProvisionForm::changeNotifying);
        };
    }
    void TearDown() override
    {
        host.root.reset();
        for (const auto &tab : std::vector(workspace->tabs()))
            test::await(workspace->closeTab(tab));
        test::await(workspace->pendingSave());
    }

    TerminalPage *start(QSize size = {1180, 720})
    {
        host.start(size);
        host.go(s("/terminal"));
        // Focus moves (the rename field's) need the window active, also on a busy machine.
        QApplication::setActiveWindow(host.root.get());
        EXPECT_TRUE(QTest::qWaitForWindowActive(host.root.get()));
        page = host.root->findChild<TerminalPage *>();
        return page;
    }
    TerminalTabStrip *strip() const { return page->tabBar()->strip(); }
    Tab *view(std::size_t i) const { return strip()->tabView(workspace->tabs().at(i).get()); }
    void openTabs(int n)
    {
        for (int i = 0; i < n; ++i)
            workspace->openLocal();
        host.settle();
    }
    // Makes the strip's list `width` wide whatever the window's size.
    void setListWidth(int width)
    {
        strip()->setFixedWidth(width + TerminalTabStrip::plusSize + TerminalTabStrip::gap);
        host.settle();
    }
    static void mouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButtons held, ulong time = 0)
    {
        QMouseEvent e(type, QPointF(at), QPointF(w->mapToGlobal(at)),
                      type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, held, Qt::NoModifier);
        e.setTimestamp(time);
        QApplication::sendEvent(w, &e);
    }
    static void click(QWidget *w, ulong time = 1000)
    {
        const QPoint at(w->width() / 2, w->height() / 2);
        mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, time);
        mouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton, time + 10);
    }
    // Press, release, second press as a double-click, release; as a window system delivers it.
    static void doubleClick(QWidget *w, ulong time = 5000)
    {
        const QPoint at(w->width() / 2, w->height() / 2);
        click(w, time);
        mouse(w, QEvent::MouseButtonPress, at, Qt::LeftButton, time + 100);
        mouse(w, QEvent::MouseButtonDblClick, at, Qt::LeftButton, time + 100);
        mouse(w, QEvent::MouseButtonRelease, at, Qt::NoButton, time + 110);
    }
    void waitShell(const std::shared_ptr<PaneLeaf> &pane)
    {
        ASSERT_TRUE(test::spinUntil([&] { return pane->session && pane->session->process() != nullptr; }));
        ASSERT_TRUE(test::spinUntil([&] { return !pane->session->screenText().trimmed().isEmpty(); }));
    }
    QStringList savedTabs()
    {
        test::await(workspace->pendingSave());
        return test::sqliteCli(home.filePath(s("velmar_term.sqlite")),
                               s("select position, layout from open_tabs order by position;"));
    }
    // Whether anything of `w` is drawn (its own pixels, on a transparent ground).
    static bool drawsAnything(QWidget *w)
    {
        QImage image(w->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        w->render(&image, {}, {}, QWidget::DrawChildren);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0)
                    return true;
        return false;
    }

    QTemporaryDir home;
    test::FakeClock clock;
    std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    std::optional<PtyLauncher> launcher;
    test::ShellHost host;
    std::optional<LocalDatabase> db;
    std::optional<SqlTabLayoutStore> layouts;
    std::unique_ptr<TerminalWorkspace> workspace;
    std::unique_ptr<WorkBoard> board;
    TerminalPage *page = nullptr;
};

TEST(TabSqueeze, WidthFollowsTheRoomPerTab)
{
    struct Case {
        double available;
        int count;
        std::optional<int> width;
    } cases[] = {
        {800, 10, 78},           // 76, raised to the narrowest
        {800, 5, std::nullopt},  // 156: room enough
        {1024, 8, std::nullopt}, // exactly 124: not squeezed
        {1000, 8, 121},          // 121
        {800, 0, std::nullopt},  // no tabs
        {100, 1, 96},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.available << " / " << c.count);
        EXPECT_EQ(TerminalTabStrip::squeezedWidth(c.available, c.count), c.width);
    }
}

TEST_F(TabStripTest, TenTabsSqueezeAllButTheActiveOneAndTheActiveTabIsRevealed)
{
    start();
    openTabs(5);
    setListWidth(800);
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(view(i)->fixedWidth(), std::nullopt);
        EXPECT_NE(view(i)->closeButton(), nullptr);
    }
    openTabs(5);
    workspace->selectTab(workspace->tabs().front());
    host.settle();
    EXPECT_EQ(strip()->squeezed(), 78);
    for (std::size_t i = 1; i < 10; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(view(i)->width(), 78);
        EXPECT_EQ(view(i)->closeButton(), nullptr);
        EXPECT_TRUE(view(i)->ownerMarkOnly());
    }
    Tab *first = view(0);
    EXPECT_EQ(first->fixedWidth(), std::nullopt);
    EXPECT_EQ(first->width(), first->sizeHint().width());
    EXPECT_NE(first->closeButton(), nullptr);

    QScrollBar *bar = strip()->list()->horizontalScrollBar();
    EXPECT_EQ(bar->value(), 0);
    click(view(9));
    host.settle();
    EXPECT_EQ(workspace->current(), workspace->tabs()[9].get());
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), std::min((78 + 4) * 9, bar->maximum()));
    // Back to the first: left of the offset, so it jumps to 0.
    click(view(0), 3000);
    host.settle();
    EXPECT_EQ(bar->value(), 0);
    test::saveSnapshot(page->tabBar(), s("terminal_tab_bar_squeezed"), {1000, 46});
}

TEST_F(TabStripTest, AClickSelectsAndADoubleClickOnTheActiveTabRenames)
{
    start();
    openTabs(2);
    const auto first = workspace->tabs()[0];
    ASSERT_NO_FATAL_FAILURE(waitShell(workspace->tabs()[1]->active));
    click(view(0));
    host.settle();
    // A hidden tab's shell starts when the tab first shows. Its first output, were it to come
    // after the other tab is chosen again, would mark this one and notify the workspace.
    ASSERT_NO_FATAL_FAILURE(waitShell(first->active));
    EXPECT_EQ(workspace->current(), first.get());
    EXPECT_EQ(host.location(), s("/terminal"));

    // A double-click on an inactive tab only selects it.
    doubleClick(view(1), 8000);
    host.settle();
    EXPECT_EQ(workspace->current(), workspace->tabs()[1].get());
    EXPECT_FALSE(view(1)->isRenaming());

    Tab *tab = view(1);
    doubleClick(tab, 20000);
    host.settle();
    ASSERT_TRUE(tab->isRenaming());
    QLineEdit *field = tab->nameField();
    EXPECT_TRUE(field->isVisible());
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->text(), s("이 기기"));
    EXPECT_EQ(field->selectedText(), s("이 기기"));
    test::saveSnapshot(page->tabBar(), s("terminal_tab_bar_renaming"), {900, 46});

    struct Step {
        const char *typed;
        Qt::Key finish; // Qt::Key_unknown: the focus moves away
        std::optional<QString> name;
    } steps[] = {
        {"빌드 서버", Qt::Key_Escape, std::nullopt},
        {"  빌드 서버 ", Qt::Key_Return, s("빌드 서버")},
        {"db", Qt::Key_unknown, s("db")},
        {"   ", Qt::Key_Enter, std::nullopt}, // blank: the pane title again
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.typed);
        if (!tab->isRenaming())
            tab->startRename();
        host.settle();
        field->selectAll();
        field->insert(s(step.typed)); // what typing does; key clicks carry only ASCII
        if (step.finish == Qt::Key_unknown)
            page->tabBar()->aiPanelButton()->setFocus(Qt::TabFocusReason);
        else
            QTest::keyClick(field, step.finish);
        host.settle();
        EXPECT_FALSE(tab->isRenaming());
        EXPECT_EQ(workspace->tabs()[1]->name, step.name);
        EXPECT_EQ(tab->shownName(), step.name.value_or(s("이 기기")));
    }

    // The same name again: nothing notified, nothing saved.
    workspace->renameTab(workspace->tabs()[1], s("db"));
    // Output of the background tab notifies once, when it marks the tab: marked already, none of
    // it can be counted below.
    first->active->session->process()->write(s("\n"));
    ASSERT_TRUE(test::spinUntil([&] { return first->hasNews; }));
    const QStringList rows = savedTabs();
    QSignalSpy changes(workspace.get(), &TerminalWorkspace::changed);
    tab->startRename();
    host.settle();
    QTest::keyClick(field, Qt::Key_Return);
    host.settle();
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(savedTabs(), rows);
}

TEST_F(TabStripTest, TheNameFieldStopsAtFortyUnitsWithoutSplittingACharacter)
{
    start();
    openTabs(1);
    Tab *tab = view(0);
    tab->startRename();
    host.settle();
    QLineEdit *field = tab->nameField();
    field->clear();
    QTest::keyClicks(field, QString(40, u'a'));
    QTest::keyClicks(field, s("b"));
    EXPECT_EQ(field->text(), QString(40, u'a'));

    // A paste that would end between the halves of an emoji loses the whole emoji.
    struct Case {
        int before;
        QString pasted;
        QString kept;
    } cases[] = {
        {39, s("😀x"), QString()},
        {38, s("😀x"), s("😀")},
        {30, s("가나다"), s("가나다")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before);
        field->setText(QString(c.before, u'a'));
        field->insert(c.pasted);
        EXPECT_LE(field->text().size(), 40);
        EXPECT_EQ(field->text(), QString(c.before, u'a') + c.kept);
        EXPECT_FALSE(field->text().back().isHighSurrogate());
    }
    QTest::keyClick(field, Qt::Key_Escape);
}

TEST_F(TabStripTest, TheActiveTabComesBackIntoViewWheneverTheStripIsLaidOutAnew)
{
    start();
    openTabs(10);
    setListWidth(800);
    ASSERT_EQ(strip()->squeezed(), 78);
    const TerminalTab *last = workspace->current();
    const auto active = [&] { return strip()->tabView(last); };
    QScrollBar *bar = strip()->list()->horizontalScrollBar();
    const auto inView = [&] {
        const int offset = bar->value();
        return active()->x() >= offset
               && active()->x() + active()->width() <= offset + strip()->list()->viewport()->width();
    };
    ASSERT_TRUE(inView());

    // Each change comes after the person's own scroll to the far left, which hid the active tab.
    struct Step {
        const char *what;
        std::function<void()> change;
    } steps[] = {
        {"the strip gets narrower", [&] { setListWidth(500); }},
        {"a tab before it closes",
         [&] {
             test::await(workspace->closeTab(workspace->tabs()[0]));
             host.settle();
         }},
        {"an agent's tab comes in the background",
         [&] {
             workspace->openForAi(s("claude-1"), false, std::nullopt, false);
             host.settle();
         }},
        {"its rename begins",
         [&] {
             active()->startRename();
             host.settle();
         }},
        {"the strip gets wider, still squeezed", [&] { setListWidth(700); }},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        ASSERT_EQ(workspace->current(), last);
        bar->setValue(0);
        ASSERT_FALSE(inView());
        step.change();
        EXPECT_GT(bar->maximum(), 0);
        EXPECT_TRUE(inView()) << bar->value() << " of " << bar->maximum() << ", the tab at " << active()->x();
    }
    QTest::keyClick(active()->nameField(), Qt::Key_Escape);
    host.settle();

    // A notice that moves nothing leaves the person's scroll alone.
    bar->setValue(0);
    Q_EMIT workspace->changed();
    host.settle();
    EXPECT_EQ(bar->value(), 0);
}

TEST_F(TabStripTest, ARenameEndedInItsFieldGivesTheKeyboardBackToThePane)
{
    // Open before the page is built, as after a restart or a visit to another page: the field then
    // comes before the AI panel's button in the focus chain, not before the pane's terminal.
    workspace->openLocal();
    start();
    ASSERT_NO_FATAL_FAILURE(waitShell(workspace->tabs()[0]->active));
    host.settle();
    SessionView *pane = page->sessionView();
    ASSERT_NE(pane, nullptr);
    const auto paneHasKeyboard = [&] { return pane->isAncestorOf(QApplication::focusWidget()); };
    const auto keyboard = [] {
        const QWidget *w = QApplication::focusWidget();
        return w ? w->objectName().toStdString() + " " + w->metaObject()->className() : std::string("nowhere");
    };
    ASSERT_TRUE(paneHasKeyboard());
    Tab *tab = view(0);
    QWidget *elsewhere = page->tabBar()->aiPanelButton();

    struct Step {
        const char *typed;
        Qt::Key finish; // Qt::Key_unknown: the focus moves to another control
        const char *name;
    } steps[] = {
        {"build", Qt::Key_Return, "build"},
        {"other", Qt::Key_Escape, "build"},
        {"deploy", Qt::Key_Enter, "deploy"},
        {"logs", Qt::Key_unknown, "logs"},
    };
    ulong time = 10000;
    for (const Step &step : steps) {
        SCOPED_TRACE(step.typed);
        doubleClick(tab, time += 5000);
        host.settle();
        ASSERT_TRUE(tab->isRenaming());
        ASSERT_TRUE(tab->nameField()->hasFocus());
        tab->nameField()->selectAll();
        QTest::keyClicks(tab->nameField(), s(step.typed));
        if (step.finish == Qt::Key_unknown)
            elsewhere->setFocus(Qt::TabFocusReason);
        else
            QTest::keyClick(tab->nameField(), step.finish);
        host.settle();
        EXPECT_FALSE(tab->isRenaming());
        EXPECT_EQ(workspace->tabs()[0]->name, s(step.name));
        if (step.finish == Qt::Key_unknown)
            EXPECT_TRUE(elsewhere->hasFocus()) << keyboard();
        else
            EXPECT_TRUE(paneHasKeyboard()) << keyboard();
    }
}

TEST_F(TabStripTest, DraggingTheFirstTabToTheEndMovesItAndTheSavedOrderFollows)
{
    start();
    openTabs(3);
    // The second tab keeps the pane title: its row has no name.
    workspace->renameTab(workspace->tabs()[0], s("빌드"));
    workspace->renameTab(workspace->tabs()[2], s("로그"));
    host.settle();
    const QString a = workspace->tabs()[0]->id;
    const QString b = workspace->tabs()[1]->id;
    const QString c = workspace->tabs()[2]->id;
    Tab *dragged = view(0);
    const QPoint start = dragged->mapToGlobal(QPoint(10, 15));
    const auto at = [&](int dx) { return dragged->mapFromGlobal(start + QPoint(dx, 0)); };
    mouse(dragged, QEvent::MouseButtonPress, at(0), Qt::LeftButton);
    for (int dx = 10; dx <= 600; dx += 40)
        mouse(dragged, QEvent::MouseMove, at(dx), Qt::LeftButton);
    EXPECT_TRUE(dragged->isDragged());
    mouse(dragged, QEvent::MouseButtonRelease, at(600), Qt::NoButton);
    host.settle();
    EXPECT_FALSE(dragged->isDragged());
    ASSERT_EQ(workspace->tabs().size(), 3u);
    EXPECT_EQ(workspace->tabs()[0]->id, b);
    EXPECT_EQ(workspace->tabs()[1]->id, c);
    EXPECT_EQ(workspace->tabs()[2]->id, a);
    // The view went with its tab, and the strip shows the new order.
    EXPECT_EQ(view(2), dragged);
    EXPECT_LT(view(0)->x(), view(1)->x());
    EXPECT_LT(view(1)->x(), view(2)->x());

    const QStringList rows = savedTabs();
    ASSERT_EQ(rows.size(), 3);
    EXPECT_TRUE(rows[0].startsWith(s("0|"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[2].startsWith(s("2|")));
    EXPECT_TRUE(rows[0].contains(s("\"name\":null"))) << rows[0].toStdString();
    EXPECT_TRUE(rows[1].contains(s("\"name\":\"로그\""))) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].contains(s("\"name\":\"빌드\""))) << rows[2].toStdString();
}

TEST_F(TabStripTest, CloseButtonsAndThePlusButton)
{
    start();
    // A strip of its own on the page, to see where it sends the app.
    QStringList went;
    const ShellContext context{host.services, *l10n, [&](const QUrl &url) { went << url.toString(); }};
    auto *own = new TerminalTabStrip(*workspace, context, page);
    own->setGeometry(0, 100, 800, 30);
    own->show();
    KestrowIconButton *plus = own->newTabButton();
    EXPECT_EQ(plus->toolTip(), s("이 기기 터미널 열기"));
    click(plus);
    host.settle();
    ASSERT_EQ(workspace->tabs().size(), 1u);
    EXPECT_EQ(went, QStringList{s("/terminal")});
    openTabs(2);
    click(own->tabView(workspace->tabs()[0].get()));
    EXPECT_EQ(workspace->current(), workspace->tabs()[0].get());
    EXPECT_EQ(went.size(), 2);
    workspace->selectTab(workspace->tabs()[2]);
    host.settle();

    QAbstractButton *active = view(2)->closeButton();
    QAbstractButton *inactive = view(0)->closeButton();
    ASSERT_NE(active, nullptr);
    ASSERT_NE(inactive, nullptr);
    EXPECT_EQ(active->toolTip(), s("탭 닫기 (Super+W)"));
    EXPECT_TRUE(drawsAnything(active));
    EXPECT_FALSE(drawsAnything(inactive));
    EXPECT_TRUE(inactive->isVisible());

    const auto kept = workspace->tabs()[1];
    const auto current = workspace->tabs()[2];
    click(inactive);
    host.settle();
    ASSERT_EQ(workspace->tabs().size(), 2u);
    EXPECT_EQ(workspace->tabs()[0], kept);
    EXPECT_EQ(workspace->current(), current.get());
    EXPECT_EQ(strip()->tabViews().size(), 2u);
    delete own; // it borrows `context`
}

TEST_F(TabStripTest, BackgroundOutputBellsAndEndedSessionsMarkTheTab)
{
    start();
    openTabs(1);
    const auto background = workspace->tabs()[0];
    waitShell(background->active);
    openTabs(1);
    Tab *tab = view(0);
    EXPECT_EQ(tab->newsColor(), std::nullopt);

    background->active->session->process()->write(s("echo hi\n"));
    ASSERT_TRUE(test::spinUntil([&] { return tab->newsColor().has_value(); }));
    const Sem &sem = Tokens::c(tab);
    EXPECT_EQ(*tab->newsColor(), sem.accent);
    EXPECT_EQ(tab->findChild<QWidget *>(s("tabNews"))->toolTip(), s("새 소식"));
    background->active->session->process()->write(s("printf '\\a'\n"));
    ASSERT_TRUE(test::spinUntil([&] { return tab->newsColor() == sem.warn; }));

    click(tab);
    host.settle();
    EXPECT_EQ(tab->newsColor(), std::nullopt);
    // The active tab never shows the dot, whatever arrives.
    background->active->session->process()->write(s("echo more\n"));
    test::drainEvents(20);
    EXPECT_EQ(tab->newsColor(), std::nullopt);

    EXPECT_EQ(tab->opacity(), 1.0);
    background->active->session->process()->write(s("exit\n"));
    ASSERT_TRUE(test::spinUntil([&] { return tab->opacity() < 1; }));
    EXPECT_DOUBLE_EQ(tab->opacity(), Tab::endedOpacity);
}

// A program's progress runs along its tab's bottom edge in its state's colour, in the underline's
// place on the active tab; a busy bar's segment moves only while the bar shows, and accessibility
// reads it as a progress bar with its value.
TEST_F(TabStripTest, AProgramsProgressRunsAlongItsTab)
{
    start();
    openTabs(1);
    const auto background = workspace->tabs()[0]->active;
    waitShell(background);
    openTabs(1);
    const auto front = workspace->tabs()[1]->active;
    waitShell(front);
    Tab *tab = view(0);
    Tab *active = view(1);
    const Sem &sem = Tokens::c(tab);
    const auto report = [](const std::shared_ptr<PaneLeaf> &pane, const char *osc) {
        pane->session->process()->write(s("printf '\\033]9;4;") + s(osc) + s("\\a'\n"));
    };
    EXPECT_EQ(tab->shownProgress(), std::nullopt);
    EXPECT_TRUE(active->hasUnderline());

    report(background, "1;40");
    ASSERT_TRUE(test::spinUntil([&] { return tab->shownProgress().has_value(); }));
    EXPECT_EQ(tab->shownProgress(), (ProgramProgress{ProgressState::normal, 40}));
    EXPECT_EQ(tab->progressColor(), sem.accent);
    EXPECT_FALSE(tab->progressMoves());
    QWidget *bar = tab->progressBar();
    EXPECT_EQ(bar->geometry().bottom(), tab->height() - 1);
    {
        // The done part in full colour, the rest a faint track.
        QImage image(bar->size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        bar->render(&image, {}, {}, QWidget::DrawChildren);
        const QColor done = image.pixelColor(bar->width() / 5, 1);
        const QColor rest = image.pixelColor(bar->width() * 4 / 5, 1);
        EXPECT_EQ(done.rgb(), sem.accent.rgb());
        EXPECT_EQ(done.alpha(), 255);
        EXPECT_GT(rest.alpha(), 0);
        EXPECT_LT(rest.alpha(), 128);
    }
    QAccessibleInterface *read = QAccessible::queryAccessibleInterface(bar);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->role(), QAccessible::ProgressBar);
    EXPECT_EQ(read->text(QAccessible::Name), s("진행률 40%"));
    ASSERT_NE(read->valueInterface(), nullptr);
    EXPECT_EQ(read->valueInterface()->currentValue().toInt(), 40);

    struct Case {
        const char *osc;
        ProgramProgress shown;
        QColor color;
        const char *name;
    };
    const Case cases[] = {
        {"2", {ProgressState::error, 40}, sem.danger, "오류 · 진행률 40%"},
        {"4;60", {ProgressState::paused, 60}, sem.warn, "일시 정지 · 진행률 60%"},
        {"3", {ProgressState::indeterminate, 0}, sem.accent, "진행 중"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.osc);
        report(background, c.osc);
        ASSERT_TRUE(test::spinUntil([&] { return tab->shownProgress() == c.shown; }));
        EXPECT_EQ(tab->progressColor(), c.color);
        EXPECT_EQ(read->text(QAccessible::Name), s(c.name));
    }
    // Busy: the segment moves while the bar shows, and stops with the bar hidden.
    EXPECT_TRUE(tab->progressMoves());
    page->tabBar()->hide();
    EXPECT_FALSE(tab->progressMoves());
    page->tabBar()->show();
    EXPECT_TRUE(tab->progressMoves());

    // On the active tab the bar takes the underline's place until its program ends it.
    report(front, "1;10");
    ASSERT_TRUE(test::spinUntil([&] { return active->shownProgress().has_value(); }));
    EXPECT_FALSE(active->hasUnderline());
    test::saveSnapshot(page->tabBar(), s("terminal_tab_bar_progress"), {900, 46});
    report(front, "0");
    ASSERT_TRUE(test::spinUntil([&] { return !active->shownProgress(); }));
    EXPECT_TRUE(active->hasUnderline());
    report(background, "0");
    ASSERT_TRUE(test::spinUntil([&] { return !tab->shownProgress(); }));
    EXPECT_FALSE(tab->progressMoves());
}

// Tabs of one name ("이 기기") tell apart on the pointer's rest: the title a program set, shown as
// the plain text it is, the program in front and the shell's working directory, followed as they
// change.
TEST_F(TabStripTest, ThePointersRestShowsWhatAPaneRunsAndWhere)
{
    start();
    openTabs(1);
    const auto first = workspace->tabs()[0]->active;
    waitShell(first);
    openTabs(1);
    ASSERT_TRUE(QDir(home.path()).mkpath(s("work/api")));
    const QString folder = QDir(home.path()).filePath(s("work/api"));
    first->session->process()->write(s("cd work/api && printf '\\033]0;<b>build</b> log\\007'\n"));
    ASSERT_TRUE(test::spinUntil([&] { return view(0)->toolTipText().contains(s("<b>build</b> log")); }))
        << view(0)->toolTipText().toStdString();
    EXPECT_EQ(view(0)->toolTipText(), s("<b>build</b> log\n") + folder);

    // Shown as text, never as markup.
    Tab *tab = view(0);
    QHelpEvent ask(QEvent::ToolTip, QPoint(tab->width() / 2, tab->height() / 2),
                   tab->mapToGlobal(QPoint(tab->width() / 2, tab->height() / 2)));
    QApplication::sendEvent(tab, &ask);
    EXPECT_TRUE(QToolTip::text().contains(s("&lt;b&gt;build&lt;/b&gt; log"))) << QToolTip::text().toStdString();
    QToolTip::hideText();

    // A new title and a new folder show at the next rest.
    first->session->process()->write(s("cd .. && printf '\\033]2;tests\\007'\n"));
    ASSERT_TRUE(test::spinUntil([&] { return view(0)->toolTipText().startsWith(s("tests\n")); }));
    EXPECT_EQ(view(0)->toolTipText(), s("tests\n") + QDir(home.path()).filePath(s("work")));
    // A title that says where the shell is needs no second line.
    first->session->process()->write(s("printf '\\033]0;%s\\007' \"$PWD\"\n"));
    ASSERT_TRUE(test::spinUntil([&] { return !view(0)->toolTipText().contains(u'\n'); }))
        << view(0)->toolTipText().toStdString();
    // A program in front says so, until it ends.
    first->session->process()->write(s("sleep 30\n"));
    ASSERT_TRUE(test::spinUntil([&] { return view(0)->toolTipText().contains(s("실행 중: sleep")); }))
        << view(0)->toolTipText().toStdString();
    first->session->process()->write(s("\x03"));
    ASSERT_TRUE(test::spinUntil([&] { return !view(0)->toolTipText().contains(s("실행 중")); }))
        << view(0)->toolTipText().toStdString();
    // An ended shell keeps its title only.
    first->session->process()->write(s("exit\n"));
    ASSERT_TRUE(test::spinUntil([&] { return first->session->state() == SessionState::ended; }));
    EXPECT_EQ(view(0)->toolTipText(), QDir(home.path()).filePath(s("work")));
}

TEST_F(TabStripTest, AnAgentsTabShowsItsMarkMinutesAndTyping)
{
    start();
    openTabs(1);
    const auto pane = workspace->openForAi(s("claude-1"), true, std::nullopt, false);
    host.settle();
    Tab *tab = strip()->tabView(workspace->tabOf(pane.get()));
    ASSERT_NE(tab, nullptr);
    ASSERT_NE(tab->aiMark(), nullptr);
    EXPECT_EQ(tab->aiMark()->toolTip(), s("AI 가 연 탭"));
    EXPECT_EQ(tab->minutesLeft(), std::nullopt);
    EXPECT_EQ(tab->ownerText(), s("◆ AI"));
    EXPECT_EQ(view(0)->aiMark(), nullptr);
    EXPECT_EQ(view(0)->ownerText(), s("나"));

    // Another agent's work, or work elsewhere, does not count.
    board->approve(board->submit(s("other"), s("Other"), {s("local")}, 30, s("x")).id);
    board->approve(board->submit(s("claude-1"), s("Claude"), {s("h-1")}, 30, s("x")).id);
    host.settle();
    EXPECT_EQ(tab->minutesLeft(), std::nullopt);
    board->approve(board->submit(s("claude-1"), s("Claude"), {s("local")}, 12, s("x")).id);
    host.settle();
    EXPECT_EQ(tab->minutesLeft(), 12);
    clock.advance(61s);
    host.settle();
    EXPECT_EQ(tab->minutesLeft(), 11);

    workspace->markAiInput(pane);
    host.settle();
    EXPECT_EQ(tab->ownerText(), s("◆ AI · 입력 중"));
    workspace->selectTab(workspace->tabs()[0]);
    host.settle();
    installTermTheme(page->tabBar(), Brightness::dark);
    test::saveSnapshot(page->tabBar(), s("terminal_tab_bar_night"), {900, 46});
    installTermTheme(page->tabBar(), Brightness::light);
    test::saveSnapshot(page->tabBar(), s("terminal_tab_bar_day"), {900, 46});
    clock.advance(3s);
    host.settle();
    EXPECT_EQ(tab->ownerText(), s("◆ AI"));

    // Squeezed, only the owner's mark.
    openTabs(8);
    setListWidth(800);
    ASSERT_EQ(tab->fixedWidth(), 78);
    EXPECT_TRUE(tab->ownerMarkOnly());
    EXPECT_EQ(tab->ownerText(), QString());
    EXPECT_NE(tab->aiMark(), nullptr);
    workspace->selectTab(workspace->tabs()[0]);
    host.settle();
    test::saveSnapshot(page->tabBar(), s("terminal_tab_bar_squeezed_ai"), {880, 46});
}

TEST_F(TabStripTest, TheBarsButtonTogglesTheAiPanel)
{
    start();
    KestrowIconButton *toggle = page->tabBar()->aiPanelButton();
    ASSERT_NE(toggle, nullptr);
    EXPECT_EQ(toggle->toolTip(), s("AI 패널 열기 · 닫기"));
    const bool open = host.state.aiPanelOpen();
    EXPECT_EQ(toggle->isActive(), open);
    click(toggle);
    host.settle();
    EXPECT_EQ(host.state.aiPanelOpen(), !open);
    EXPECT_EQ(toggle->isActive(), !open);
    click(toggle, 9000);
    host.settle();
    EXPECT_EQ(toggle->isActive(), open);
}

} // namespace
} // namespace vt::terminal_tab_bar_test
