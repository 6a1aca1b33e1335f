/*
 * Drives the runner's window from the app's side of its channels and checks both the answers and
 * what the window does. One engine carries both ends: calls such as "hide" go to the window, and
 * events such as "move" or "checkForUpdates" come back to the test. The fixture records those
 * events and replaces the end of the application with a counter, so a quit can be checked without
 * ending the process. Further groups answer a real print dialog, send drag events and use the
 * app's own adapters for links and close requests. Messages need turns of the event loop, so the
 * tests wait or drain before they judge what arrived.
 */
#include "engine/channel_names.h"
#include "engine/engine.h"
#include "platform/runner/runner_deep_links.h"
#include "platform/runner/runner_window_controls.h"
#include "runner/main_window.h"
#include "support/async.h"

#include <QDragEnterEvent>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPrintDialog>
#include <QPrinter>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace vt {
namespace {

// The runner's window, set up, with recording app ends on the window and drop channels.
struct RunnerFixture {
    // The window and the channels below are built on this engine, so it has to stay the first
    // member: it is then created before them and destroyed after them.
    Engine engine;
    MainWindow window{engine};
    MethodChannel appWindow{engine.messenger(), channels::window, ChannelSide::app};
    MethodChannel appDrop{engine.messenger(), channels::drop, ChannelSide::app};
    MethodChannel appLink{engine.messenger(), channels::link, ChannelSide::app};
    QList<MethodCall> windowEvents;
    QList<MethodCall> dropEvents;
    QStringList opened;
    int terminations = 0;

    RunnerFixture()
    {
        window.setUp();
        // Replaces the real end of the application with a count, so a test can go on after a quit
        // and see how often it was carried out.
        window.setTerminate([this] { ++terminations; });
        appWindow.setMethodCallHandler(
            [this](MethodCall c) -> QCoro::Task<QVariant> { return record(&windowEvents, std::move(c)); });
        appDrop.setMethodCallHandler(
            [this](MethodCall c) -> QCoro::Task<QVariant> { return record(&dropEvents, std::move(c)); });
        appLink.setMethodCallHandler([this](MethodCall c) -> QCoro::Task<QVariant> {
            // The call is read here before it is moved into record(), which leaves it in an
            // unspecified state.
            opened << c.method + QLatin1Char(' ') + c.arguments.toString();
            return record(nullptr, std::move(c));
        });
    }
    // Takes the call by value, so the coroutine owns it regardless of what the caller does with
    // its own. The empty QVariant is the reply to the runner; a null list means that nothing is
    // kept.
    static QCoro::Task<QVariant> record(QList<MethodCall> *into, MethodCall call)
    {
        if (into)
            into->append(call);
        co_return QVariant();
    }
    QVariant callWindow(const QString &method, const QVariant &args = {})
    {
        return test::await(appWindow.invokeMethod(method, args));
    }
    QVariant callLink(const QString &method) { return test::await(appLink.invokeMethod(method)); }
};

// Passes only if the call fails with a ChannelError of kind notImplemented. A reply counts as a
// failure whatever its value.
void expectNotImplemented(MethodChannel &channel, const QString &method)
{
    SCOPED_TRACE(method.toStdString());
    try {
        test::await(channel.invokeMethod(method));
        ADD_FAILURE() << "answered";
    } catch (const ChannelError &e) {
        EXPECT_EQ(e.kind(), ChannelError::Kind::notImplemented);
    }
}

TEST(RunnerWindowChannel, HideShowQuitAndUnknownMethods)
{
    RunnerFixture f;
    f.window.show();
    EXPECT_TRUE(f.callWindow(QStringLiteral("hide")).isNull());
    EXPECT_FALSE(f.window.isVisible());
    EXPECT_EQ(f.terminations, 0) << "hidden, the application keeps running";
    // A minimized window still counts as visible in Qt, so the isMinimized() check below is the
    // one that proves what "show" did.
    f.window.showMinimized();
    f.callWindow(QStringLiteral("show"));
    EXPECT_TRUE(f.window.isVisible());
    EXPECT_FALSE(f.window.isMinimized());
    f.callWindow(QStringLiteral("startDrag")); // no button held: nothing to move
    EXPECT_TRUE(f.window.isVisible());
    f.callWindow(QStringLiteral("quit"));
    EXPECT_EQ(f.terminations, 1);

    expectNotImplemented(f.appWindow, QStringLiteral("close"));
    // "open" is a call from the runner to the app. Made in the other direction it has to be
    // unknown.
    expectNotImplemented(f.appLink, QStringLiteral("open"));
    expectNotImplemented(f.appLink, QStringLiteral("pending"));
}

QCoro::Task<ExitAnswer> answerWith(int *asked, ExitAnswer answer)
{
    ++*asked;
    co_return answer;
}

// Each road gets a fixture of its own, because once a quit has been agreed to, the window does not
// ask again.
TEST(RunnerWindowChannel, EveryQuitAsksTheExitHookFirst)
{
    // Each of the three roads: the app's "quit" call, the application menu's item and ⌘Q.
    for (int road = 0; road < 3; ++road) {
        SCOPED_TRACE(road);
        RunnerFixture f;
        f.window.show();
        // The key road relies on a shortcut, and shortcuts fire in the active window.
        f.window.activateWindow();
        QApplication::setActiveWindow(&f.window);
        (void)QTest::qWaitForWindowActive(&f.window);
        int asked = 0;
        ExitAnswer answer = ExitAnswer::cancel;
        // The lambda refers to the variable, so setting `answer` further down changes the reply to
        // the next question without a new handler.
        const int id = f.engine.addExitHandler([&asked, &answer] { return answerWith(&asked, answer); });
        // Quit is taken to be the last item of the menu. The check of its title stops the test if
        // that order changes.
        QAction *quitItem = f.window.applicationMenu()->actions().last();
        ASSERT_EQ(quitItem->text(), QStringLiteral("Velmar 터미널 종료"));
        const std::function<void()> paths[] = {
            [&] { f.callWindow(QStringLiteral("quit")); },
            [&] { quitItem->trigger(); },
            [&] { QTest::keyClick(&f.window, Qt::Key_Q, Qt::MetaModifier); },
        };
        const auto &quit = paths[road];
        quit();
        // The menu item and the key return without a result to wait for, so the loop gets a few
        // turns before the counts are read.
        test::drainEvents(3);
        EXPECT_EQ(asked, 1);
        EXPECT_EQ(f.terminations, 0) << "a cancelled quit leaves the app running";

        answer = ExitAnswer::exit;
        quit();
        test::drainEvents(3);
        EXPECT_EQ(asked, 2);
        EXPECT_EQ(f.terminations, 1);
        // The exit is certain from that answer on (the shutdown behind it ran): nothing asks again.
        f.engine.removeExitHandler(id);
        quit();
        test::drainEvents(3);
        EXPECT_EQ(asked, 2);
        // With the handler removed, a fresh quit would end the app unasked, as the last lines of
        // this test show. A count still at 1 therefore means that the earlier answer had settled
        // the matter.
        EXPECT_EQ(f.terminations, 1);
    }
    // Without a handler the app ends unasked.
    RunnerFixture f;
    f.callWindow(QStringLiteral("quit"));
    test::drainEvents(3);
    EXPECT_EQ(f.terminations, 1);
}

TEST(RunnerWindowChannel, TitleBarDoubleClickFollowsThePreference)
{
    struct Case {
        const char *preference; // null: no preference set
        Qt::WindowState expected;
    };
    const Case cases[] = {{nullptr, Qt::WindowMaximized},
                          {"Maximize", Qt::WindowMaximized},
                          {"Fill", Qt::WindowMaximized},
                          {"Minimize", Qt::WindowMinimized},
                          {"None", Qt::WindowNoState}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.preference ? c.preference : "(absent)");
        RunnerFixture f;
        f.window.show();
        // In the null case no reader is installed, so the window's own default applies, and it has
        // to maximize.
        if (c.preference) {
            const QString pref = QString::fromLatin1(c.preference);
            f.window.setDoubleClickAction([pref] { return pref; });
        }
        f.callWindow(QStringLiteral("titleBarDoubleClick"));
        test::drainEvents();
        // The mask drops other state flags such as "active", so "None" can be compared with
        // WindowNoState.
        EXPECT_EQ(f.window.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized), c.expected);
    }
}

TEST(RunnerWindowChannel, UpdateItemIsAddedOnceAndSendsCheckForUpdates)
{
    RunnerFixture f;
    QMenu *appMenu = f.window.applicationMenu();
    ASSERT_TRUE(appMenu);
    const int before = appMenu->actions().size();
    f.callWindow(QStringLiteral("setUpdateMenu"), QStringLiteral("업데이트 확인…"));
    f.callWindow(QStringLiteral("setUpdateMenu"), QStringLiteral("Another title"));
    // The second call neither adds an item nor renames the first one, as the title check below
    // confirms.
    ASSERT_EQ(appMenu->actions().size(), before + 1);
    // Index 1 is the place right after the first item of the menu.
    QAction *item = appMenu->actions().at(1);
    EXPECT_EQ(item->text(), QStringLiteral("업데이트 확인…"));

    item->trigger();
    test::drainEvents(20);
    ASSERT_EQ(f.windowEvents.size(), 1);
    EXPECT_EQ(f.windowEvents[0].method, QStringLiteral("checkForUpdates"));
}

TEST(RunnerWindowChannel, UpdateItemPlacementInShortMenusAndDefaultTitle)
{
    // `items` is the number of entries the menu starts with. The new item lands at index 0 in an
    // empty menu and at index 1 behind a single entry.
    for (int items : {0, 1}) {
        SCOPED_TRACE(items);
        RunnerFixture f;
        QMenu *appMenu = f.window.applicationMenu();
        appMenu->clear();
        if (items == 1)
            appMenu->addAction(QStringLiteral("정보"));
        f.callWindow(QStringLiteral("setUpdateMenu"), 42); // not a text: the default title
        ASSERT_EQ(appMenu->actions().size(), items + 1);
        EXPECT_EQ(appMenu->actions().at(items)->text(), QStringLiteral("Check for Updates…"));
    }
    // Without an application menu nothing is added and the call still answers.
    RunnerFixture f;
    f.window.mainMenu()->clear();
    EXPECT_TRUE(f.callWindow(QStringLiteral("setUpdateMenu"), QStringLiteral("x")).isNull());
}

// Prints into a PDF in a temporary folder, so that a test can read back what came out or see that
// nothing did.
class RunnerPrinting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        pdf = dir.filePath(QStringLiteral("out.pdf"));
        // Turns the printer into a PDF writer, so accepting the dialog needs no real printer.
        f.window.setPrinterSetup([this](QPrinter &p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(pdf);
        });
    }
    // Calls "printText", then answers the print dialog.
    QVariant print(const QVariant &argument, bool accept)
    {
        // The call is started but not awaited yet. Its answer comes after the dialog is closed, so
        // awaiting it here would wait for a dialog that nobody answers.
        QCoro::Task<QVariant> call = f.appWindow.invokeMethod(QStringLiteral("printText"), argument);
        // QPointer turns null by itself if the dialog is deleted while the loop runs.
        QPointer<QPrintDialog> dialog;
        EXPECT_TRUE(test::spinUntil([&] {
            dialog = f.window.findChild<QPrintDialog *>(QStringLiteral("printDialog"));
            return dialog && dialog->isVisible();
        }));
        // ASSERT_TRUE cannot be used in a function that returns a value, so a missing dialog is
        // reported above and stepped over here.
        if (dialog) {
            if (accept)
                dialog->accept();
            else
                dialog->reject();
        }
        return test::await(std::move(call));
    }
    QString pdfText()
    {
        QProcess p;
        // Needs pdftotext on the path. The final "-" sends the text to standard output instead of
        // a file.
        p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
        if (!p.waitForFinished(30000))
            return QStringLiteral("(pdftotext did not finish)");
        return QString::fromUtf8(p.readAllStandardOutput());
    }

    RunnerFixture f;
    QTemporaryDir dir;
    QString pdf;
};

TEST_F(RunnerPrinting, PrintsTheTextAndAnswersTrue)
{
    // Korean letters and a line break, so the characters and the order of lines both have to
    // survive the way through the PDF.
    const QString text = QStringLiteral("복구 키: ABCD-EFGH-1234\nsecond line");
    const QVariant answer = print(text, true);
    // toBool() would also turn a number such as 1 into true, so the type is checked first.
    ASSERT_EQ(answer.typeId(), QMetaType::Bool);
    EXPECT_TRUE(answer.toBool());
    ASSERT_TRUE(QFile::exists(pdf));
    QString extracted = pdfText();
    // pdftotext ends a page with a form feed, which is not part of the printed text.
    extracted.remove(QLatin1Char('\f'));
    EXPECT_EQ(extracted.trimmed().toStdString(), text.toStdString());
}

TEST_F(RunnerPrinting, ACancelledDialogAnswersFalseAndPrintsNothing)
{
    const QVariant answer = print(QStringLiteral("never printed"), false);
    EXPECT_EQ(answer, QVariant(false));
    // Looks for the file as well, since the answer alone would not show that the printer was left
    // untouched.
    EXPECT_FALSE(QFile::exists(pdf));
}

TEST_F(RunnerPrinting, ANonTextArgumentPrintsAnEmptyPage)
{
    // The number is not turned into the text "12345". The page stays empty and the call still
    // reports success.
    EXPECT_EQ(print(12345, true), QVariant(true));
    ASSERT_TRUE(QFile::exists(pdf));
    EXPECT_TRUE(pdfText().trimmed().remove(QLatin1Char('\f')).isEmpty());
}

TEST(RunnerLinkChannel, LinksBeforeReadyAreHeldInOrderLaterOnesAreSent)
{
    RunnerFixture f;
    f.window.hide();
    f.window.openUrls(
        {QStringLiteral("velmar-term://work/wr-1a2b3c4d"), QStringLiteral("https://example.com/not-ours"),
                                                                          QStringLiteral("VELMAR-TERM://host/h-2")});
    EXPECT_TRUE(f.window.isVisible()) << "each link brings the window forward";
    EXPECT_FALSE(f.window.linksReady());

    // The reply to "ready" hands over the held links and empties the list. They are not sent as
    // "open" calls as well, which is why `opened` stays empty.
    const QVariant held = f.callLink(QStringLiteral("ready"));
    EXPECT_EQ(held.toStringList(), (QStringList{QStringLiteral("velmar-term://work/wr-1a2b3c4d"),
                                                               QStringLiteral("velmar-term://host/h-2")}));
    EXPECT_TRUE(f.window.pendingLinks().isEmpty());
    EXPECT_TRUE(f.opened.isEmpty());

    f.window.hide();
    f.window.openUrls({QStringLiteral("velmar-term://work/wr-3")});
    EXPECT_TRUE(f.window.isVisible());
    ASSERT_TRUE(test::spinUntil([&] { return !f.opened.isEmpty(); }));
    EXPECT_EQ(f.opened, QStringList{QStringLiteral("open velmar-term://work/wr-3")});
    EXPECT_TRUE(f.callLink(QStringLiteral("ready")).toList().isEmpty()) << "a second ready answers nothing";
}

TEST(RunnerLinkChannel, TheAppAdapterGetsHeldLinksOnceThenLaterOnes)
{
    Engine engine;
    MainWindow window(engine);
    window.setUp();
    window.openUrls({QStringLiteral("velmar-term://work/wr-1"), QStringLiteral("velmar-term://work/wr-2")});

    // The app's own adapter takes the place of the bare channel: links from the "ready" reply and
    // later "open" calls have to come out of one stream, in order.
    RunnerDeepLinks links(engine.messenger());
    QStringList received;
    QObject listener;
    links.links().listen(&listener, [&received](const QUrl &u) { received << u.toString(); });
    ASSERT_TRUE(test::spinUntil([&] { return received.size() == 2; }));
    window.openUrls({QStringLiteral("velmar-term://work/wr-3")});
    ASSERT_TRUE(test::spinUntil([&] { return received.size() == 3; }));
    test::drainEvents(20);
    EXPECT_EQ(received, (QStringList{QStringLiteral("velmar-term://work/wr-1"),
                                                    QStringLiteral("velmar-term://work/wr-2"),
                                                                   QStringLiteral("velmar-term://work/wr-3")}));
}

TEST(RunnerCloseRequest, GoesToTheAppWhichDecidesAndTheWindowStays)
{
    Engine engine;
    MainWindow window(engine);
    window.setUp();
    int terminations = 0;
    window.setTerminate([&terminations] { ++terminations; });
    window.show();
    // The app's end of the window channel. It has to exist before the window is closed, since it
    // receives the request and decides what follows.
    RunnerWindowControls controls(engine.messenger());

    int closeRequests = 0;
    {
        // Its lifetime bounds the connection: when the block ends, the signal has no receiver
        // left, which sets up the second half of the test.
        QObject guard;
        QObject::connect(&controls, &WindowControls::closeRequests, &guard, [&closeRequests] { ++closeRequests; });
        // close() returns false because the window refuses the close event and passes the request
        // on to the app.
        EXPECT_FALSE(window.close());
        ASSERT_TRUE(test::spinUntil([&] { return closeRequests == 1; }));
        // Gives a second request, or a quit that must not follow, time to arrive before the counts
        // are checked.
        test::drainEvents(20);
        EXPECT_EQ(closeRequests, 1);
        EXPECT_EQ(terminations, 0);
        EXPECT_TRUE(window.isVisible());
    }
    // Nobody listens any more: the app asks the runner to quit.
    EXPECT_FALSE(window.close());
    ASSERT_TRUE(test::spinUntil([&] { return terminations == 1; }));
    // The window is still there because the end of the application is only counted here.
    EXPECT_TRUE(window.isVisible());
}

class RunnerDrops : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        // One name contains a space and the two are not in alphabetical order, so an escaped path
        // or a sorted list would fail the comparison.
        for (const char *name : {"b file.txt", "a.log"}) {
            QFile file(dir.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            paths << file.fileName();
        }
        // `files` holds local files, while `text` has no URL at all and `web` has one that is not
        // a file on this machine.
        files.setUrls({QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1])});
        text.setText(QStringLiteral("just text"));
        web.setUrls({QUrl(QStringLiteral("https://example.com/file.txt"))});
        f.window.show();
    }

    QTemporaryDir dir;
    QStringList paths;
    QMimeData files, text, web;
    // Declared last and so destroyed first: the window is gone before the mime data that its drag
    // events pointed to.
    RunnerFixture f;
};

TEST_F(RunnerDrops, FilesMoveOverAndDropWithTopLeftPointsAndTheirPaths)
{
    QDragEnterEvent enter(QPoint(5, 6), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&f.window, &enter);
    EXPECT_TRUE(enter.isAccepted());
    // The source offers both copy and move. Choosing copy means that it is not asked to remove its
    // files.
    EXPECT_EQ(enter.dropAction(), Qt::CopyAction);
    QDragMoveEvent move(QPoint(10, 20), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&f.window, &move);
    EXPECT_TRUE(move.isAccepted());
    QDropEvent drop(QPointF(10, 20), Qt::CopyAction | Qt::MoveAction, &files, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&f.window, &drop);
    EXPECT_TRUE(drop.isAccepted());
    // Qt hands a leave only to the target of a drag it is running; the handler is called directly.
    QDragLeaveEvent leave;
    static_cast<QObject &>(f.window).event(&leave);

    // Four events are expected from four inputs: the enter arrives as a "move" at (5, 6), followed
    // by the real "move", the "drop" and the "leave".
    ASSERT_TRUE(test::spinUntil([&] { return f.dropEvents.size() == 4; }));
    EXPECT_EQ(f.dropEvents[0].method, QStringLiteral("move"));
    EXPECT_EQ(f.dropEvents[0].argumentMap().value(QStringLiteral("x")).toDouble(), 5.0);
    EXPECT_EQ(f.dropEvents[0].argumentMap().value(QStringLiteral("y")).toDouble(), 6.0);
    EXPECT_EQ(f.dropEvents[1].method, QStringLiteral("move"));
    const QVariantMap dropped = f.dropEvents[2].argumentMap();
    EXPECT_EQ(f.dropEvents[2].method, QStringLiteral("drop"));
    EXPECT_EQ(dropped.value(QStringLiteral("x")).toDouble(), 10.0);
    EXPECT_EQ(dropped.value(QStringLiteral("y")).toDouble(), 20.0);
    EXPECT_EQ(dropped.value(QStringLiteral("paths")).toStringList(), paths);
    EXPECT_EQ(f.dropEvents[3].method, QStringLiteral("leave"));
    // "leave" carries no arguments; an invalid QVariant and a null one both count as none.
    EXPECT_FALSE(f.dropEvents[3].arguments.isValid() && !f.dropEvents[3].arguments.isNull());
}

TEST_F(RunnerDrops, DragsWithoutLocalFilesAreRefusedAndSendNothing)
{
    // The web address is a URL too, so having URLs is not enough: they must name local files.
    for (QMimeData *data : {&text, &web}) {
        QDragEnterEvent enter(QPoint(10, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&f.window, &enter);
        EXPECT_FALSE(enter.isAccepted());
        QDragMoveEvent move(QPoint(10, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&f.window, &move);
        EXPECT_FALSE(move.isAccepted());
        QDropEvent drop(QPointF(10, 20), Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(&f.window, &drop);
        EXPECT_FALSE(drop.isAccepted());
    }
    // Nothing arrives before the loop has run, so an empty list checked right away would prove
    // nothing.
    test::drainEvents(20);
    EXPECT_TRUE(f.dropEvents.isEmpty());
}

TEST(RunnerWindowEdges, PressesNearTheEdgesResize)
{
    const QSize size(1000, 700);
    struct Case {
        QPoint pos;
        Qt::Edges edges;
    };
    // In a window of 1000 by 700 the last pixels are 999 and 699. A press 3 pixels from the right
    // end (997) or 5 from the lower end (695) still counts, and near a corner both edges are
    // returned. A point outside the window, such as x = -1, gives no edge although it is close to
    // one.
    const Case cases[] = {
        {{500, 300}, {}},
        {{0, 300}, Qt::LeftEdge},
        {{999, 300}, Qt::RightEdge},
        {{500, 2}, Qt::TopEdge},
        {{500, 695}, Qt::BottomEdge},
        {{1, 1}, Qt::LeftEdge | Qt::TopEdge},
        {{997, 698}, Qt::RightEdge | Qt::BottomEdge},
        {{20, 20}, {}}, // the window buttons' band is not an edge
        {{-1, 300}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.pos.x() << "," << c.pos.y());
        EXPECT_EQ(MainWindow::resizeEdgesAt(c.pos, size), c.edges);
    }
}

} // namespace
} // namespace vt
