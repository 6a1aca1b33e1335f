// What the terminal view paints and when: glyphs on their cells against plain text drawing, real
// shell output with colours and attributes, repaint regions, hidden views, the frame cap under a
// flood, input-method text and the blinking cursor.
#include "domain/terminal/terminal_text.h"
#include "features/terminal/cell_graphics.h"
#include "terminal_fixture.h"

#include <QBackingStore>
#include <QInputMethodEvent>
#include <QPainter>
#include <QSet>
#include <QStackedWidget>

namespace vt::terminal_paint_test {
namespace {

using namespace std::chrono_literals;

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

int distance(QColor a, QColor b)
{
    return std::abs(a.red() - b.red()) + std::abs(a.green() - b.green()) + std::abs(a.blue() - b.blue());
}

// Whether any pixel inside the box differs clearly from `background`.
bool inked(const QImage &image, QRect box, QColor background)
{
    for (int y = box.top(); y <= box.bottom(); ++y)
        for (int x = box.left(); x <= box.right(); ++x)
            if (distance(image.pixelColor(x, y), background) > 60)
                return true;
    return false;
}

// What the window shows of the view now: its part of the window's backing store, the last frame
// painted (the offscreen platform keeps it as an image).
QImage shownFrame(QWidget *view)
{
    QBackingStore *store = view->window()->backingStore();
    auto *image = store ? dynamic_cast<QImage *>(store->paintDevice()) : nullptr;
    if (!image)
        return {};
    return image->copy(QRect(view->mapTo(view->window(), QPoint(0, 0)), view->size()));
}

// Until two of the longest frame intervals pass without a paint: any frame that output left
// pending has been painted.
void settleFrames(TerminalView &view)
{
    for (int settled = -1; settled != view.paintCount();) {
        settled = view.paintCount();
        QTest::qWait(TerminalView::slowestFrameInterval * 2);
        // A starved wait can end with the frame's timer due but not yet run.
        test::drainEvents();
    }
}

// The widgets that receive a paint while it lives.
class PaintWatch : public QObject
{
public:
    PaintWatch() { qApp->installEventFilter(this); }
    ~PaintWatch() override { qApp->removeEventFilter(this); }
    QSet<const QObject *> painted;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Paint)
            painted.insert(watched);
        return false;
    }
};

// The view's screen drawn afresh from the emulator.
QImage freshFrame(QWidget *view)
{
    return view->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

// The reference: every cell's character drawn with plain `drawText` at its cell's left edge, in
// the look's font (bold, italic) and the cell's colours, inverse swapped, clipped to its row; lines
// and blocks fill their cells.
QImage drawnAsText(const TerminalView &view, const TerminalEmulator &emu, const TerminalColors &colors)
{
    QImage image(view.size(), QImage::Format_RGB32);
    QPainter p(&image);
    p.fillRect(image.rect(), colors.background);
    QFont font = view.look().style().font();
    font.setKerning(false);
    const QSizeF cell = view.cellSize();
    const QFontMetricsF fm(font);
    const qreal textTop = std::round((cell.height() - (fm.ascent() + fm.descent())) / 2);
    auto colorOf = [&](CellColor c, bool foreground) -> QColor {
        if (c.isDefault())
            return foreground ? colors.foreground : colors.background;
        if (c.kind() == CellColor::Kind::rgb)
            return QColor::fromRgb(QRgb(0xFF000000u | c.rgbValue()));
        const QColor ansi[8] = {colors.black, colors.red,     colors.green, colors.yellow,
                                colors.blue,  colors.magenta, colors.cyan,  colors.white};
        return c.index() < 8 ? ansi[c.index()] : QColor(Qt::magenta);
    };
    for (int row = 0; row < emu.rows(); ++row) {
        const int index = view.firstVisibleLine() + row;
        const TerminalLine &line = emu.line(index);
        const QRectF band = view.cellRect(index, 0).adjusted(-TerminalView::paddingX, 0, view.width(), 0);
        for (int c = 0; c < emu.columns(); ++c) {
            const TerminalCell tc = line.cell(c);
            if (tc.width == 0)
                continue;
            const bool inverse = tc.flags & CellInverse;
            const QRectF box = view.cellRect(index, c).adjusted(0, 0, tc.width == 2 ? cell.width() : 0, 0);
            if (inverse || !tc.background.isDefault())
                p.fillRect(box, colorOf(inverse ? tc.foreground : tc.background, inverse));
        }
        p.setClipRect(band);
        for (int c = 0; c < emu.columns(); ++c) {
            const TerminalCell tc = line.cell(c);
            if (tc.width == 0 || tc.codePoint == 0)
                continue;
            const bool inverse = tc.flags & CellInverse;
            QFont f = font;
            f.setBold(tc.flags & CellBold);
            f.setItalic(tc.flags & CellItalic);
            p.setFont(f);
            p.setPen(colorOf(inverse ? tc.background : tc.foreground, !inverse));
            QString text = QString::fromUcs4(&tc.codePoint, 1);
            if (tc.flags & CellCombining) {
                const std::u32string marks = line.combining(c);
                text += QString::fromUcs4(marks.data(), qsizetype(marks.size()));
            }
            const QRectF box = view.cellRect(index, c);
            if (isCellGraphic(tc.codePoint)) {
                drawCellGraphic(p, QRect(int(box.left()), int(box.top()), int(cell.width()), int(cell.height())),
                                tc.codePoint, p.pen().color());
                continue;
            }
            p.drawText(QPointF(box.left(), box.top() + textTop + fm.ascent()), text);
        }
        p.setClipping(false);
    }
    return image;
}

// Glyphs placed on their cells look as plain text drawing of each character at its cell would:
// Hangul and ASCII, bold and italic, colours and inverse, a combining mark and characters the
// look's font lacks.
TEST(TerminalPaintTest, GlyphsOnTheirCellsMatchPlainTextDrawing)
{
    const TerminalLook look{TerminalPrefs()};
    TerminalEmulator emulator(200, 60, 6);
    TerminalView view(emulator, nullptr, look);
    view.resize(int(60 * view.cellSize().width()) + 2 * TerminalView::paddingX,
                int(6 * view.cellSize().height()) + 2 * TerminalView::paddingY);
    emulator.write(
        s("\x1b[?25l가나다 abc \x1b[31m빨강 red\x1b[0m \x1b[1;34m굵게 bold\x1b[0m \x1b[3mitalic 기울임\x1b[0m\r\n"
          "\x1b[7m 뒤집기 inverse \x1b[0m \x1b[42;30m green \x1b[0m 한a글b 섞어 x\r\n"
          "e\xcc\x81 caf\xc3\xa9 \xe2\x86\x92 \xe2\x94\x80\xe2\x94\x80 \xce\xa9 \xd0\x96 \xe6\x97\xa5\xe6\x9c\xac "
          "\xe3\x81\x82 ~!@#$%^&*()_+{}|:\"<>?\r\n"
          "0123456789 \x1b[1m굵은 한글과 ASCII\x1b[0m \x1b[1;3mboth\x1b[0m"));
    const QImage ours = view.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QImage reference = drawnAsText(view, emulator, look.terminalTheme());
    ASSERT_EQ(ours.size(), reference.size());
    int differing = 0;
    for (int y = 0; y < ours.height(); ++y)
        for (int x = 0; x < ours.width(); ++x)
            differing += distance(ours.pixelColor(x, y), reference.pixelColor(x, y)) > 90;
    // Both draw through the same glyph cache and are alike to the pixel here; a few edge pixels may
    // round differently elsewhere, while a misplaced or substituted glyph differs in dozens.
    EXPECT_LE(differing, ours.width() * ours.height() / 5000) << differing;
    test::saveSnapshot(&view, QStringLiteral("terminal-glyph-cells"), view.size());
    if (differing > ours.width() * ours.height() / 5000)
        reference.save(test::snapshotDir() + QStringLiteral("/terminal-glyph-cells-reference.png"));
}

// Box-drawing lines and blocks reach their cells' edges: a border of tmux or htop, one cell a row,
// is one unbroken line at any line height, and a double line's two lines meet their junctions.
TEST(TerminalPaintTest, LinesAndBlocksFillTheirCellsAcrossRows)
{
    TerminalPrefs tall = TerminalPrefs().copyWith({.lineHeight = 2.0});
    const TerminalLook look{tall};
    TerminalEmulator emulator(200, 12, 6);
    TerminalView view(emulator, nullptr, look);
    view.resize(int(12 * view.cellSize().width()) + 2 * TerminalView::paddingX,
                int(6 * view.cellSize().height()) + 2 * TerminalView::paddingY);
    emulator.write(s("\x1b[?25l\xe2\x94\x8c\xe2\x94\x80\xe2\x94\x90 \xe2\x95\x94\xe2\x95\x90\xe2\x95\x97 "
                     "\xe2\x96\x88\xe2\x96\x88\r\n"                          // ┌─┐ ╔═╗ ██
                     "\xe2\x94\x82 \xe2\x94\x82 \xe2\x95\x91 \xe2\x95\x91 \xe2\x96\x88\xe2\x96\x88\r\n" // │ │ ║ ║ ██
                     "\xe2\x94\x94\xe2\x94\x80\xe2\x94\x98 \xe2\x95\x9a\xe2\x95\x90\xe2\x95\x9d "
                     "\xe2\x96\x80\xe2\x96\x84"));                           // └─┘ ╚═╝ ▀▄
    const QImage frame = freshFrame(&view);
    const QColor ground = look.terminalTheme().background;
    const auto ink = [&](int x, int y) { return distance(frame.pixelColor(x, y), ground) > 60; };
    const QSizeF cell = view.cellSize();
    const int top = int(view.cellRect(view.firstVisibleLine(), 0).top());
    const int bottom = int(view.cellRect(view.firstVisibleLine() + 2, 0).bottom());
    // Down the left side of each box: inked on every pixel row from the first row's middle to the
    // third row's middle, once for the single box and twice (two lines) for the double one.
    const auto runsAcross = [&](int column, int y) {
        const int x0 = int(view.cellRect(0, column).left());
        int runs = 0;
        bool inRun = false;
        for (int x = x0; x < x0 + int(cell.width()); ++x) {
            const bool on = ink(x, y);
            runs += on && !inRun;
            inRun = on;
        }
        return runs;
    };
    for (const auto &[column, lines] : {std::pair{0, 1}, {2, 1}, {4, 2}, {6, 2}}) {
        for (int y = top + int(cell.height()); y < bottom - int(cell.height()); ++y)
            ASSERT_EQ(runsAcross(column, y), lines) << "column " << column << ", pixel row " << y;
    }
    // Full blocks leave no pixel of their two rows uncovered; ▀ and ▄ fill their halves.
    const QRectF blocks = view.cellRect(view.firstVisibleLine(), 8).united(view.cellRect(view.firstVisibleLine() + 1, 9));
    const QRect covered = blocks.toRect();
    for (int y = covered.top(); y <= covered.bottom(); ++y)
        for (int x = covered.left(); x <= covered.right(); ++x)
            ASSERT_TRUE(ink(x, y)) << x << "," << y;
    const QRect upper = view.cellRect(view.firstVisibleLine() + 2, 8).toRect();
    const QRect lower = view.cellRect(view.firstVisibleLine() + 2, 9).toRect();
    EXPECT_TRUE(ink(upper.center().x(), upper.top()) && !ink(upper.center().x(), upper.bottom()));
    EXPECT_TRUE(!ink(lower.center().x(), lower.top()) && ink(lower.center().x(), lower.bottom()));
    test::saveSnapshot(&view, QStringLiteral("terminal-box-drawing"), view.size());
}

// A double underline is two lines and a curly one a wave (an editor's mark under an error), not
// the single line of a plain underline.
TEST(TerminalPaintTest, UnderlinesOfEachKind)
{
    const TerminalLook look{TerminalPrefs()};
    TerminalEmulator emulator(200, 20, 2);
    TerminalView view(emulator, nullptr, look);
    view.resize(int(20 * view.cellSize().width()) + 2 * TerminalView::paddingX,
                int(2 * view.cellSize().height()) + 2 * TerminalView::paddingY);
    emulator.write(s("\x1b[?25l\x1b[4m    \x1b[0m \x1b[4:2m    \x1b[0m \x1b[4:3m        \x1b[0m"));
    const QImage frame = freshFrame(&view);
    const QColor ground = look.terminalTheme().background;
    const int ch = int(view.cellSize().height());
    // The inked pixel rows among the cell's last five, down the column `x`.
    const auto inkedRows = [&](int column, int dx) {
        const QRect cell = view.cellRect(0, column).toRect();
        QList<int> rows;
        for (int y = cell.top() + ch - 5; y < cell.top() + ch; ++y)
            if (distance(frame.pixelColor(cell.left() + dx, y), ground) > 60)
                rows << y - cell.top();
        return rows;
    };
    EXPECT_EQ(inkedRows(1, 3), (QList<int>{ch - 2}));
    EXPECT_EQ(inkedRows(6, 3), (QList<int>{ch - 4, ch - 2}));
    // The wave: its ink climbs and falls along the cells.
    QSet<int> heights;
    for (int dx = 0; dx < int(view.cellSize().width()); ++dx)
        for (const int row : inkedRows(11, dx))
            heights.insert(row);
    EXPECT_GE(heights.size(), 3) << "a flat line, not a wave";
}

class TerminalPaintShellTest : public test::TerminalFixture
{
protected:
    std::shared_ptr<PaneLeaf> openPane()
    {
        workspace->openLocal();
        return workspace->current()->active;
    }
    // Shows the window and waits for the shell's prompt, so typed lines follow it.
    void showReady(const std::shared_ptr<PaneLeaf> &pane, QSize size = {720, 360})
    {
        show(size);
        ASSERT_TRUE(atPrompt(pane)) << pane->session->screenText().toStdString();
    }
    bool atPrompt(const std::shared_ptr<PaneLeaf> &pane)
    {
        return test::spinUntil(
            [&] {
                const QString text = pane->session->screenText();
                return text.endsWith(u'$') || text.endsWith(u'#');
            });
    }
    // Waits until the view's shown frame is what its emulator holds now.
    bool shownIsCurrent(TerminalView *view)
    {
        return test::spinUntil([&] { return shownFrame(view) == freshFrame(view); });
    }
};

// Real output through a real shell: colours of the palette, 256 and 24 bits, inverse and the
// cursor, each on the cells the shell put them.
TEST_F(TerminalPaintShellTest, ColouredOutputOfARealShellLandsOnItsCells)
{
    const auto pane = openPane();
    TerminalView *view = viewOf(pane)->terminalView();
    showReady(pane, {1000, 400});
    view->setFocus();
    run(pane,
        s("printf '가나다 abc \\033[31mred\\033[0m \\033[1;34mbold\\033[0m \\033[38;5;208morange\\033[0m "
          "\\033[48;2;10;120;200mdeep\\033[0m \\033[7minv\\033[0m \\033[4munder\\033[0m \\033[9mstrike\\033[0m\\n'"),
        s("inv under strike"));
    ASSERT_TRUE(shownIsCurrent(view));
    const QImage image = shownFrame(view);
    test::saveSnapshot(view->window(), QStringLiteral("terminal-real-output-night"), view->window()->size());
    TerminalEmulator &emu = view->emulator();
    const auto hits = searchTerminal(emu, s("가나다 abc"));
    ASSERT_FALSE(hits.empty());
    const int line = hits.back().row;
    const TerminalColors colors = view->look().terminalTheme();
    auto box = [&](int column, int cells = 1) {
        const QRectF r = view->cellRect(line, column);
        return QRectF(r.topLeft(), QSizeF(cells * r.width(), r.height())).toAlignedRect();
    };
    auto has = [&](QRect area, QColor color) {
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (distance(image.pixelColor(x, y), color) < 40) // a glyph's fully covered pixels
                    return true;
        return false;
    };
    // "가나다" covers six cells, the blank the seventh, "a" begins in the eighth.
    QString ink;
    for (int column = 0; column < 11; ++column)
        ink += inked(image, box(column).adjusted(1, 1, -1, -1), colors.background) ? u'#' : u'.';
    EXPECT_EQ(ink, s("######.###."));
    const int red = 11;     // "red" after "가나다 abc "
    const int orange = 20;  // after "bold "
    const int deep = 27;    // after "orange "
    const int inverse = 32; // after "deep "
    EXPECT_TRUE(has(box(red, 3), colors.red));
    EXPECT_TRUE(has(box(orange, 6), QColor(255, 135, 0)));
    EXPECT_EQ(image.pixelColor(box(deep).topLeft() + QPoint(1, 1)), QColor(10, 120, 200));
    EXPECT_EQ(image.pixelColor(box(deep + 3).bottomRight() - QPoint(1, 1)), QColor(10, 120, 200));
    EXPECT_EQ(image.pixelColor(box(inverse).topLeft() + QPoint(1, 1)), colors.foreground);
    // The prompt's block cursor on the next line.
    const QRect cursor =
        view->cellRect(emu.lineCount() - emu.rows() + emu.cursorRow(), emu.cursorColumn()).toAlignedRect();
    EXPECT_EQ(image.pixelColor(cursor.topLeft() + QPoint(1, 1)), colors.cursor);
}

// With the screen still, an echoed key repaints its own cells (and the cursor's) and no other
// widget; a hidden view paints nothing however much comes, and shows the current screen as it is
// shown again.
TEST_F(TerminalPaintShellTest, AnEchoRepaintsItsCellsAndAHiddenViewNothing)
{
    const auto pane = openPane();
    SessionView *session = viewOf(pane);
    TerminalView *view = session->terminalView();
    showReady(pane);
    run(pane, s("cat"), s("cat"));
    view->setFocus();
    ASSERT_TRUE(shownIsCurrent(view));
    // Every paint from the key to its echo on screen (a fresh frame would paint everything).
    QRegion painted;
    const auto connection = QObject::connect(view, &TerminalView::painted, [&] { painted += view->lastPaintRegion(); });
    auto watch = std::make_unique<PaintWatch>();
    QTest::keyClick(view, Qt::Key_X);
    ASSERT_TRUE(
        test::spinUntil([&] { return pane->session->screenText().contains(s("cat\nx")) && !painted.isEmpty(); }));
    test::drainEvents();
    QObject::disconnect(connection);
    // Nothing laid over the terminal (the link underline, the bell's flash) is painted with it
    // while it has nothing to show.
    EXPECT_EQ(watch->painted, QSet<const QObject *>{view});
    watch.reset();
    EXPECT_LE(painted.boundingRect().height(), 2 * int(std::ceil(view->cellSize().height())))
        << painted.boundingRect().height();
    // The letter, the cursor after it and a cell each side: not the whole line.
    EXPECT_LE(painted.boundingRect().width(), TerminalView::paddingX + 4 * int(std::ceil(view->cellSize().width())))
        << painted.boundingRect().width();
    EXPECT_TRUE(shownIsCurrent(view));
    QTest::keyClick(view, Qt::Key_D, Qt::ControlModifier);
    QTest::keyClick(view, Qt::Key_D, Qt::ControlModifier);

    // A background tab: its view is hidden with its page.
    session->hide();
    test::drainEvents();
    const int hidden = view->paintCount();
    run(pane, s("seq 1 1000"), s("\n1000\n"));
    test::drainEvents();
    EXPECT_EQ(view->paintCount(), hidden);
    session->show();
    ASSERT_TRUE(shownIsCurrent(view));
    EXPECT_GT(view->paintCount(), hidden);
}

// A flood paints at most one frame per interval, leaves the event loop free for timers, and the
// last frame after it stops is the screen as it ended.
TEST_F(TerminalPaintShellTest, AFloodPaintsAtMostOneFramePerIntervalAndEndsOnTheLastScreen)
{
    const auto pane = openPane();
    TerminalView *view = viewOf(pane)->terminalView();
    const QSizeF cell = view->cellSize();
    showReady(pane, QSize(int(200 * cell.width()) + 2 * TerminalView::paddingX + 2,
                          int(50 * cell.height()) + 2 * TerminalView::paddingY + 2));
    ASSERT_EQ(view->emulator().columns(), 200);
    ASSERT_EQ(view->emulator().rows(), 50);
    run(pane, s("echo ready"), s("\nready"));

    QElapsedTimer sinceTick;
    qint64 worstLate = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        worstLate = std::max(worstLate, sinceTick.elapsed() - 10);
        sinceTick.start();
    });
    pane->session->process()->write(s("yes\n"));
    ASSERT_TRUE(screenHas(pane, s("y\ny\ny")));
    const int before = view->paintCount();
    QElapsedTimer flood;
    flood.start();
    sinceTick.start();
    tick.start(10);
    // Two seconds of flood, and on a busy machine as long as it takes for a few frames.
    while ((flood.elapsed() < 2000 || view->paintCount() - before <= 5) && flood.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    const qint64 spent = flood.elapsed();
    tick.stop();
    const int paints = view->paintCount() - before;
    EXPECT_LE(paints, spent / TerminalView::frameInterval + 2);
    EXPECT_GT(paints, 5);
    // Lateness depends on the machine's load; reported, not judged (the benchmarks judge speed).
    RecordProperty("paints", paints);
    RecordProperty("worstTimerLateMs", int(worstLate));

    pane->session->process()->write(s("\x03"));
    ASSERT_TRUE(atPrompt(pane));
    EXPECT_TRUE(shownIsCurrent(view));
}

// Input-method text: a commit reaches the program as UTF-8; text being composed is drawn at the
// cursor, sends nothing, and is gone once committed.
TEST_F(TerminalPaintShellTest, InputMethodCommitsAreTypedAndPreeditIsOnlyDrawn)
{
    const auto pane = openPane();
    TerminalView *view = viewOf(pane)->terminalView();
    showReady(pane);
    run(pane, s("od -An -tx1"), s("od -An"));
    view->setFocus();
    EXPECT_TRUE(static_cast<QWidget *>(view)->inputMethodQuery(Qt::ImHints).toInt() & Qt::ImhNoPredictiveText);
    TerminalEmulator &emu = view->emulator();
    const QRect cursor =
        view->cellRect(emu.lineCount() - emu.rows() + emu.cursorRow(), emu.cursorColumn()).toAlignedRect();
    EXPECT_EQ(static_cast<QWidget *>(view)->inputMethodQuery(Qt::ImCursorRectangle).toRect(), cursor);
    const QImage plain = freshFrame(view);

    sent[pane.get()].clear();
    QInputMethodEvent composing(s("ㅎ"), {});
    QApplication::sendEvent(view, &composing);
    ASSERT_TRUE(shownIsCurrent(view));
    EXPECT_TRUE(sent[pane.get()].isEmpty());
    const QRect wide = cursor.adjusted(0, 0, cursor.width(), 0);
    EXPECT_NE(shownFrame(view).copy(wide), plain.copy(wide));
    test::saveSnapshot(view->window(), QStringLiteral("terminal-preedit-night"), view->window()->size());

    QInputMethodEvent commit;
    commit.setCommitString(s("한글"));
    QApplication::sendEvent(view, &commit);
    EXPECT_EQ(view->preedit(), QString());
    EXPECT_EQ(sent[pane.get()], QByteArray("\xed\x95\x9c\xea\xb8\x80"));
    QTest::keyClick(view, Qt::Key_Return);
    QTest::keyClick(view, Qt::Key_D, Qt::ControlModifier);
    EXPECT_TRUE(screenHas(pane, s("ed 95 9c ea b8 80 0a"))) << pane->session->screenText().toStdString();
}

// Echoes repaint only the cells they change; what is shown after each is still the whole screen
// drawn afresh: wide and italic glyphs, colours, the cursor moving back, the edge columns, a line
// cleared, an insertion that shifts the rest of the line.
TEST(TerminalCellPaintTest, EchoesRepaintTheirCellsAndLeaveTheScreenWhole)
{
    TerminalEmulator emulator(200, 40, 6);
    TerminalView view(emulator, nullptr, TerminalLook(TerminalPrefs()));
    view.resize(620, 200);
    emulator.write(s("$ echo 가나다 \x1b[1mbold\x1b[0m\r\n$ "));
    view.show();
    view.setFocus();
    ASSERT_TRUE(test::spinUntil([&] { return view.paintCount() > 0; }));
    settleFrames(view); // the fit to the view's size leaves a frame pending
    const struct {
        const char *name;
        QString echo;
    } echoes[] = {
        {"a letter", s("a")},
        {"another", s("b")},
        {"BackSpace's erase", s("\b \b")},
        {"a wide letter", s("한")},
        {"an italic coloured letter", s("\x1b[3;31mx\x1b[0m")},
        {"the cursor back over the wide letter", s("\b\b\b")},
        {"an insertion shifting the line", s("\x1b[2@zz")},
        {"the last column", s("\x1b[40GQ")},
        {"the first column", s("\r#")},
        {"the line cleared", s("\r\x1b[K")},
        {"the next line", s("\n\r~")},
    };
    const int cellWidth = int(std::ceil(view.cellSize().width()));
    for (const auto &e : echoes) {
        const int before = view.paintCount();
        QTest::keyClick(&view, Qt::Key_A);
        emulator.write(e.echo);
        ASSERT_EQ(view.paintCount(), before + 1) << e.name;
        const QRect painted = view.lastPaintRegion().boundingRect();
        EXPECT_EQ(shownFrame(&view), freshFrame(&view)) << e.name;
        if (e.echo == s("a")) {
            EXPECT_LE(painted.width(), 5 * cellWidth) << painted.width();
        }
        // Inside the padding even at the edge columns: what lies over the view's edges (a page's
        // rounded corners) is not repainted with an echo.
        EXPECT_TRUE(view.rect().adjusted(2, 2, -2, -2).contains(painted)) << e.name;
    }

    // Text being composed, longer than a cell, moves with the cursor when output arrives.
    QInputMethodEvent composing(s("가나다라"), {});
    QApplication::sendEvent(&view, &composing);
    settleFrames(view);
    for (const QString &echo : {s("xy"), s("\b\b\b")}) {
        QTest::keyClick(&view, Qt::Key_A);
        emulator.write(echo);
        EXPECT_EQ(shownFrame(&view), freshFrame(&view)) << "with the composed text, after " << echo.toStdString();
    }
}

// With blink on the focused cursor's cell changes (and only it is repainted); with blink off it
// stays as it is.
TEST(TerminalBlinkTest, TheCursorBlinksOnlyWhenAsked)
{
    for (const bool blink : {true, false}) {
        TerminalEmulator emulator(200, 40, 5);
        TerminalView view(emulator, nullptr, TerminalLook(TerminalPrefs().copyWith({.cursorBlink = blink})));
        view.resize(400, 140);
        view.setCursorAlwaysFocused(true);
        view.show();
        emulator.write(s("$ "));
        ASSERT_TRUE(test::spinUntil([&] { return view.paintCount() > 0; }));
        const QRect cell = view.cellRect(emulator.lineCount() - emulator.rows(), 2).toAlignedRect();
        settleFrames(view); // a frame the output still had pending
        const QImage first = freshFrame(&view).copy(cell);
        const int before = view.paintCount();
        const bool painted = test::spinUntil([&] { return view.paintCount() > before; },
                                             blink ? std::chrono::milliseconds(test::patience) : 1300ms);
        EXPECT_EQ(painted, blink);
        if (blink) {
            EXPECT_EQ(view.lastPaintRegion().boundingRect(), cell);
            EXPECT_NE(freshFrame(&view).copy(cell), first);
        } else {
            EXPECT_EQ(freshFrame(&view).copy(cell), first);
        }
    }
}

} // namespace
} // namespace vt::terminal_paint_test
