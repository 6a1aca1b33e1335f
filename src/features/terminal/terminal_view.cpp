#include "features/terminal/terminal_view.h"

#include "domain/terminal/terminal_controller.h"
#include "features/terminal/terminal_cell_tiles.h"
#include "features/terminal/cell_graphics.h"
#include "features/terminal/terminal_glyphs.h"
#include "platform/system/window_pixels.h"
#include "platform/system/x11_early_keys.h"
#include "platform/terminal/terminal_emulator.h"
#include "ui/theme/sem.h"

#include <QApplication>
#include <QBackingStore>
#include <QClipboard>
#include <QElapsedTimer>
#include <QFocusEvent>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QTimer>
#include <QWindow>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <utility>

namespace vt {

namespace {

constexpr int wheelLines = 3;
// A selection dragged past the top or the bottom scrolls on at this pace, a line a step and one
// more for every line's height the pointer is away.
constexpr int dragScrollInterval = 50;
constexpr int dragScrollMostLines = 20;

// Buttons as the emulator numbers them.
int terminalButton(Qt::MouseButton button)
{
    switch (button) {
    case Qt::LeftButton:
        return 1;
    case Qt::MiddleButton:
        return 2;
    case Qt::RightButton:
        return 3;
    default:
        return 0;
    }
}

int terminalModifiers(Qt::KeyboardModifiers modifiers)
{
    int mods = KeyNoModifier;
    if (modifiers & Qt::ShiftModifier)
        mods |= KeyShift;
    if (modifiers & Qt::AltModifier)
        mods |= KeyAlt;
    if (modifiers & Qt::ControlModifier)
        mods |= KeyCtrl;
    return mods;
}

bool exactlySuper(const QKeyEvent *e)
{
    return (e->modifiers() & ~Qt::KeypadModifier) == Qt::MetaModifier;
}

// Super+C, or Ctrl+Shift+C as Linux terminals copy (plain Ctrl+C stays the interrupt).
bool isCopyKey(const QKeyEvent *e)
{
    if (e->key() != Qt::Key_C)
        return false;
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    return mods == Qt::MetaModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier);
}

constexpr quint16 decorationFlags = CellUnderline | CellDoubleUnderline | CellCurlyUnderline | CellStrike;

// Times a paint into `cost` (ns), whichever way the paint ends.
class TerminalPaintClock
{
public:
    explicit TerminalPaintClock(qint64 &cost)
        : m_cost(cost)
    {
        m_clock.start();
    }
    ~TerminalPaintClock() { m_cost = m_clock.nsecsElapsed(); }
    TerminalPaintClock(const TerminalPaintClock &) = delete;
    TerminalPaintClock &operator=(const TerminalPaintClock &) = delete;

private:
    qint64 &m_cost;
    QElapsedTimer m_clock;
};

} // namespace

TerminalView::TerminalView(TerminalEmulator &emulator, TerminalController *controller, const TerminalLook &look,
                           QWidget *parent)
    : QWidget(parent)
    , m_emulator(&emulator)
    , m_emulatorAlive(&emulator)
    , m_controller(controller)
    , m_look(look)
    , m_glyphs(std::make_unique<TerminalGlyphs>())
    , m_tiles(std::make_unique<TerminalCellTiles>())
    , m_frames(frameInterval, [this] { update(std::exchange(m_pending, QRegion())); })
{
    installTerminalAccessible();
    setObjectName(QStringLiteral("terminalView"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_InputMethodEnabled);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setCursor(Qt::IBeamCursor);
    m_fit.setSingleShot(true);
    m_fit.setInterval(0);
    connect(&m_fit, &QTimer::timeout, this, &TerminalView::fitEmulator);
    m_dragScroll.setInterval(dragScrollInterval);
    connect(&m_dragScroll, &QTimer::timeout, this, &TerminalView::dragScrollStep);
    setInputMethodHints(Qt::ImhNoPredictiveText);
    const int flash = QGuiApplication::styleHints()->cursorFlashTime();
    m_blink.setInterval(flash > 0 ? flash / 2 : blinkInterval);
    connect(&m_blink, &QTimer::timeout, this, [this] {
        m_blinkOn = !m_blinkOn;
        // Painted and synced now, so that the next key's echo over the cursor's line finds the
        // display server done with it.
        const QRect box = cursorBox();
        if (isVisible()) {
            repaint(box);
            syncAfterPut(box);
        }
    });
    setLook(look);
    connectEmulator();
    // Whichever view has the keyboard takes the key; an open menu or a widget holding the
    // keyboard would get it from the toolkit instead.
    x11EarlyKeys::install([](QKeyEvent &e) {
        if (QApplication::activePopupWidget() || QWidget::keyboardGrabber())
            return false;
        auto *view = qobject_cast<TerminalView *>(QApplication::focusWidget());
        return view && view->takeEarlyKey(e);
    });
}

TerminalView::~TerminalView() = default;

void TerminalView::setEmulator(TerminalEmulator &emulator, TerminalController *controller)
{
    for (const auto &c : m_connections)
        disconnect(c);
    m_connections.clear();
    m_emulator = &emulator;
    m_emulatorAlive = &emulator;
    m_controller = controller;
    m_scrollOffset = 0;
    m_cursorLine = -1;
    connectEmulator();
    scheduleFit();
    update();
}

void TerminalView::tellColors()
{
    const auto rgb = [](const QColor &c) { return quint32(c.rgb()) & 0xffffffu; };
    m_emulator->setReportedColors(rgb(m_colors.foreground), rgb(m_colors.background), rgb(m_colors.cursor));
}

void TerminalView::connectEmulator()
{
    tellColors();
    m_connections.push_back(
        connect(m_emulator, &TerminalEmulator::contentChanged, this, &TerminalView::contentChanged));
    // Whatever the person sends the program (keys, a paste, Option as Meta) shows the bottom again.
    m_connections.push_back(connect(m_emulator, &TerminalEmulator::typed, this, [this] {
        setScrollOffset(0);
        m_echoDue = true;
    }));
    if (m_controller) {
        m_connections.push_back(
            connect(m_controller, &TerminalController::changed, this, [this] { scheduleRepaint(QRegion(rect())); }));
    }
    (void)m_emulator->takeDamage();
}

void TerminalView::setLook(const TerminalLook &look)
{
    m_look = look;
    m_colors = look.terminalTheme();
    tellColors();
    measure();
    restartBlink();
    scheduleFit();
    update();
}

void TerminalView::setInputEnabled(bool enabled)
{
    m_inputEnabled = enabled;
    setAttribute(Qt::WA_InputMethodEnabled, enabled);
    setCursor(enabled ? Qt::IBeamCursor : Qt::ArrowCursor);
}

void TerminalView::setCursorAlwaysFocused(bool on)
{
    m_cursorAlwaysFocused = on;
    restartBlink();
    update();
}

void TerminalView::setCursorEnabled(bool on)
{
    if (on == m_cursorEnabled)
        return;
    m_cursorEnabled = on;
    update();
}

void TerminalView::measure()
{
    const TextStyle style = m_look.style();
    m_font = style.font();
    m_font.setKerning(false);
    m_font.setStyleHint(QFont::Monospace);
    const QFontMetricsF fm(m_font);
    // Cells stand on whole pixels so that backgrounds meet without seams; each glyph is placed on
    // its cell's left edge, whatever its advance.
    const qreal advance = fm.horizontalAdvance(QLatin1Char('M'));
    m_cell = QSizeF(std::max(1.0, std::round(advance)), std::max(1.0, std::round(style.lineHeight())));
    m_glyphs->reset(m_font);
    m_tiles->clear();
    m_ascent = fm.ascent();
    m_textTop = std::round((m_cell.height() - (fm.ascent() + fm.descent())) / 2);
}

void TerminalView::fitNow()
{
    m_fit.stop();
    fitEmulator();
}

void TerminalView::scheduleFit()
{
    if (isVisible())
        m_fit.start();
}

void TerminalView::fitEmulator()
{
    // Only a shown, laid-out view sizes the terminal: a hidden one (another page, a background
    // tab) or one still at its provisional geometry would cut every line and send the shell a
    // size nobody sees. The emulator ignores a size it already has.
    if (!isVisible() || width() <= 0 || height() <= 0)
        return;
    const int columns = int((width() - 2 * paddingX) / m_cell.width());
    const int rows = int((height() - 2 * paddingY) / m_cell.height());
    m_emulator->resize(columns, rows);
}

void TerminalView::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    scheduleFit();
}

void TerminalView::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    scheduleFit();
}

void TerminalView::changeEvent(QEvent *e)
{
    QWidget::changeEvent(e);
    if (e->type() == QEvent::FontChange || e->type() == QEvent::PaletteChange)
        update();
}

int TerminalView::firstVisibleLine() const
{
    return std::max(0, m_emulator->lineCount() - m_emulator->rows() - m_scrollOffset);
}

void TerminalView::setScrollOffset(int lines)
{
    const int most = std::max(0, m_emulator->lineCount() - m_emulator->rows());
    lines = std::clamp(lines, 0, most);
    if (lines == m_scrollOffset)
        return;
    m_scrollOffset = lines;
    scheduleRepaint(QRegion(rect()));
}

QRectF TerminalView::lineRect(int line) const
{
    const int row = line - firstVisibleLine();
    return QRectF(0, paddingY + row * m_cell.height(), width(), m_cell.height());
}

QRect TerminalView::cellsBox(int first, int last, int firstColumn, int lastColumn) const
{
    // One cell more on each side, within the padding at the edges: a box reaching the view's edge
    // would meet what is laid over the page there (its rounded corners' hairline), and that makes
    // the toolkit repaint the whole window's stack down to the terminal.
    const qreal left = std::max<qreal>(0, paddingX + (firstColumn - 1) * m_cell.width());
    const qreal right = std::min<qreal>(width(), paddingX + (lastColumn + 2) * m_cell.width());
    const qreal top = lineRect(first).top();
    return QRectF(left, top, right - left, lineRect(last).bottom() - top).toAlignedRect();
}

QRectF TerminalView::cellRect(int line, int column) const
{
    const int row = line - firstVisibleLine();
    return QRectF(paddingX + column * m_cell.width(), paddingY + row * m_cell.height(), m_cell.width(),
                  m_cell.height());
}

std::pair<int, int> TerminalView::cellAt(QPointF point) const
{
    const int rows = m_emulator->rows();
    const int columns = m_emulator->columns();
    const int row = std::clamp(int(std::floor((point.y() - paddingY) / m_cell.height())), 0, rows - 1);
    const int column = std::clamp(int(std::floor((point.x() - paddingX) / m_cell.width())), 0, columns - 1);
    const int line = std::min(firstVisibleLine() + row, m_emulator->lineCount() - 1);
    return {std::max(line, 0), column};
}

int TerminalView::screenRowOf(int line) const
{
    return line - (m_emulator->lineCount() - m_emulator->rows());
}

bool TerminalView::cursorShown() const
{
    if (!m_cursorEnabled || !m_emulator->cursorVisible()
        || m_scrollOffset > m_emulator->rows() - 1 - m_emulator->cursorRow())
        return false;
    const bool focused = hasFocus() || m_cursorAlwaysFocused;
    return !(focused && cursorBlinksNow()) || m_blinkOn;
}

QRect TerminalView::cursorBox() const
{
    const int line = m_emulator->lineCount() - m_emulator->rows() + m_emulator->cursorRow();
    const int column = m_emulator->cursorColumn();
    const int span = m_emulator->line(line).cell(column).width == 2 ? 2 : 1;
    const QRectF cell = cellRect(line, column);
    return QRectF(cell.topLeft(), QSizeF(span * cell.width(), cell.height())).toAlignedRect();
}

// A program's own cursor over the person's setting while it asks for one.
TerminalCursorShape TerminalView::cursorShapeNow() const
{
    const auto asked = m_emulator->programCursor();
    if (!asked)
        return m_look.cursorShape();
    switch (asked->style) {
    case ProgramCursorStyle::underline:
        return TerminalCursorShape::underline;
    case ProgramCursorStyle::bar:
        return TerminalCursorShape::verticalBar;
    case ProgramCursorStyle::block:
        break;
    }
    return TerminalCursorShape::block;
}

bool TerminalView::cursorBlinksNow() const
{
    const auto asked = m_emulator->programCursor();
    return asked ? asked->blinks : m_look.cursorBlinks();
}

void TerminalView::restartBlink()
{
    m_blinkOn = true;
    if (cursorBlinksNow() && (hasFocus() || m_cursorAlwaysFocused))
        m_blink.start();
    else
        m_blink.stop();
}

void TerminalView::contentChanged()
{
    const TerminalDamage damage = m_emulator->takeDamage();
    if (damage.isEmpty())
        return;
    if (const auto asked = m_emulator->programCursor(); asked != m_programCursor) {
        m_programCursor = asked;
        restartBlink(); // the program's blinking, or the setting's again
    }
    // The first change after a key is taken as its echo: shown now, not at the next frame.
    const bool echo = std::exchange(m_echoDue, false);
    const int cursorBefore = m_cursorLine;
    const int cursorColumnBefore = m_cursorColumn;
    m_cursorLine = m_emulator->lineCount() - m_emulator->rows() + m_emulator->cursorRow();
    m_cursorColumn = m_emulator->cursorColumn();
    if (m_scrollOffset > 0 && damage.scrolledLines > 0) {
        // Keep the lines the person reads in place while output arrives below.
        m_scrollOffset =
            std::min(m_scrollOffset + damage.scrolledLines, std::max(0, m_emulator->lineCount() - m_emulator->rows()));
    }
    if (damage.everything || damage.scrolledLines > 0) {
        // The scrollback may have shrunk under the lines the person was reading (a clear).
        m_scrollOffset = std::min(m_scrollOffset, std::max(0, m_emulator->lineCount() - m_emulator->rows()));
        scheduleRepaint(QRegion(rect()), echo);
        return;
    }
    // Only the changed cells: a key's echo is a cell or two, and a smaller paint and image put
    // reach the screen sooner.
    QRegion region;
    if (damage.firstLine >= 0)
        region += cellsBox(damage.firstLine, damage.lastLine, damage.firstColumn, damage.lastColumn);
    // The cursor's old and new cells (a wide one spans two): the old block must go, the new one
    // appear.
    if (!m_preedit.isEmpty()) {
        // The text being composed is drawn from the cursor on and may be longer than a cell: it
        // moves with the cursor, so its old and new lines are repainted whole.
        if (cursorBefore >= 0)
            region += lineRect(cursorBefore).toAlignedRect();
        region += lineRect(m_cursorLine).toAlignedRect();
    } else {
        if (cursorBefore >= 0)
            region += cellsBox(cursorBefore, cursorBefore, cursorColumnBefore, cursorColumnBefore + 1);
        region += cellsBox(m_cursorLine, m_cursorLine, m_cursorColumn, m_cursorColumn + 1);
    }
    m_blinkOn = true;
    scheduleRepaint(region, echo);
}

void TerminalView::scheduleRepaint(const QRegion &region, bool now)
{
    m_pending += region;
    if (m_pending.isEmpty())
        return; // and so no frame is waiting either
    if (now) {
        // Painted here rather than through a posted update, which waits behind every other posted
        // event (another session's flood among them).
        const QRegion pending = std::exchange(m_pending, QRegion());
        m_frames.ranNow();
        if (isVisible() && putEcho(pending)) {
            // Qt's own paint of the same cells waits for the next frame: its flush right behind
            // the echo would hold up whatever shows the screen next (a compositor's repaint).
            m_pending += pending;
            m_frames.request();
        } else if (isVisible()) {
            repaint(pending);
            syncAfterPut(pending);
        } else {
            update(pending);
        }
        return;
    }
    // A flood of wide glyphs paints a screen in 15-25 ms: at one frame per `frameInterval` the UI
    // thread would paint half of the time and feed the emulator the other half.
    m_frames.setInterval(
        std::clamp<qint64>(m_paintCost * paintShareDivisor / 1'000'000, frameInterval, slowestFrameInterval));
    m_frames.request();
}

namespace {

// Whether `widget`, which shows, lies over any of `area` (its parent's coordinates); a mask keeps
// it to its shape (the page card's rounded corners).
bool liesOver(const QWidget &widget, const QRect &area)
{
    const QRect geometry = widget.geometry();
    if (!geometry.intersects(area))
        return false;
    const QRegion mask = widget.mask();
    return mask.isEmpty() || mask.translated(geometry.topLeft()).intersects(area);
}

} // namespace

// An echo's cells drawn by the view itself into a small image and put straight onto the window:
// Qt's paint pass (the walk from the window down, the painter on its backing store, its flush)
// costs an echo more than the cells themselves. Only where the window shows exactly what the view
// paints: nothing of the window over those cells, no effect on the way up, the view in the top
// window's own native window, an opaque background.
bool TerminalView::putEcho(const QRegion &region)
{
    if (!windowPixelsAvailable() || m_colors.background.alpha() != 255)
        return false;
    QWidget *top = window();
    const QWindow *handle = top->windowHandle();
    if (!handle || !handle->isExposed() || nativeParentWidget() != top)
        return false;
    const qreal ratio = handle->devicePixelRatio();
    const QRect box = region.boundingRect();
    if (ratio != std::round(ratio) || box.isEmpty() || !rect().contains(box) || !uncovered(box))
        return false;
    // The backing store's own format, so that Qt's paint of the same cells gives the same pixels.
    QBackingStore *store = top->backingStore();
    const QPaintDevice *device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return false;
    const QImage::Format format = static_cast<const QImage *>(device)->format();
    if (format != QImage::Format_RGB32 && format != QImage::Format_ARGB32_Premultiplied)
        return false;
    // One image for every echo, grown as needed, with a painter kept on it: beginning a paint
    // costs an echo about as much as its cells.
    const QSize size = box.size() * ratio;
    if (m_echoImage.format() != format || m_echoImage.width() < size.width() || m_echoImage.height() < size.height()
        || m_echoImage.devicePixelRatio() != ratio) {
        m_echoPainter.reset();
        m_echoImage = QImage(m_echoImage.size().expandedTo(size).expandedTo(QSize(256, 64)), format);
        m_echoImage.setDevicePixelRatio(ratio);
    }
    if (!tileEcho(box, int(ratio))) {
        if (!m_echoPainter)
            m_echoPainter = std::make_unique<QPainter>(&m_echoImage);
        QPainter &p = *m_echoPainter;
        p.resetTransform();
        p.setClipRect(QRect(QPoint(), box.size()));
        p.translate(-box.topLeft());
        paintContent(p, QRegion(box));
    }
    const QPoint at = mapTo(top, box.topLeft()) * ratio;
    if (!putWindowPixels(*handle, m_echoImage, QRect(QPoint(), size), at))
        return false;
    // The backing store holds the same pixels at once, so that an exposure before Qt's own paint
    // shows the echo too. Written in place, never detached: the server reads this very memory.
    // It may still be reading an older put from it, and then reads the newer pixels, the ones
    // just put.
    const auto *stored = static_cast<const QImage *>(device);
    if (QRect(QPoint(), stored->size()).contains(QRect(at, size))) {
        const size_t rowBytes = size_t(size.width()) * 4;
        for (int y = 0; y < size.height(); ++y)
            std::memcpy(const_cast<uchar *>(stored->constScanLine(at.y() + y)) + size_t(at.x()) * 4,
                        m_echoImage.constScanLine(y), rowBytes);
    }
    return true;
}

// A focused bar or underline cursor over `cell`, its cell's box: the paint and an echo's tiles
// fill the same.
QRectF TerminalView::thinCursor(const QRectF &cell) const
{
    if (cursorShapeNow() == TerminalCursorShape::underline)
        return QRectF(cell.left(), cell.bottom() - 2, cell.width(), 2);
    return QRectF(cell.left(), cell.top(), 2, cell.height());
}

// The common echo (plain cells, a block cursor) as `paintContent` would draw it, from tiles. Any
// cell it does not know how to copy (a wide or combined character, a decoration, a glyph past its
// cell, a selection or find mark, composed text) leaves the whole box to the painter.
bool TerminalView::tileEcho(const QRect &box, int ratio)
{
    if (!m_preedit.isEmpty() || m_scrollOffset > 0
        || (m_controller && (m_controller->selection() || !m_controller->highlights().empty())))
        return false;
    const int cw = int(m_cell.width());
    const int ch = int(m_cell.height());
    if (cw != m_cell.width() || ch != m_cell.height())
        return false;
    // Rows whole: a box from `cellsBox` starts and ends on a row's edge.
    if ((box.top() - paddingY) % ch != 0 || (box.bottom() + 1 - paddingY) % ch != 0 || box.top() < paddingY)
        return false;
    m_tiles->setLayout({QSize(cw, ch), ratio, m_echoImage.format(), QPointF(0, m_textTop + m_ascent)});

    const TerminalEmulator &emu = *m_emulator;
    const int columns = emu.columns();
    const int first = firstVisibleLine();
    const int lineCount = emu.lineCount();
    const int cursorLine = lineCount - emu.rows() + emu.cursorRow();
    const bool drawCursor = cursorShown();
    const bool focused = hasFocus() || m_cursorAlwaysFocused;
    const bool solidCursor = drawCursor && focused && cursorShapeNow() == TerminalCursorShape::block;
    if (drawCursor && m_colors.cursor.alpha() != 255)
        return false; // blended over the cell
    const quint32 ground = m_colors.background.rgba();
    // The cells wholly inside the box; one the box's edge cuts would need a clip. Left of the
    // first cell and right of the last is padding.
    const auto floorDiv = [](int a, int b) { return a >= 0 ? a / b : -((-a + b - 1) / b); };
    const int left = box.left() - paddingX;
    const int right = box.right() + 1 - paddingX;
    if ((left > 0 && left % cw != 0 && left / cw < columns) || (right > 0 && right % cw != 0 && right / cw < columns))
        return false;
    const int firstColumn = std::max(0, -floorDiv(-left, cw));
    const int endColumn = std::min(columns, floorDiv(right, cw));
    const QRect device(QPoint(), box.size() * ratio);
    const int firstRow = (box.top() - paddingY) / ch;
    const int endRow = (box.bottom() + 1 - paddingY) / ch;
    if (endRow > emu.rows())
        return false;
    const qsizetype stride = m_echoImage.bytesPerLine();
    uchar *bits = m_echoImage.bits();
    // What the tiles go onto: the background, as the paint's first fill.
    for (int y = 0; y < device.height(); ++y)
        std::fill_n(reinterpret_cast<quint32 *>(bits + y * stride), device.width(), ground);
    for (int row = firstRow; row < endRow; ++row) {
        const int index = first + row;
        if (index >= lineCount)
            break;
        const TerminalLine &line = emu.line(index);
        const int from = std::max(0, firstColumn - 2);
        const int to = std::min(columns, endColumn + 2);
        for (int c = from; c < to; ++c) {
            const TerminalCell cell = line.cell(c);
            const bool inside = c >= firstColumn && c < endColumn;
            if (cell.width != 1 || (cell.flags & CellCombining) || (inside && (cell.flags & decorationFlags)))
                return false; // a wide character's halves, marks, a line under or through
            const bool cursor = solidCursor && index == cursorLine && c == emu.cursorColumn();
            if (drawCursor && !focused && index == cursorLine && c == emu.cursorColumn() && inside)
                return false; // the outline of an unfocused cursor
            const bool inverse = cell.flags & CellInverse;
            const bool glyph = cell.codePoint != 0 && cell.codePoint != U' ';
            if (!glyph && !inside)
                continue;
            QRgb background = ground;
            if (cursor)
                background = m_colors.cursor.rgba();
            else if (inverse || !cell.background.isDefault())
                background = colorOf(inverse ? cell.foreground.raw() : cell.background.raw(), inverse).rgba();
            const QRgb foreground =
                cursor ? ground : colorOf(inverse ? cell.background.raw() : cell.foreground.raw(), !inverse).rgba();
            const QImage *tile = nullptr;
            if (glyph && isCellGraphic(cell.codePoint))
                return false; // drawn to fill its cell, by the paint
            if (glyph) {
                const auto style = TerminalGlyphs::Style(((cell.flags & CellBold) ? TerminalGlyphs::bold : 0)
                                                         | ((cell.flags & CellItalic) ? TerminalGlyphs::italic : 0));
                tile = m_tiles->tile(*m_glyphs, (quint64(style) << 32) | cell.codePoint,
                                     &m_glyphs->shape(cell.codePoint, style), foreground, background);
                if (!tile)
                    return false; // reaches past its cell
            } else if (background != ground) {
                tile = m_tiles->tile(*m_glyphs, 0, nullptr, foreground, background);
            }
            if (!inside || !tile)
                continue;
            const int x = (paddingX + c * cw - box.left()) * ratio;
            const int y = (paddingY + row * ch - box.top()) * ratio;
            const qsizetype bytes = qsizetype(cw) * ratio * 4;
            for (int ty = 0; ty < tile->height(); ++ty)
                std::memcpy(bits + (y + ty) * stride + x * 4, tile->constScanLine(ty), size_t(bytes));
        }
    }
    // A bar or an underline goes over the cell's glyph, as in the paint.
    const int cursorRow = cursorLine - first;
    const int cursorColumn = emu.cursorColumn();
    if (drawCursor && !solidCursor && cursorRow >= firstRow && cursorRow < endRow && cursorColumn >= firstColumn
        && cursorColumn < endColumn) {
        const QRect mark =
            thinCursor(QRectF(paddingX + cursorColumn * cw - box.left(), paddingY + cursorRow * ch - box.top(), cw, ch))
                .toRect();
        const quint32 color = m_colors.cursor.rgba();
        for (int ty = mark.top() * ratio; ty < (mark.bottom() + 1) * ratio; ++ty)
            std::fill_n(reinterpret_cast<quint32 *>(bits + ty * stride) + mark.left() * ratio, mark.width() * ratio,
                        color);
    }
    ++m_tiledEchoes;
    return true;
}

// Whether `box` (this view's coordinates) shows on screen as the view paints it: inside every
// ancestor and its mask, and under no child of the view nor any widget stacked above it or an ancestor.
bool TerminalView::uncovered(const QRect &box) const
{
    // A mask of the view or of an ancestor clips what shows of it.
    const auto clipped = [](const QWidget &widget, const QRect &area) {
        const QRegion mask = widget.mask();
        return !mask.isEmpty() && mask.intersected(area) != QRegion(area);
    };
    if (clipped(*this, box))
        return false;
    // Widgets among the children by their flag, not a cast: a window holds many actions and timers.
    for (const QObject *child : children()) {
        const auto *widget = child->isWidgetType() ? static_cast<const QWidget *>(child) : nullptr;
        if (widget && !widget->isWindow() && widget->isVisible() && liesOver(*widget, box))
            return false;
    }
    const QWidget *current = this;
    QRect area = box;
    while (!current->isWindow()) {
        if (current->graphicsEffect())
            return false;
        const QWidget *parent = current->parentWidget();
        area.translate(current->pos());
        if (!parent->rect().contains(area) || clipped(*parent, area))
            return false;
        bool above = false;
        for (const QObject *sibling : parent->children()) {
            if (sibling == current) {
                above = true;
                continue;
            }
            const auto *widget = sibling->isWidgetType() ? static_cast<const QWidget *>(sibling) : nullptr;
            if (above && widget && !widget->isWindow() && widget->isVisible() && liesOver(*widget, area))
                return false;
        }
        current = parent;
    }
    return current->graphicsEffect() == nullptr;
}

// Qt's X11 backing store shares its image with the server and, before it paints again over pixels
// it put since its last round trip, makes one (the server may still be reading them). The echo
// of the next key lands on the line of the last echo or cursor blink, so that round trip would sit
// in its path: it is taken here instead, once the event loop is free, while the person is between
// keys. Beginning and ending a paint with nothing drawn is what makes the backing store take it.
void TerminalView::syncAfterPut(const QRegion &painted)
{
    static const bool sharesImage = QGuiApplication::platformName() == QLatin1String("xcb");
    if (!sharesImage)
        return;
    const bool due = !m_echoPut.isEmpty();
    m_echoPut += painted.translated(mapTo(window(), QPoint()));
    if (due)
        return;
    QTimer::singleShot(0, this, [this] {
        const QRegion region = std::exchange(m_echoPut, QRegion());
        QBackingStore *store = window()->backingStore();
        if (!store || !isVisible() || !window()->windowHandle() || !window()->windowHandle()->isExposed())
            return;
        store->beginPaint(region);
        store->endPaint();
    });
}

QColor TerminalView::colorOf(quint32 raw, bool foreground) const
{
    const CellColor color = CellColor::fromRaw(raw);
    switch (color.kind()) {
    case CellColor::Kind::defaultColor:
        return foreground ? m_colors.foreground : m_colors.background;
    case CellColor::Kind::rgb: {
        const quint32 v = color.rgbValue();
        return QColor((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
    }
    case CellColor::Kind::indexed:
        break;
    }
    const int i = color.index();
    if (i < 16) {
        const QColor ansi[16] = {
            m_colors.black,       m_colors.red,           m_colors.green,       m_colors.yellow,
            m_colors.blue,        m_colors.magenta,       m_colors.cyan,        m_colors.white,
            m_colors.brightBlack, m_colors.brightRed,     m_colors.brightGreen, m_colors.brightYellow,
            m_colors.brightBlue,  m_colors.brightMagenta, m_colors.brightCyan,  m_colors.brightWhite};
        return ansi[i];
    }
    if (i < 232) {
        static constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
        const int n = i - 16;
        return QColor(levels[n / 36], levels[(n / 6) % 6], levels[n % 6]);
    }
    const int grey = 8 + 10 * (i - 232);
    return QColor(grey, grey, grey);
}

void TerminalView::paintEvent(QPaintEvent *e)
{
    const TerminalPaintClock clock(m_paintCost);
    ++m_paints;
    m_lastPaint = e->region();
    QPainter p(this);
    paintContent(p, e->region());
    Q_EMIT painted();
}

void TerminalView::paintContent(QPainter &p, const QRegion &region)
{
    p.fillRect(region.boundingRect(), m_colors.background);

    const TerminalEmulator &emu = *m_emulator;
    const int columns = emu.columns();
    const int rows = emu.rows();
    const int first = firstVisibleLine();
    const int lineCount = emu.lineCount();
    const qreal cw = m_cell.width();
    const qreal ch = m_cell.height();

    // The selection as buffer positions, start before end.
    std::optional<std::pair<std::pair<int, int>, std::pair<int, int>>> selection;
    if (m_controller && m_controller->selection()) {
        const auto [a, b] = *m_controller->selection();
        const int ra = TerminalController::rowOf(emu, a);
        const int rb = TerminalController::rowOf(emu, b);
        if (ra >= 0 || rb >= 0)
            selection = {{std::max(ra, 0), ra < 0 ? 0 : a.column}, {rb < 0 ? lineCount : rb, b.column}};
    }
    const int cursorLine = lineCount - rows + emu.cursorRow();
    const bool focused = hasFocus() || m_cursorAlwaysFocused;
    const bool drawCursor = cursorShown();
    const bool solidCursor = drawCursor && focused && cursorShapeNow() == TerminalCursorShape::block;

    for (int row = 0; row < rows; ++row) {
        const int index = first + row;
        if (index >= lineCount)
            break;
        const qreal y = paddingY + row * ch;
        const QRectF band(0, y, width(), ch);
        const QRect hit = region.intersected(band.toAlignedRect()).boundingRect();
        if (hit.isEmpty())
            continue;
        const TerminalLine &line = emu.line(index);
        // Only the cells under the paint, and two more on each side whose glyphs may reach into
        // it (a wide letter starts one cell before its second half): an echo paints a few cells,
        // not its whole line.
        const int from = std::max(0, int(std::floor((hit.left() - paddingX) / cw)) - 2);
        const int cells = std::min(columns, int(std::ceil((hit.right() + 1 - paddingX) / cw)) + 2);

        // Backgrounds, in runs of one colour.
        for (int c = from; c < cells;) {
            const TerminalCell cell = line.cell(c);
            const bool inverse = cell.flags & CellInverse;
            const quint32 raw = inverse ? cell.foreground.raw() : cell.background.raw();
            if (!inverse && cell.background.isDefault()) {
                ++c;
                continue;
            }
            int end = c + 1;
            while (end < cells) {
                const TerminalCell next = line.cell(end);
                const bool nextInverse = next.flags & CellInverse;
                if ((nextInverse ? next.foreground.raw() : next.background.raw()) != raw || nextInverse != inverse)
                    break;
                ++end;
            }
            p.fillRect(QRectF(paddingX + c * cw, y, (end - c) * cw, ch), colorOf(raw, inverse));
            c = end;
        }

        // Highlights (find marks), then the selection, under the text.
        if (m_controller) {
            for (const TerminalHighlight &h : m_controller->highlights()) {
                if (TerminalController::rowOf(emu, h.start) != index)
                    continue;
                p.fillRect(QRectF(paddingX + h.start.column * cw, y, (h.end.column - h.start.column) * cw, ch),
                           QColor::fromRgba(h.color));
            }
        }
        if (selection && index >= selection->first.first && index <= selection->second.first) {
            const int from = index == selection->first.first ? selection->first.second : 0;
            const int to = index == selection->second.first ? selection->second.second : columns;
            if (to > from)
                p.fillRect(QRectF(paddingX + from * cw, y, (to - from) * cw, ch), m_colors.selection);
        }
        if (solidCursor && index == cursorLine) {
            const int width = line.cell(emu.cursorColumn()).width == 2 ? 2 : 1;
            p.fillRect(QRectF(paddingX + emu.cursorColumn() * cw, y, width * cw, ch), m_colors.cursor);
        }

        // Text: every glyph stands on its cell's left edge, gathered into one glyph run per font
        // and colour of the row; then underlines and strokes in spans of one colour.
        const qreal baseline = y + m_textTop + m_ascent;
        size_t buckets = 0;
        size_t lastBucket = 0;
        quint32 lastKey = ~0u;
        QRgb lastColor = 0;
        m_decorations.clear();
        m_graphics.clear();
        p.setClipRect(band);
        for (int c = from; c < cells; ++c) {
            const TerminalCell cell = line.cell(c);
            if (cell.width == 0)
                continue;
            const bool inverse = cell.flags & CellInverse;
            const quint32 raw = inverse ? cell.background.raw() : cell.foreground.raw();
            QRgb color;
            if (solidCursor && index == cursorLine && c == emu.cursorColumn()) {
                color = m_colors.background.rgba();
            } else {
                // Packed colours use the low 26 bits; the top one tells the inverse side apart.
                const quint32 key = raw | (inverse ? 1u << 31 : 0);
                if (key != lastKey) {
                    lastKey = key;
                    lastColor = colorOf(raw, !inverse).rgba();
                }
                color = lastColor;
            }
            const int span = cell.width == 2 ? 2 : 1;
            if (const quint16 lines = cell.flags & decorationFlags) {
                Decoration *last = m_decorations.empty() ? nullptr : &m_decorations.back();
                if (last && last->end == c && last->flags == lines && last->color == color)
                    last->end = c + span;
                else
                    m_decorations.push_back({c, c + span, color, lines});
            }
            if (cell.codePoint == 0 || cell.codePoint == U' ')
                continue;
            if (isCellGraphic(cell.codePoint) && !(cell.flags & CellCombining)) {
                m_graphics.push_back({c, span, cell.codePoint, color});
                continue;
            }
            const auto style = TerminalGlyphs::Style(((cell.flags & CellBold) ? TerminalGlyphs::bold : 0)
                                                     | ((cell.flags & CellItalic) ? TerminalGlyphs::italic : 0));
            const TerminalGlyphs::Shape *shape;
            if (cell.flags & CellCombining) {
                const std::u32string marks = line.combining(c);
                QString cluster = QString::fromUcs4(&cell.codePoint, 1);
                cluster += QString::fromUcs4(marks.data(), qsizetype(marks.size()));
                shape = &m_glyphs->cluster(cluster, style);
            } else {
                shape = &m_glyphs->shape(cell.codePoint, style);
            }
            const QPointF origin(paddingX + c * cw, baseline);
            for (const TerminalGlyphs::Glyph &g : shape->glyphs) {
                if (lastBucket >= buckets || m_buckets[lastBucket].font != g.font
                    || m_buckets[lastBucket].color != color) {
                    lastBucket = 0;
                    while (lastBucket < buckets
                           && (m_buckets[lastBucket].font != g.font || m_buckets[lastBucket].color != color))
                        ++lastBucket;
                    if (lastBucket == buckets) {
                        if (buckets == m_buckets.size())
                            m_buckets.emplace_back();
                        Bucket &fresh = m_buckets[buckets++];
                        fresh.font = g.font;
                        fresh.color = color;
                        fresh.glyphs.clear();
                        fresh.positions.clear();
                    }
                }
                m_buckets[lastBucket].glyphs.push_back(g.index);
                m_buckets[lastBucket].positions.push_back(origin + g.offset);
            }
        }
        for (size_t i = 0; i < buckets; ++i) {
            const Bucket &b = m_buckets[i];
            QGlyphRun run;
            run.setRawFont(m_glyphs->font(b.font));
            run.setRawData(b.glyphs.data(), b.positions.data(), int(b.glyphs.size()));
            p.setPen(QColor::fromRgba(b.color));
            p.drawGlyphRun(QPointF(), run);
        }
        for (const Graphic &g : m_graphics) {
            drawCellGraphic(p, QRect(paddingX + g.column * int(cw), int(y), g.span * int(cw), int(ch)), g.codePoint,
                            QColor::fromRgba(g.color));
        }
        p.setClipping(false);
        for (const Decoration &d : m_decorations) {
            const QRectF span(paddingX + d.start * cw, y, (d.end - d.start) * cw, ch);
            const QColor color = QColor::fromRgba(d.color);
            if (d.flags & CellCurlyUnderline) {
                // An editor's mark under a misspelling or an error: a wave, two pixels either way.
                QPainterPath wave(QPointF(span.left(), y + ch - 2.5));
                for (qreal x = span.left(); x < span.right(); x += 4) {
                    wave.quadTo(QPointF(x + 1, y + ch - 4.5), QPointF(std::min(x + 2, span.right()), y + ch - 2.5));
                    if (x + 2 < span.right())
                        wave.quadTo(QPointF(x + 3, y + ch - 0.5), QPointF(std::min(x + 4, span.right()), y + ch - 2.5));
                }
                p.save();
                p.setClipRect(span);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(color, 1));
                p.setBrush(Qt::NoBrush);
                p.drawPath(wave);
                p.restore();
            } else if (d.flags & CellDoubleUnderline) {
                p.fillRect(QRectF(span.left(), y + ch - 2, span.width(), 1), color);
                p.fillRect(QRectF(span.left(), y + ch - 4, span.width(), 1), color);
            } else if (d.flags & CellUnderline) {
                p.fillRect(QRectF(span.left(), y + ch - 2, span.width(), 1), color);
            }
            if (d.flags & CellStrike)
                p.fillRect(QRectF(span.left(), y + ch / 2, span.width(), 1), color);
        }

        if (drawCursor && !solidCursor && index == cursorLine) {
            const int width = line.cell(emu.cursorColumn()).width == 2 ? 2 : 1;
            const QRectF box(paddingX + emu.cursorColumn() * cw, y, width * cw, ch);
            if (!focused) {
                p.setPen(QPen(m_colors.cursor, 1));
                p.setBrush(Qt::NoBrush);
                p.drawRect(box.adjusted(0.5, 0.5, -0.5, -0.5));
            } else {
                p.fillRect(thinCursor(box), m_colors.cursor);
            }
        }
    }
    if (!m_preedit.isEmpty() && region.intersects(lineRect(cursorLine).toAlignedRect()))
        paintPreedit(p);
    if (m_scrollOffset > 0)
        paintScrollMark(p);
}

QRectF TerminalView::scrollMarkRect() const
{
    const int lines = m_emulator->lineCount();
    const int rows = m_emulator->rows();
    if (m_scrollOffset <= 0 || lines <= rows)
        return {};
    const QRectF track(width() - scrollMarkInset - scrollMarkWidth, paddingY, scrollMarkWidth,
                       std::max(0, height() - 2 * paddingY));
    const qreal length = std::min(track.height(), std::max(scrollMarkMinLength, track.height() * rows / lines));
    const qreal top = track.top() + (track.height() - length) * firstVisibleLine() / (lines - rows);
    return QRectF(track.left(), top, track.width(), length);
}

void TerminalView::paintScrollMark(QPainter &p)
{
    // The app's scroll bar thumb: a rounded bar in the faint colour over a clear track.
    const QRectF mark = scrollMarkRect();
    if (mark.isEmpty())
        return;
    QColor fill = (m_look.brightness() == Brightness::dark ? Sem::dark() : Sem::light()).faint;
    fill.setAlphaF(0.85f);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    p.drawRoundedRect(mark, mark.width() / 2, mark.width() / 2);
    p.restore();
}

void TerminalView::paintPreedit(QPainter &p)
{
    const int cursorLine = m_emulator->lineCount() - m_emulator->rows() + m_emulator->cursorRow();
    const QRectF cursor = cellRect(cursorLine, m_emulator->cursorColumn());
    const qreal cw = m_cell.width();
    const qreal baseline = cursor.top() + m_textTop + m_ascent;
    const QColor foreground = m_colors.foreground;
    // The composed text goes on the cursor's cells over a plain background, wide syllables on two
    // cells, underlined to show it is not yet typed.
    qreal x = cursor.left();
    p.setClipRect(QRectF(0, cursor.top(), width(), cursor.height()));
    p.setPen(foreground);
    for (const char32_t cp : m_preedit.toUcs4()) {
        const TerminalGlyphs::Shape &shape = m_glyphs->shape(cp, TerminalGlyphs::regular);
        const qreal span = (shape.advance > 1.5 * cw ? 2 : 1) * cw;
        p.fillRect(QRectF(x, cursor.top(), span, cursor.height()), m_colors.background);
        m_glyphs->draw(p, shape, QPointF(x, baseline));
        x += span;
    }
    p.fillRect(QRectF(cursor.left(), cursor.bottom() - 2, x - cursor.left(), 1), foreground);
    p.setClipping(false);
}

bool TerminalView::event(QEvent *e)
{
    // A printable key without Ctrl, Alt or the Super key is no shortcut of the app's: taken here as
    // the program's input, it skips the toolkit's shortcut lookup on its way to the echo.
    if (e->type() == QEvent::ShortcutOverride && m_inputEnabled) {
        const auto *key = static_cast<const QKeyEvent *>(e);
        const QString text = key->text();
        if (!(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) && !text.isEmpty()
            && text.front().isPrint()) {
            e->accept();
            return true;
        }
    }
    return QWidget::event(e);
}

void TerminalView::keyPressEvent(QKeyEvent *e)
{
    if (!m_inputEnabled) {
        e->ignore();
        return;
    }
    // Copying and scrolling send nothing, so they work whoever holds the pane's input.
    if (isCopyKey(e)) {
        copySelection();
        e->accept();
        return;
    }
    if (scrollByKey(e)) {
        e->accept();
        return;
    }
    if (keyHandler && keyHandler(e)) {
        e->accept();
        return;
    }
    // Super+A, or Ctrl+Shift+A as Linux terminals select all.
    if (e->key() == Qt::Key_A
        && (exactlySuper(e)
            || (e->modifiers() & ~Qt::KeypadModifier) == (Qt::ControlModifier | Qt::ShiftModifier))) {
        selectAll();
        e->accept();
        return;
    }
    if (m_emulator->keyPress(e->key(), e->modifiers(), e->text())) {
        m_blinkOn = true;
        e->accept();
        return;
    }
    e->ignore();
}

bool TerminalView::takeEarlyKey(QKeyEvent &e)
{
    // Only where the toolkit would deliver it here, and not into text being composed.
    if (!m_inputEnabled || !m_preedit.isEmpty() || !isVisible() || !isEnabled() || !hasFocus()
        || !window()->isActiveWindow())
        return false;
    // Through the application, so that its filters see the key as they would the toolkit's.
    QCoreApplication::sendEvent(this, &e);
    return e.isAccepted();
}

bool TerminalView::scrollByKey(const QKeyEvent *e)
{
    // In the alternate screen there is no scrollback: the program gets these keys.
    const Qt::KeyboardModifiers mods = e->modifiers() & ~Qt::KeypadModifier;
    if (m_emulator->isAltScreen())
        return false;
    // A line at a time with Ctrl+Shift and the arrows, as in other terminals.
    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && (e->key() == Qt::Key_Up || e->key() == Qt::Key_Down)) {
        setScrollOffset(m_scrollOffset + (e->key() == Qt::Key_Up ? 1 : -1));
        return true;
    }
    if (mods != Qt::ShiftModifier)
        return false;
    switch (e->key()) {
    case Qt::Key_PageUp:
        setScrollOffset(m_scrollOffset + m_emulator->rows());
        return true;
    case Qt::Key_PageDown:
        setScrollOffset(m_scrollOffset - m_emulator->rows());
        return true;
    case Qt::Key_Home:
        setScrollOffset(INT_MAX);
        return true;
    case Qt::Key_End:
        setScrollOffset(0);
        return true;
    default:
        return false;
    }
}

bool TerminalView::focusNextPrevChild(bool next)
{
    // Tab is terminal input.
    return m_inputEnabled ? false : QWidget::focusNextPrevChild(next);
}

void TerminalView::inputMethodEvent(QInputMethodEvent *e)
{
    const QString text = e->commitString();
    e->accept();
    const QString preedit = m_inputEnabled ? e->preeditString() : QString();
    if (preedit != m_preedit) {
        // Drawn over the cursor's line, possibly longer than the text it covered before.
        m_preedit = preedit;
        update(lineRect(m_emulator->lineCount() - m_emulator->rows() + m_emulator->cursorRow()).toAlignedRect());
    }
    if (!m_inputEnabled || text.isEmpty())
        return;
    if (textHandler && textHandler(text))
        return;
    m_emulator->textInput(text);
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    switch (query) {
    case Qt::ImEnabled:
        return m_inputEnabled;
    case Qt::ImCursorRectangle:
        return cellRect(m_emulator->lineCount() - m_emulator->rows() + m_emulator->cursorRow(),
                        m_emulator->cursorColumn())
            .toAlignedRect();
    case Qt::ImFont:
        return m_font;
    case Qt::ImHints:
        return int(inputMethodHints());
    default:
        return QWidget::inputMethodQuery(query);
    }
}

bool TerminalView::programWantsMouse(Qt::KeyboardModifiers modifiers) const
{
    // Shift keeps selecting for the person, as terminals do.
    return m_emulator->mouseMode() > 0 && !(modifiers & Qt::ShiftModifier) && m_scrollOffset == 0;
}

bool TerminalView::pointerGoesToProgram(Qt::KeyboardModifiers modifiers) const
{
    // Super is the app's own: never reported.
    return programWantsMouse(modifiers) && !(modifiers & Qt::MetaModifier);
}

void TerminalView::mousePressEvent(QMouseEvent *e)
{
    if (!m_inputEnabled) {
        e->ignore();
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const auto [line, column] = cellAt(e->position());
    if (pointerGoesToProgram(e->modifiers())) {
        const int button = terminalButton(e->button());
        if (button > 0) {
            const int mods = terminalModifiers(e->modifiers());
            m_emulator->mouseMove(screenRowOf(line), column, mods);
            m_emulator->mouseButton(button, true, mods);
            m_mouseButtonDown = button;
        }
        return;
    }
    if (e->button() == Qt::MiddleButton) {
        Q_EMIT selectionPasteRequested();
        return;
    }
    if (e->button() != Qt::LeftButton)
        return;
    if ((e->modifiers() & Qt::ShiftModifier) && extendSelection(line, column))
        return;
    // Qt tells double clicks, not triple ones: a press soon after a double click and near it.
    const auto doubleClick = std::exchange(m_doubleClick, std::nullopt);
    if (doubleClick) {
        const QPointF moved = e->position() - doubleClick->second;
        const QStyleHints *hints = QGuiApplication::styleHints();
        if (e->timestamp() - doubleClick->first <= quint64(hints->mouseDoubleClickInterval())
            && moved.manhattanLength() <= hints->mouseDoubleClickDistance()) {
            selectBy(SelectUnit::line, line, column);
            return;
        }
    }
    m_selectUnit = SelectUnit::cell;
    m_selectFrom = {line, column};
    m_selecting = false;
}

CellSpan TerminalView::unitAt(int line, int column) const
{
    return m_selectUnit == SelectUnit::line ? logicalLineAt(*m_emulator, line) : wordAt(*m_emulator, line, column);
}

void TerminalView::selectBy(SelectUnit unit, int line, int column)
{
    m_selectUnit = unit;
    m_selectFrom = {line, column};
    m_selecting = true; // the release offers it as PRIMARY, moved or not
    m_selectAnchor = unitAt(line, column);
    if (m_controller)
        m_controller->setSelection(*m_emulator, m_selectAnchor.startRow, m_selectAnchor.startColumn,
                                   m_selectAnchor.endRow, m_selectAnchor.endColumn);
}

void TerminalView::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_inputEnabled)
        return;
    const auto [line, column] = cellAt(e->position());
    if (m_mouseButtonDown > 0 || (programWantsMouse(e->modifiers()) && m_emulator->mouseMode() >= 3)) {
        m_emulator->mouseMove(screenRowOf(line), column, terminalModifiers(e->modifiers()));
        return;
    }
    if (!m_selectFrom || !(e->buttons() & Qt::LeftButton))
        return;
    const auto [fromLine, fromColumn] = *m_selectFrom;
    if (!m_selecting && line == fromLine && column == fromColumn)
        return;
    m_selecting = true;
    m_dragAt = e->position();
    // Past the top or the bottom the view scrolls on while the button is held, as in an editor.
    const bool outside = m_dragAt.y() < 0 || m_dragAt.y() >= height();
    if (outside && !m_dragScroll.isActive())
        m_dragScroll.start();
    else if (!outside)
        m_dragScroll.stop();
    dragSelectionTo(line, column);
}

void TerminalView::dragScrollStep()
{
    if (!m_selecting || !m_selectFrom) {
        m_dragScroll.stop();
        return;
    }
    const qreal beyond = m_dragAt.y() < 0 ? -m_dragAt.y() : m_dragAt.y() - height() + 1;
    if (beyond <= 0) {
        m_dragScroll.stop();
        return;
    }
    const int lines = std::min(dragScrollMostLines, 1 + int(beyond / m_cell.height()));
    setScrollOffset(m_scrollOffset + (m_dragAt.y() < 0 ? lines : -lines));
    const auto [line, column] = cellAt(m_dragAt);
    dragSelectionTo(line, column);
}

// Shift+click: the selection grows (or shrinks) to the clicked cell from its far end, and a drag
// from there goes on moving that end.
bool TerminalView::extendSelection(int line, int column)
{
    const auto selected = m_controller ? m_controller->selection() : std::nullopt;
    if (!selected)
        return false;
    const auto &[start, end] = *selected;
    const int startRow = TerminalController::rowOf(*m_emulator, start);
    const int endRow = TerminalController::rowOf(*m_emulator, end);
    if (startRow < 0 || endRow < 0)
        return false; // its lines are gone from the scrollback
    if (std::pair(line, column) >= std::pair(startRow, start.column))
        m_selectFrom = {startRow, start.column};
    else if (end.column > 0)
        m_selectFrom = {endRow, end.column - 1}; // the end is the cell after the last one
    else
        m_selectFrom = {std::max(0, endRow - 1), m_emulator->columns() - 1};
    m_selectUnit = SelectUnit::cell;
    m_selecting = true;
    m_doubleClick.reset();
    dragSelectionTo(line, column);
    return true;
}

void TerminalView::dragSelectionTo(int line, int column)
{
    if (!m_controller || !m_selectFrom)
        return;
    const auto [fromLine, fromColumn] = *m_selectFrom;
    if (m_selectUnit != SelectUnit::cell) {
        // From the picked word or line to the one under the pointer, whole.
        const CellSpan here = unitAt(line, column);
        const CellSpan &a = m_selectAnchor;
        const auto start = std::min(std::pair(a.startRow, a.startColumn), std::pair(here.startRow, here.startColumn));
        const auto end = std::max(std::pair(a.endRow, a.endColumn), std::pair(here.endRow, here.endColumn));
        m_controller->setSelection(*m_emulator, start.first, start.second, end.first, end.second);
        return;
    }
    if (std::pair(line, column) >= std::pair(fromLine, fromColumn))
        m_controller->setSelection(*m_emulator, fromLine, fromColumn, line, column + 1);
    else
        m_controller->setSelection(*m_emulator, line, column, fromLine, fromColumn + 1);
}

void TerminalView::mouseReleaseEvent(QMouseEvent *e)
{
    if (!m_inputEnabled)
        return;
    if (m_mouseButtonDown > 0) {
        const auto [line, column] = cellAt(e->position());
        m_emulator->mouseMove(screenRowOf(line), column, terminalModifiers(e->modifiers()));
        m_emulator->mouseButton(m_mouseButtonDown, false, terminalModifiers(e->modifiers()));
        m_mouseButtonDown = 0;
        return;
    }
    m_dragScroll.stop();
    if (e->button() == Qt::LeftButton && m_selectFrom && !m_selecting && m_controller)
        m_controller->clearSelection();
    else if (e->button() == Qt::LeftButton && m_selecting)
        offerSelection();
    m_selectFrom.reset();
    m_selecting = false;
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent *e)
{
    // What the program takes, and other buttons, get their second press as it is.
    if (!m_inputEnabled || e->button() != Qt::LeftButton || pointerGoesToProgram(e->modifiers())) {
        mousePressEvent(e);
        return;
    }
    setFocus(Qt::MouseFocusReason);
    const auto [line, column] = cellAt(e->position());
    selectBy(SelectUnit::word, line, column);
    m_doubleClick = std::pair(e->timestamp(), e->position());
}

void TerminalView::wheelEvent(QWheelEvent *e)
{
    if (!m_inputEnabled) {
        e->ignore();
        return;
    }
    m_wheelRest += e->angleDelta().y();
    const int notches = int(m_wheelRest / 120);
    if (notches == 0)
        return;
    m_wheelRest -= notches * 120;
    // A program that reads the pointer gets the wheel (fzf and other pickers below the prompt
    // too); in the normal screen Shift keeps it for the scrollback, as it keeps clicks for the
    // person's selection.
    const bool altScreen = m_emulator->isAltScreen();
    if ((altScreen && m_emulator->mouseMode() > 0) || pointerGoesToProgram(e->modifiers())) {
        const auto [line, column] = cellAt(e->position());
        const int mods = terminalModifiers(e->modifiers());
        m_emulator->mouseMove(screenRowOf(line), column, mods);
        // Presses only: a wheel has no release to report, and one would read as a button's.
        for (int i = 0; i < std::abs(notches); ++i)
            m_emulator->mouseButton(notches > 0 ? 4 : 5, true, mods);
        return;
    }
    // Ctrl and the wheel size the font, as editors and browsers do, never the program's input.
    if ((e->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier && onZoom) {
        onZoom(notches);
        return;
    }
    if (altScreen) {
        // A full-screen program that reads no pointer (less, man, git's pager) has no scrollback
        // here: the wheel moves it by its arrow keys, as other terminals do. Typed input, so it
        // takes the keys' road, where an agent holding the pane's input stops it.
        if (e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
            return;
        QKeyEvent arrow(QEvent::KeyPress, notches > 0 ? Qt::Key_Up : Qt::Key_Down, Qt::NoModifier);
        if (keyHandler && keyHandler(&arrow))
            return;
        for (int i = 0; i < std::abs(notches) * wheelLines; ++i)
            m_emulator->keyInput(notches > 0 ? TerminalKey::up : TerminalKey::down);
        return;
    }
    setScrollOffset(m_scrollOffset + notches * wheelLines);
}

void TerminalView::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    if (!m_emulatorAlive)
        return;
    reportFocus(true, e->reason());
    restartBlink();
    update();
}

void TerminalView::focusOutEvent(QFocusEvent *e)
{
    QWidget::focusOutEvent(e);
    m_dragScroll.stop(); // the button's release may go elsewhere now
    if (!m_emulatorAlive)
        return;
    reportFocus(false, e->reason());
    restartBlink();
    update();
}

void TerminalView::reportFocus(bool focused, Qt::FocusReason reason)
{
    // A menu over the pane holds the keyboard only while it shows: the program hears of the
    // keyboard going elsewhere (another pane, a dialog, another window), not of that.
    if (!m_inputEnabled || reason == Qt::PopupFocusReason || focused == m_focusReported)
        return;
    m_focusReported = focused;
    m_emulator->focusChanged(focused);
}

void TerminalView::copySelection() const
{
    if (!m_controller || !m_controller->selection())
        return;
    const QString text = m_controller->selectedText(*m_emulator);
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void TerminalView::offerSelection() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (!clipboard->supportsSelection() || !m_controller || !m_controller->selection())
        return;
    const QString text = m_controller->selectedText(*m_emulator);
    if (!text.isEmpty())
        clipboard->setText(text, QClipboard::Selection);
}

void TerminalView::selectAll()
{
    if (!m_controller || m_emulator->lineCount() == 0)
        return;
    m_controller->setSelection(*m_emulator, 0, 0, m_emulator->lineCount() - 1, m_emulator->columns());
}

} // namespace vt
