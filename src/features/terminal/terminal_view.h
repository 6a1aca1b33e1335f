#pragma once

#include "domain/terminal/program_cursor.h"
#include "domain/terminal/terminal_controller.h"
#include "domain/terminal/terminal_text.h"
#include "ui/kit/frame_pacer.h"
#include "ui/theme/terminal_look.h"

#include <QFont>
#include <QImage>
#include <QPointer>
#include <QRegion>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QKeyEvent;
class QPainter;

namespace vt {

class TerminalController;
class TerminalEmulator;
class TerminalCellTiles;
class TerminalGlyphs;

// The painter of one emulator's cells: its buffer (scrollback and screen) in the look's font and
// colours, with wide characters over two cells, the selection and highlights of its controller,
// and the cursor in the look's shape. It sizes the emulator's screen to itself, scrolls the
// scrollback with the wheel and, in the normal screen, with Shift+PgUp/PgDn (a page) and
// Shift+Home/End (top, bottom), showing a slim mark of the place at its right edge while scrolled
// back; whatever the person types goes back to the bottom. It selects with the pointer (or reports
// the pointer to a program that asked for it): a drag selects cells, a double click a word and a
// triple click a logical line, and a drag after either extends by words or lines. It types keys and
// input-method text into the emulator. As Linux terminals do, a finished pointer selection becomes
// the PRIMARY selection, a middle click asks for it to be pasted, and Ctrl+Shift+C copies beside
// Super+C.
//
// Glyphs are placed on their cells from a per-look cache, one glyph run per font and colour of a
// row, never one text draw per cell. It repaints only the cells that the emulator reports damaged,
// at most once per `frameInterval` (longer for a costly paint) while output keeps coming, and at
// once after a quiet spell or a key (the change after a key is its echo, painted there and then
// rather than through a posted update), so that no echo waits for a frame or for other posted
// work. A hidden view paints nothing; shown, it paints the screen as it is then. The cursor blinks
// at the platform's flash rate while the view has the focus.
//
// Owned by the view that shows a session (or the settings preview); borrows the emulator and the
// controller, which must outlive it. UI thread.
class TerminalView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int paddingX = 16;
    static constexpr int paddingY = 12;
    static constexpr int frameInterval = 33;  // ms
    // While output keeps coming, painting takes at most this share of the time between frames:
    // a screen that costs more to paint (wide glyphs) is shown a little less often, up to
    // `slowestFrameInterval`, so that the feed keeps the rest.
    static constexpr int paintShareDivisor = 4;
    static constexpr int slowestFrameInterval = 4 * frameInterval; // ms
    static constexpr int blinkInterval = 530; // ms, when the platform names no flash time
    // The scroll mark: as wide as the app's scroll bar thumbs, inside the right margin.
    static constexpr qreal scrollMarkWidth = 4;
    static constexpr qreal scrollMarkInset = 4;
    static constexpr qreal scrollMarkMinLength = 28;

    TerminalView(TerminalEmulator &emulator, TerminalController *controller, const TerminalLook &look,
                 QWidget *parent = nullptr);
    ~TerminalView() override;

    TerminalEmulator &emulator() const { return *m_emulator; }
    TerminalController *controller() const { return m_controller; }
    // Another emulator (a reconnect's new session); the scroll position starts at the bottom.
    void setEmulator(TerminalEmulator &emulator, TerminalController *controller);
    void setLook(const TerminalLook &look);
    const TerminalLook &look() const { return m_look; }

    // Off: keys, input-method text, pointer selection and wheel are ignored (the preview).
    void setInputEnabled(bool enabled);
    bool inputEnabled() const { return m_inputEnabled; }
    // Draws the cursor as focused whether or not the view holds the focus.
    void setCursorAlwaysFocused(bool on);
    // Off: no cursor at all (a session that has ended).
    void setCursorEnabled(bool on);
    // Sizes the terminal to this view now rather than once pending layouts ran, when the view is
    // shown: for an owner that lays the view out and writes into the terminal right after.
    void fitNow();

    // Consulted for every key press before the emulator; true consumes the event.
    std::function<bool(QKeyEvent *)> keyHandler;
    // Consulted for text committed by an input method; true consumes it.
    std::function<bool(const QString &)> textHandler;
    // Ctrl and the wheel: the font a step larger per notch up, smaller per notch down.
    std::function<void(int steps)> onZoom;

    QSizeF cellSize() const { return m_cell; }
    // Lines scrolled back from the bottom (0: following the output).
    int scrollOffset() const { return m_scrollOffset; }
    void setScrollOffset(int lines);
    // The buffer line drawn in the first row.
    int firstVisibleLine() const;
    // Where the scroll mark is drawn; empty while the view follows the output.
    QRectF scrollMarkRect() const;
    // Whether a pointer press with these modifiers goes to the program (it asked for the pointer,
    // the view is at the bottom, and neither Shift nor Super is held).
    bool pointerGoesToProgram(Qt::KeyboardModifiers modifiers) const;
    // The buffer line and column under a point of this view, each clamped to the grid.
    std::pair<int, int> cellAt(QPointF point) const;
    // A cell's box in this view; `line` is a buffer line.
    QRectF cellRect(int line, int column) const;
    // The cursor as drawn now: true while it is in view and in its visible blink phase.
    bool cursorShown() const;

    // Counts paints and keeps the last one's region, for the throttle's owner and tests.
    int paintCount() const { return m_paints; }
    QRegion lastPaintRegion() const { return m_lastPaint; }
    // Echoes put from cell tiles, without a painter (see `tileEcho`).
    int tiledEchoCount() const { return m_tiledEchoes; }
    // Text an input method is composing, drawn at the cursor and not yet sent.
    QString preedit() const { return m_preedit; }

Q_SIGNALS:
    void painted();
    // A middle click where the program does not take the pointer: paste the PRIMARY selection.
    void selectionPasteRequested();

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void inputMethodEvent(QInputMethodEvent *e) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void wheelEvent(QWheelEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    bool focusNextPrevChild(bool next) override;
    void changeEvent(QEvent *e) override;

private:
    // A printable key read from the display server ahead of the toolkit's delivery; false where
    // the toolkit's own way is needed (see x11_early_keys.h).
    bool takeEarlyKey(QKeyEvent &e);
    void connectEmulator();
    // The theme's colours to the emulator, for the programs that ask.
    void tellColors();
    void measure();
    void scheduleFit();
    void fitEmulator();
    void contentChanged();
    // Now, or within the frame interval; `now` for an echo.
    void scheduleRepaint(const QRegion &region, bool now = false);
    void syncAfterPut(const QRegion &painted);
    // Draws an echo's region straight onto the window; false where the window would not show it
    // as painted (then Qt's paint pass does).
    bool putEcho(const QRegion &region);
    // Puts `box` into `m_echoImage` from cell tiles; false where a cell needs the painter.
    bool tileEcho(const QRect &box, int ratio);
    QRectF thinCursor(const QRectF &cell) const;
    bool uncovered(const QRect &box) const;
    void paintContent(QPainter &p, const QRegion &region);
    void restartBlink();
    QRect cursorBox() const;
    void paintPreedit(QPainter &p);
    QColor colorOf(quint32 raw, bool foreground) const;
    QRectF lineRect(int line) const;
    // Lines `first`..`last`, columns `firstColumn`..`lastColumn` and one more cell each side (a
    // glyph may reach into its neighbour; the cursor may stand past the changed cells); at the
    // edge columns no further than the padding.
    QRect cellsBox(int first, int last, int firstColumn, int lastColumn) const;
    bool programWantsMouse(Qt::KeyboardModifiers modifiers) const;
    int screenRowOf(int line) const;
    bool scrollByKey(const QKeyEvent *e);
    void reportFocus(bool focused, Qt::FocusReason reason);
    TerminalCursorShape cursorShapeNow() const;
    bool cursorBlinksNow() const;
    bool extendSelection(int line, int column);
    void dragSelectionTo(int line, int column);
    void dragScrollStep();
    void paintScrollMark(QPainter &p);
    enum class SelectUnit { cell, word, line };
    void selectBy(SelectUnit unit, int line, int column);
    CellSpan unitAt(int line, int column) const;
    void copySelection() const;
    void offerSelection() const;
    void selectAll();

    TerminalEmulator *m_emulator;
    // Focus may move while the widgets around the view are torn down after the emulator: what
    // focus changes ask of the emulator is asked only while it lives.
    QPointer<TerminalEmulator> m_emulatorAlive;
    QPointer<TerminalController> m_controller;
    TerminalLook m_look;
    TerminalColors m_colors;
    QFont m_font;
    std::unique_ptr<TerminalGlyphs> m_glyphs;
    std::unique_ptr<TerminalCellTiles> m_tiles; // an echo's cells, for `tileEcho`
    // Reused by every row: the glyphs of one font and colour, and the underlined or struck spans.
    struct Bucket {
        quint16 font = 0;
        QRgb color = 0;
        std::vector<quint32> glyphs;
        std::vector<QPointF> positions;
    };
    std::vector<Bucket> m_buckets;
    struct Decoration {
        int start;
        int end;
        QRgb color;
        quint16 flags;
    };
    std::vector<Decoration> m_decorations;
    // Cells of a row drawn to fill their box (lines, blocks), after its glyphs.
    struct Graphic {
        int column;
        int span;
        char32_t codePoint;
        QRgb color;
    };
    std::vector<Graphic> m_graphics;
    QSizeF m_cell{8, 16};
    qreal m_ascent = 12;
    qreal m_textTop = 0;
    std::vector<QMetaObject::Connection> m_connections;

    bool m_inputEnabled = true;
    bool m_cursorAlwaysFocused = false;
    bool m_focusReported = false; // what the program was last told of the keyboard
    std::optional<ProgramCursor> m_programCursor; // as of the last change seen
    bool m_cursorEnabled = true;
    bool m_blinkOn = true;
    QTimer m_blink;
    // Sizes the emulator once pending layouts have run (a zero timer fires after posted events).
    QTimer m_fit;
    QTimer m_dragScroll;
    QPointF m_dragAt; // where the pointer is while a selection is dragged

    int m_scrollOffset = 0;
    int m_cursorLine = -1; // buffer line of the cursor as last drawn, to clear it when it moves
    int m_cursorColumn = 0;
    qreal m_wheelRest = 0;

    // Pointer selection: the cell pressed, and for a double or triple click the word or line it
    // picked, which a drag extends by its unit.
    std::optional<std::pair<int, int>> m_selectFrom;
    bool m_selecting = false;
    SelectUnit m_selectUnit = SelectUnit::cell;
    CellSpan m_selectAnchor;
    // The last double click (event time and place): a press soon after and near it is a triple click.
    std::optional<std::pair<quint64, QPointF>> m_doubleClick;
    int m_mouseButtonDown = 0;

    // The repaint throttle; the person's keys pass it.
    bool m_echoDue = false;
    QRegion m_pending;
    FramePacer m_frames;
    qint64 m_paintCost = 0; // ns, the last paint's
    QRegion m_echoPut; // painted now (an echo, a blink); its sync with the display server is due
    QImage m_echoImage; // an echo's cells, for `putEcho`
    std::unique_ptr<QPainter> m_echoPainter; // on `m_echoImage`, so ends before it goes
    int m_paints = 0;
    int m_tiledEchoes = 0;
    QRegion m_lastPaint;
    QString m_preedit;
};

// Assistive technology reads a terminal view as a terminal with the text it shows (the lines as a
// program wrote them, one a line: the screen, or the earlier lines while the view is scrolled
// back), and where each character stands on screen. Installed once, before the first view is shown;
// written beside the view (terminal_accessible.cpp), which it reads.
void installTerminalAccessible();

} // namespace vt
