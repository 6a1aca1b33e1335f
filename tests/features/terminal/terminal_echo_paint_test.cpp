// A key's echo is painted at once, even right after another paint, where plain output waits for
// the frame interval.
#include "features/terminal/terminal_view.h"
#include "platform/terminal/terminal_emulator.h"
#include "support/async.h"
#include "ui/theme/terminal_look.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace vt::terminal_echo_paint_test {
namespace {

// Posted events only (the update request among them): no timer runs, so a paint that waited for
// the frame interval cannot come here.
void deliverPosted()
{
    QCoreApplication::sendPostedEvents();
}

// A view on `emulator` with the keyboard, shown and painted once; none if it never painted.
std::unique_ptr<TerminalView> focusedView(TerminalEmulator &emulator)
{
    auto view = std::make_unique<TerminalView>(emulator, nullptr, TerminalLook(TerminalPrefs()));
    view->resize(700, 300);
    view->show();
    view->setFocus();
    if (!test::spinUntil([&] { return view->paintCount() > 0; }))
        return nullptr;
    return view;
}

TEST(TerminalEchoPaintTest, AnEchoRightAfterAPaintIsPaintedWithoutWaitingForTheFrame)
{
    TerminalEmulator emulator(100, 80, 10);
    const std::unique_ptr<TerminalView> shown = focusedView(emulator);
    ASSERT_TRUE(shown);
    TerminalView &view = *shown;

    // A letter, a second one, and BackSpace's erase: each right after the paint of plain output.
    for (const char *echo : {"a", "b", "\b \b"}) {
        const int shown = view.paintCount();
        emulator.write(QStringLiteral("x"));
        ASSERT_TRUE(test::spinUntil([&] { return view.paintCount() > shown; }));
        const int before = view.paintCount();
        // The key, then the program's echo of it as it comes back through the pty.
        QTest::keyClick(&view, Qt::Key_A);
        emulator.write(QString::fromLatin1(echo));
        deliverPosted();
        EXPECT_GT(view.paintCount(), before) << "the echo of \"" << echo << "\" waited for the frame";
    }
}

TEST(TerminalEchoPaintTest, AnEchoIsPaintedBeforeAnyPostedEventRuns)
{
    // Another session's flood keeps posted turns queued on the same thread: the echo's paint must
    // not wait behind them.
    TerminalEmulator emulator(100, 80, 10);
    const std::unique_ptr<TerminalView> shown = focusedView(emulator);
    ASSERT_TRUE(shown);
    TerminalView &view = *shown;
    deliverPosted();

    const int before = view.paintCount();
    QTest::keyClick(&view, Qt::Key_A);
    emulator.write(QStringLiteral("a"));
    EXPECT_EQ(view.paintCount(), before + 1);
    EXPECT_TRUE(view.lastPaintRegion().intersects(QRect(TerminalView::paddingX, TerminalView::paddingY, 20, 20)));
    // Plain output after it waits for the frame as before.
    emulator.write(QStringLiteral("b"));
    EXPECT_EQ(view.paintCount(), before + 1);
}

} // namespace
} // namespace vt::terminal_echo_paint_test
