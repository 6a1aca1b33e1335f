// The session view over real shells: keys (bindings, an agent's hold, Option as Meta), the paste
// road with its question, file drops, the ⌘-hovered link and the bell flash.
#include "domain/terminal/terminal_text.h"
#include "features/terminal/bell_flash.h"
#include "features/terminal/paste_road.h"
#include "terminal_fixture.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_dialog.h"
#include "ui/theme/term_theme.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QShortcut>

namespace vt::session_view_test {
namespace {

using namespace std::chrono_literals;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Whether a pixel of `image` inside `box` is `color`, give or take antialiasing.
bool shows(const QImage &image, QRect box, QColor color)
{
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (std::abs(c.red() - color.red()) + std::abs(c.green() - color.green())
                    + std::abs(c.blue() - color.blue())
                < 40)
                return true;
        }
    return false;
}

class SessionViewTest : public test::TerminalFixture
{
protected:
    std::shared_ptr<PaneLeaf> openPane()
    {
        workspace->openLocal();
        return workspace->current()->active;
    }
    TermDialog *pasteDialog() const { return window->findChild<TermDialog *>(QStringLiteral("pasteConfirm")); }
    void press(const char *button)
    {
        auto *b = pasteDialog()->findChild<TermButton *>(QString::fromLatin1(button));
        ASSERT_NE(b, nullptr);
        QTest::mouseClick(b, Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return pasteDialog() == nullptr; }));
        test::drainEvents();
    }
};

TEST_F(SessionViewTest, OptionAsMetaSendsEscapeAndTheKeysLabelOnlyForOptionAlone)
{
    setPrefs([](const TerminalPrefs &p) { return p.copyWith({.optionAsMeta = true}); });
    const auto pane = openPane();
    TerminalView *view = viewOf(pane)->terminalView();
    show();
    run(pane, s("cat -v"), s("cat -v"));

    QTest::keyClick(view, Qt::Key_B, Qt::AltModifier);
    QTest::keyClick(view, Qt::Key_B, Qt::AltModifier | Qt::ShiftModifier);
    QTest::keyClick(view, Qt::Key_B, Qt::AltModifier | Qt::MetaModifier);    // not terminal input
    QTest::keyClick(view, Qt::Key_B, Qt::AltModifier | Qt::ControlModifier); // ⌃B as typed
    QTest::keyClick(view, Qt::Key_Left, Qt::AltModifier);                    // the arrow as typed
    QTest::keyRelease(view, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(sent[pane.get()], QByteArray("\x1b"
                                           "b"
                                           "\x1b"
                                           "B"
                                           "\x02"
                                           "\x1b[1;3D"));
    QTest::keyClick(view, Qt::Key_Return);
    EXPECT_TRUE(screenHas(pane, s("^[b^[B^B^[[1;3D"))) << pane->session->screenText().toStdString();

    // Off: Alt that composes nothing is still Meta; a character the keyboard composed is typed.
    setPrefs([](const TerminalPrefs &p) { return p.copyWith({.optionAsMeta = false}); });
    sent[pane.get()].clear();
    QTest::keyClick(view, Qt::Key_B, Qt::AltModifier);
    QKeyEvent composed(QEvent::KeyPress, Qt::Key_B, Qt::AltModifier, s("∫"));
    QApplication::sendEvent(view, &composed);
    EXPECT_EQ(sent[pane.get()], QByteArray("\x1b" "b" "\xe2\x88\xab"));

    // On, for a program that asked for the keyboard protocol: Alt in the protocol's form.
    setPrefs([](const TerminalPrefs &p) { return p.copyWith({.optionAsMeta = true}); });
    pane->session->terminal().write(QByteArrayView("\x1b[>1u"));
    sent[pane.get()].clear();
    QTest::keyClick(view, Qt::Key_B, Qt::AltModifier);
    EXPECT_EQ(sent[pane.get()], QByteArray("\x1b[98;3u"));
}

TEST_F(SessionViewTest, AnAgentsHoldSwallowsWhatWouldReachTheTerminalButNotCommandCombinations)
{
    const auto pane = openPane();
    int picks = 0;
    SessionView *view = viewOf(pane, {{QKeyCombination(Qt::MetaModifier, Qt::Key_T), [&] { ++picks; }}});
    show();
    pane->inputHolder = s("claude");

    const struct {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        const char *text;
        bool consumed;
        bool stamped;
    } cases[] = {
        {Qt::Key_A, Qt::NoModifier, "a", true, true},
        {Qt::Key_C, Qt::ControlModifier, "\x03", true, true},
        {Qt::Key_Return, Qt::NoModifier, "\r", true, true},
        {Qt::Key_T, Qt::MetaModifier, "t", true, false},  // a binding still works
        {Qt::Key_J, Qt::MetaModifier, "j", false, false}, // no binding: left to the app
        {Qt::Key_Shift, Qt::ShiftModifier, "", false, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        pane->humanTriedAt.reset();
        QKeyEvent event(QEvent::KeyPress, c.key, c.modifiers, QString::fromLatin1(c.text));
        EXPECT_EQ(view->handleKey(&event), c.consumed);
        EXPECT_EQ(pane->humanTriedAt.has_value(), c.stamped);
    }
    EXPECT_EQ(picks, 1);
    QTest::keyClicks(view->terminalView(), s("ls"));
    EXPECT_TRUE(sent[pane.get()].isEmpty());

    // The paste road refuses as well, without asking.
    pane->humanTriedAt.reset();
    pane->localGrade = ServerGrade::production;
    view->paste(s("a\nb"));
    test::drainEvents();
    EXPECT_EQ(pasteDialog(), nullptr);
    EXPECT_TRUE(pane->humanTriedAt.has_value());
    EXPECT_TRUE(sent[pane.get()].isEmpty());
}

// A printable key without ⌘, Ctrl or Alt is the program's, even where a shortcut sits on it (the
// toolkit's shortcut lookup is skipped on the way to its echo); combinations still reach theirs.
TEST_F(SessionViewTest, PrintableKeysAreTheProgramsEvenWhereAShortcutSitsOnThem)
{
    const auto pane = openPane();
    TerminalView *terminal = viewOf(pane)->terminalView();
    show();
    terminal->setFocus();
    std::map<QString, int> fired;
    std::vector<std::unique_ptr<QShortcut>> shortcuts;
    for (const QKeySequence &keys : {QKeySequence(Qt::Key_Q), QKeySequence(Qt::SHIFT | Qt::Key_Q),
                                    QKeySequence(Qt::Key_Space), QKeySequence(Qt::META | Qt::Key_J),
                                    QKeySequence(Qt::Key_F5)}) {
        auto shortcut = std::make_unique<QShortcut>(keys, window.get());
        QObject::connect(shortcut.get(), &QShortcut::activated, [&fired, keys] { ++fired[keys.toString()]; });
        shortcuts.push_back(std::move(shortcut));
    }
    QTest::keyClick(terminal, Qt::Key_Q);
    QTest::keyClick(terminal, 'Q', Qt::ShiftModifier);
    QTest::keyClick(terminal, Qt::Key_Space);
    QTest::keyClick(terminal, Qt::Key_J, Qt::MetaModifier);
    QTest::keyClick(terminal, Qt::Key_F5);
    EXPECT_EQ(sent[pane.get()], QByteArray("qQ "));
    EXPECT_EQ(fired, (std::map<QString, int>{{s("Meta+J"), 1}, {s("F5"), 1}}));
}

TEST_F(SessionViewTest, AMultiLinePasteIntoProductionAsksFirst)
{
    const auto pane = openPane();
    pane->localGrade = ServerGrade::production;
    SessionView *view = viewOf(pane);
    show();
    QByteArray &out = sent[pane.get()];

    view->paste(s("a\nb"));
    ASSERT_TRUE(test::spinUntil([&] { return pasteDialog() != nullptr; }));
    EXPECT_EQ(pasteDialog()->titleText()->text(), s("이 기기 에 2줄을 붙여넣어요"));
    EXPECT_EQ(pasteDialog()->bodyText()->text(), s("줄마다 바로 실행될 수 있어요."));
    test::saveSnapshot(window.get(), QStringLiteral("terminal-paste-confirm-night"), window->size());
    press("pasteCancel");
    EXPECT_TRUE(out.isEmpty());

    view->paste(s("a\nb"));
    ASSERT_TRUE(test::spinUntil([&] { return pasteDialog() != nullptr; }));
    press("pasteOk");
    // The answer arrives once the closed route is gone.
    EXPECT_TRUE(test::spinUntil([&] { return !out.isEmpty(); }));
    EXPECT_EQ(out, QByteArray("a\rb"));

    // Nine lines show the first eight and how many more; a click beside the dialog sends nothing.
    out.clear();
    view->paste(s("1\n2\n3\n4\n5\n6\n7\n8\n9\n"));
    ASSERT_TRUE(test::spinUntil([&] { return pasteDialog() != nullptr; }));
    QStringList shown;
    for (auto *line : pasteDialog()->findChild<QWidget *>(QStringLiteral("pasteLines"))->findChildren<StyledText *>())
        shown << line->text();
    EXPECT_EQ(shown, QStringList({s("1"), s("2"), s("3"), s("4"), s("5"), s("6"), s("7"), s("8"), s("… 그 밖에 1줄")}));
    EXPECT_EQ(pasteDialog()->titleText()->text(), s("이 기기 에 9줄을 붙여넣어요"));
    DialogRoute::of(pasteDialog())->close();
    ASSERT_TRUE(test::spinUntil([&] { return pasteDialog() == nullptr; }));
    test::drainEvents();
    EXPECT_TRUE(out.isEmpty());

    // One line with its break, a staging pane, or the setting off: pasted at once.
    view->paste(s("ls\n"));
    test::drainEvents();
    EXPECT_EQ(out, QByteArray("ls\r"));
    pane->localGrade = ServerGrade::staging;
    out.clear();
    view->paste(s("a\nb"));
    test::drainEvents();
    EXPECT_EQ(out, QByteArray("a\rb"));
    pane->localGrade = ServerGrade::production;
    setPrefs([](const TerminalPrefs &p) { return p.copyWith({.confirmProductionPaste = false}); });
    out.clear();
    view->paste(s("a\nb"));
    test::drainEvents();
    EXPECT_EQ(pasteDialog(), nullptr);
    EXPECT_EQ(out, QByteArray("a\rb"));
}

TEST_F(SessionViewTest, AClipboardPasteCannotEndTheBracketedPaste)
{
    const auto pane = openPane();
    SessionView *view = viewOf(pane);
    view->setBindings({{QKeyCombination(Qt::MetaModifier, Qt::Key_V), [view] { view->pasteClipboard(); }}});
    show();
    run(pane, s("printf '\\033[?2004h'; cat -v"), s("cat -v"));
    ASSERT_TRUE(test::spinUntil([&] { return pane->session->terminal().bracketedPasteMode(); }));

    const QString shown = s("^[[200~xy^[[201~");
    int lines = 0;
    for (const char *text : {"x\x1b[201~y", "x\x1b[20\x1b[201~1~y"}) {
        SCOPED_TRACE(text);
        sent[pane.get()].clear();
        QGuiApplication::clipboard()->setText(s(text));
        QTest::keyClick(view->terminalView(), Qt::Key_V, Qt::MetaModifier);
        ASSERT_TRUE(test::spinUntil([&] { return !sent[pane.get()].isEmpty(); }));
        EXPECT_EQ(sent[pane.get()], QByteArray("\x1b[200~xy\x1b[201~"));
        QTest::keyClick(view->terminalView(), Qt::Key_Return);
        // The echo and what `cat` printed: the next paste echoed sooner would land inside its line.
        lines += 2;
        ASSERT_TRUE(test::spinUntil([&] { return pane->session->screenText().count(shown) >= lines; }))
            << pane->session->screenText().toStdString();
    }
    EXPECT_TRUE(screenHas(pane, shown + u'\n' + shown)) << pane->session->screenText().toStdString();
}

TEST_F(SessionViewTest, DroppedFilesAreTypedIntoThePaneUnderThePointOnly)
{
    workspace->openLocal();
    const auto left = workspace->current()->active;
    workspace->split(SplitAxis::right);
    const auto right = workspace->current()->active;
    workspace->focus(left);
    SessionView *leftView = viewOf(left);
    SessionView *rightView = viewOf(right);
    show({900, 320});
    const QPoint inRight = rightView->mapTo(window.get(), rightView->rect().center());

    Q_EMIT drops.events(std::make_shared<FileDragMove>(inRight.x(), inRight.y()));
    EXPECT_TRUE(rightView->isDragOver());
    EXPECT_FALSE(leftView->isDragOver());
    test::saveSnapshot(window.get(), QStringLiteral("terminal-drop-frame-night"), window->size());
    // The frame along the pane's terminal edge, gone when the drag leaves.
    const TerminalView *rightTerminal = rightView->terminalView();
    const QRect frameEdge =
        QRect(rightTerminal->width() / 2, 0, 1, 3).translated(rightTerminal->mapTo(window.get(), QPoint()));
    const QColor accent = Tokens::c(rightView).accent;
    EXPECT_TRUE(shows(window->grab().toImage(), frameEdge, accent));
    Q_EMIT drops.events(FileDragLeave::instance());
    EXPECT_FALSE(rightView->isDragOver());
    EXPECT_FALSE(shows(window->grab().toImage(), frameEdge, accent));

    // Outside every pane, and a name holding a control character: nothing anywhere.
    Q_EMIT drops.events(std::make_shared<FileDropped>(-20, 5, QStringList{s("/tmp/a")}));
    Q_EMIT drops.events(std::make_shared<FileDropped>(inRight.x(), inRight.y(), QStringList{s("/tmp/a\x1b[201~b")}));
    test::drainEvents();
    EXPECT_TRUE(sent[left.get()].isEmpty());
    EXPECT_TRUE(sent[right.get()].isEmpty());
    EXPECT_EQ(workspace->current()->active, left);

    Q_EMIT drops.events(std::make_shared<FileDragMove>(inRight.x(), inRight.y()));
    Q_EMIT drops.events(std::make_shared<FileDropped>(inRight.x(), inRight.y(),
                                                      QStringList{s("/tmp/My Files/a(1).txt"), s("/tmp/b.txt")}));
    ASSERT_TRUE(test::spinUntil([&] { return !sent[right.get()].isEmpty(); }));
    EXPECT_EQ(sent[right.get()], QByteArray("/tmp/My\\ Files/a\\(1\\).txt /tmp/b.txt "));
    EXPECT_TRUE(sent[left.get()].isEmpty());
    EXPECT_EQ(workspace->current()->active, right);
    EXPECT_FALSE(rightView->isDragOver());
}

TEST_F(SessionViewTest, CommandUnderlinesTheLinkUnderARestingPointerAndOpensItOnAClick)
{
    const auto pane = openPane();
    SessionView *view = viewOf(pane);
    TerminalView *terminal = view->terminalView();
    show();
    run(pane, s("printf 'see https://%s now\\n' example.com/a"), s("see https://example.com/a now"));
    const auto hits = searchTerminal(pane->session->terminal(), s("https://example.com/a"));
    ASSERT_FALSE(hits.empty());
    const SearchHit hit = hits.back();
    const QPoint at = terminal->cellRect(hit.row, hit.startColumn + 4).center().toPoint();

    QTest::mouseMove(terminal, at);
    test::drainEvents();
    EXPECT_FALSE(view->hoveredLink());
    QTest::keyPress(terminal, Qt::Key_Meta, Qt::MetaModifier);
    ASSERT_TRUE(view->hoveredLink());
    EXPECT_EQ(view->hoveredLink()->url, s("https://example.com/a"));
    EXPECT_EQ(view->hoveredLink()->row, hit.row);
    test::saveSnapshot(window.get(), QStringLiteral("terminal-link-hover-night"), window->size());
    // The underline along the link's bottom edge, gone with the ⌘ key.
    const QRectF first = terminal->cellRect(hit.row, hit.startColumn + 2);
    const QRect underline = QRectF(first.left(), first.bottom() - 4, first.width(), 4)
                                .toAlignedRect()
                                .translated(terminal->mapTo(window.get(), QPoint()));
    const QColor accent = Tokens::c(view).accent;
    EXPECT_TRUE(shows(window->grab().toImage(), underline, accent));
    QTest::keyRelease(terminal, Qt::Key_Meta, Qt::NoModifier);
    EXPECT_FALSE(view->hoveredLink());
    EXPECT_FALSE(shows(window->grab().toImage(), underline, accent));

    // A ⌘-click opens it when the release stays within 4 pixels; a drag or a plain click does not.
    const struct {
        Qt::KeyboardModifiers modifiers;
        int moved;
        bool opens;
    } clicks[] = {{Qt::MetaModifier, 4, true}, {Qt::MetaModifier, 5, false}, {Qt::NoModifier, 0, false}};
    for (const auto &c : clicks) {
        links.opened.clear();
        QTest::mousePress(terminal, Qt::LeftButton, c.modifiers, at);
        QTest::mouseRelease(terminal, Qt::LeftButton, c.modifiers, at + QPoint(c.moved, 0));
        test::drainEvents();
        EXPECT_EQ(links.opened, c.opens ? QStringList{s("https://example.com/a")} : QStringList{}) << c.moved;
    }
}

TEST_F(SessionViewTest, ALinkAProgramMarksShowsWhereItLeadsAndOpensOnAClick)
{
    const auto pane = openPane();
    SessionView *view = viewOf(pane);
    TerminalView *terminal = view->terminalView();
    show();
    run(pane,
        s("printf '\\e]8;;https://example.com/guide\\e\\\\docs\\e]8;;\\e\\\\ or "
          "\\e]8;;ssh://example.com\\e\\\\shell\\e]8;;\\e\\\\ end\\n'"),
        s("docs or shell end"));
    const auto hits = searchTerminal(pane->session->terminal(), s("docs or shell end"));
    ASSERT_FALSE(hits.empty());
    const SearchHit hit = hits.back();
    const QPoint docs = terminal->cellRect(hit.row, hit.startColumn + 1).center().toPoint();
    const QPoint shell = terminal->cellRect(hit.row, hit.startColumn + 9).center().toPoint();

    QTest::mouseMove(terminal, docs);
    QTest::keyPress(terminal, Qt::Key_Meta, Qt::MetaModifier);
    ASSERT_TRUE(view->hoveredLink());
    EXPECT_EQ(*view->hoveredLink(),
              (TerminalLink{s("https://example.com/guide"), hit.row, hit.startColumn, hit.startColumn + 4, true}));
    // The text says "docs": the URI shows before the click.
    EXPECT_TRUE(terminal->toolTip().contains(s("https://example.com/guide"))) << terminal->toolTip().toStdString();
    // A scheme that is not opened from a terminal is no link at all.
    QTest::mouseMove(terminal, shell);
    EXPECT_FALSE(view->hoveredLink());
    EXPECT_TRUE(terminal->toolTip().isEmpty());
    QTest::keyRelease(terminal, Qt::Key_Meta, Qt::NoModifier);

    for (const QPoint at : {docs, shell}) {
        QTest::mousePress(terminal, Qt::LeftButton, Qt::MetaModifier, at);
        QTest::mouseRelease(terminal, Qt::LeftButton, Qt::MetaModifier, at);
    }
    test::drainEvents();
    EXPECT_EQ(links.opened, QStringList{s("https://example.com/guide")});
}

TEST_F(SessionViewTest, ABellFlashesOnlyWithTheFlashSetting)
{
    const auto pane = openPane();
    SessionView *view = viewOf(pane);
    show();
    BellFlash *flash = view->bellFlash();
    EXPECT_EQ(flash->opacity(), 0);

    // A blank cell of the terminal as the window shows it: veiled at the flash's peak only.
    TerminalView *terminal = view->terminalView();
    const QRect blank = QRect(terminal->width() - 20, terminal->height() - 20, 4, 4)
                            .translated(terminal->mapTo(window.get(), QPoint()));
    const QColor background = terminal->look().terminalTheme().background;
    EXPECT_TRUE(shows(window->grab().toImage(), blank, background));

    pane->session->terminal().write(QByteArrayView("\a"));
    ASSERT_EQ(flash->animation().state(), QAbstractAnimation::Running);
    flash->animation().setCurrentTime(60);
    EXPECT_NEAR(flash->opacity(), 0.07, 1e-9);
    flash->animation().setCurrentTime(120);
    EXPECT_NEAR(flash->opacity(), 0.14, 1e-9);
    EXPECT_FALSE(shows(window->grab().toImage(), blank, background));
    flash->animation().setCurrentTime(240);
    EXPECT_EQ(flash->opacity(), 0);
    EXPECT_TRUE(shows(window->grab().toImage(), blank, background));

    for (TerminalBell bell : {TerminalBell::sound, TerminalBell::off}) {
        setPrefs([bell](const TerminalPrefs &p) { return p.copyWith({.bell = bell}); });
        pane->session->terminal().write(QByteArrayView("\a"));
        EXPECT_NE(flash->animation().state(), QAbstractAnimation::Running);
        EXPECT_EQ(flash->opacity(), 0);
    }
}

// A program (tmux, an editor, a shell over SSH) puts text on the clipboard with OSC 52; it can
// never read the clipboard back, and while an agent holds the pane's input it writes nothing.
TEST_F(SessionViewTest, AProgramPutsTextOnTheClipboardButNeitherReadsItNorWritesItUnderAnAgentsHold)
{
    const auto pane = openPane();
    viewOf(pane);
    show();
    QClipboard *clipboard = QGuiApplication::clipboard();
    clipboard->setText(s("the person's"));
    // Each command ends by printing a marker (its quotes keep the typed line from matching), so
    // the sequence before it has been read once the marker shows.
    const auto put = [&](const char *payload, const char *marker) {
        const QString m = s(marker);
        run(pane,
            s("printf '\\033]52;c;%s\\a' \"") + s(payload) + s("\"; echo '") + m.left(1) + s("''") + m.mid(1) + u'\'',
            m);
    };

    put("$(printf 'héllo' | base64)", "wrote");
    EXPECT_EQ(clipboard->text(), s("héllo"));

    // The program asks for the clipboard, then for the terminal's status, and reads what comes
    // back: the status reply alone.
    run(pane,
        s("stty raw -echo; printf '\\033]52;c;?\\a\\033[5n'; r=$(dd bs=1 count=4 2>/dev/null | od -An -c | tr -d ' ');"
          " stty sane; echo \"got\"\":$r\""),
        s("got:033[0n"));
    EXPECT_EQ(clipboard->text(), s("héllo"));

    // One byte over the limit is dropped whole; the limit itself goes through.
    put("$(head -c 1048577 /dev/zero | tr '\\0' x | base64 -w0)", "over");
    EXPECT_EQ(clipboard->text(), s("héllo"));
    const QString mebibyte(1 << 20, u'x');
    put("$(head -c 1048576 /dev/zero | tr '\\0' x | base64 -w0)", "limit");
    EXPECT_TRUE(clipboard->text() == mebibyte) << clipboard->text().size();
    put("aGk=*aGk=", "bad");
    EXPECT_TRUE(clipboard->text() == mebibyte) << clipboard->text().left(40).toStdString();

    pane->inputHolder = s("claude");
    put("$(printf planted | base64)", "held");
    EXPECT_TRUE(clipboard->text() == mebibyte) << clipboard->text().left(40).toStdString();
    pane->inputHolder.reset();
    put("$(printf mine | base64)", "free");
    EXPECT_EQ(clipboard->text(), s("mine"));
}

TEST_F(SessionViewTest, AnEndedShellOffersToReconnectAndTheViewFollowsTheNewSession)
{
    const auto pane = openPane();
    SessionView *view = viewOf(pane);
    show();
    run(pane, s("exit 3"), s("exit 3"));
    ASSERT_TRUE(test::spinUntil([&] { return pane->session->state() == SessionState::ended; }));
    auto *banner = view->findChild<QWidget *>(QStringLiteral("sessionEndedBanner"));
    ASSERT_TRUE(test::spinUntil([&] { return banner->isVisible(); }));
    EXPECT_EQ(banner->findChild<StyledText *>()->text(), s("세션이 끝났어요 · 종료 코드 3"));
    EXPECT_FALSE(view->terminalView()->cursorShown());
    test::saveSnapshot(window.get(), QStringLiteral("terminal-ended-night"), window->size());

    TerminalSession *before = view->session();
    QTest::mouseClick(view->findChild<TermButton *>(QStringLiteral("sessionReconnect")), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return view->session() != before && !banner->isVisible(); }));
    EXPECT_EQ(view->session(), pane->session.get());
    EXPECT_EQ(&view->terminalView()->emulator(), &pane->session->terminal());
    EXPECT_TRUE(view->terminalView()->cursorShown());
    clock.advance(300ms); // the shell starts at the view's size, or at the latest now
    ASSERT_TRUE(test::spinUntil([&] { return pane->session->process() != nullptr; }));
    run(pane, s("echo again-$((1+1))"), s("again-2"));
    // The new session's programs reach the clipboard too.
    pane->session->terminal().write(QByteArrayView("\x1b]52;c;YWdhaW4=\x07"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), s("again"));
}

} // namespace
} // namespace vt::session_view_test
