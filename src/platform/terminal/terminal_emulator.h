#pragma once

#include "domain/terminal/program_cursor.h"
#include "domain/terminal/program_notice.h"
#include "domain/terminal/program_progress.h"
#include "domain/terminal/scrollback.h"
#include "domain/terminal/terminal_cell.h"
#include "domain/terminal/terminal_input.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

namespace vt {

// What changed since the view last asked, merged into one rectangle of buffer cells.
struct TerminalDamage {
    int firstLine = -1; // buffer line indexes of the active buffer, inclusive; -1 when none
    int lastLine = -1;
    int firstColumn = -1; // with `firstLine`: the columns changed on those lines, inclusive
    int lastColumn = -1;
    int scrolledLines = 0; // lines that went into the scrollback
    bool cursorMoved = false;
    bool everything = false; // size or active buffer changed
    bool isEmpty() const { return firstLine < 0 && scrolledLines == 0 && !cursorMoved && !everything; }
};

// Where a program asks to put text (OSC 52): the clipboard, or the PRIMARY selection.
enum class ClipboardTarget { clipboard, primary };

// The terminal emulator of one session: libvterm parses the output and keeps the screen (and the
// alternate screen); this class keeps the scrollback, with a maximum number of kept lines that can
// change, and reads libvterm's cells into the app's cell model. Owned by its session; UI thread.
//
// The buffer (`lineCount`, `line`) is the active one: the scrollback followed by the screen, or the
// alternate screen alone while a full-screen program shows it.
class TerminalEmulator : public QObject, public TerminalBuffer
{
    Q_OBJECT
public:
    // The longest text a program may put on the clipboard, decoded; a longer one is dropped whole.
    static constexpr qsizetype maxClipboardBytes = 1 << 20;

    // `maxLines` counts every kept line of the normal buffer, the screen's rows included (until
    // `setScrollbackLines`).
    explicit TerminalEmulator(int maxLines, int columns = 80, int rows = 24, QObject *parent = nullptr);
    ~TerminalEmulator() override;

    // Output of the program. Each chunk goes to the parser whole; a UTF-8 sequence may be split
    // between chunks, malformed bytes become U+FFFD.
    void write(QByteArrayView bytes);
    void write(const QString &text);
    // A program's frame (synchronized output, mode 2026) reaches the screen whole: what follows its
    // beginning is held until its end, at most 200 ms or 4 MiB, or until a resize or a clear.
    //
    // `write` in parts: pieces of output parsed one after another, then the screen settled once
    // (damage taken, replies sent, `contentChanged`), as one `write` of them all would. A feed in
    // many small pieces would otherwise copy the damaged rows out after every piece.
    void writeUnsettled(QByteArrayView bytes);
    void settle();

    // The screen is at least 2 columns by 2 rows; a smaller size asked for gives that.
    int columns() const { return m_columns; }
    int rows() const { return m_rows; }
    // From the view; calls `onResize` with the size taken when it changes.
    void resize(int columns, int rows);
    int maxLines() const { return m_maxLines; }
    void setMaxLines(int maxLines);
    // Keeps `lines` lines above the screen whatever its height, as a terminal's scrollback setting
    // means it (a screenful of output beyond them stays too); `maxLines` then answers `lines`.
    // `setMaxLines` counts the screen's rows in again.
    void setScrollbackLines(int lines);

    int lineCount() const override;
    const TerminalLine &line(int index) const override;
    qint64 trimmedLines() const override { return m_trimmed; }
    const Scrollback *scrollback() const override { return m_altScreen ? nullptr : &m_scrollback; }
    // The colours a program that asks is told (OSC 10, 11 and 12: the text, the background and the
    // cursor), as the view's theme shows them, so that it picks colours that read on them (a light
    // theme among them); and whether they are light or dark ("CSI ? 996 n", and a report to a
    // program that set mode 2031 when that changes). Until they are set nothing answers, as in a
    // terminal that does not know.
    // Each 0xRRGGBB.
    void setReportedColors(quint32 foreground, quint32 background, quint32 cursor);

    // The URIs of the links programs mark (OSC 8: "ESC ] 8 ; params ; URI ST", the text, then the
    // same with no URI), as the cells' ids name them; the escape sequences leave the text as it is.
    QString linkTarget(int link) const override;
    int scrollbackCount() const;

    int cursorRow() const; // screen row
    int cursorColumn() const;
    bool cursorVisible() const { return m_cursorVisible; }
    bool isAltScreen() const { return m_altScreen; }
    // The cursor the program asked for; none while it keeps the terminal's own, which a blinking
    // block also means here: a reset and "CSI 0 SP q" give that, and the library does not tell
    // them apart.
    std::optional<ProgramCursor> programCursor() const;
    bool bracketedPasteMode() const;
    // The program asked for the keyboard protocol's disambiguation (`keyPress` encodes for it).
    bool keysDisambiguated() const;
    // 0 none, 1 clicks, 2 drags, 3 all moves (what the program asked to be told).
    int mouseMode() const { return m_mouseMode; }
    QString title() const { return m_title; }
    // What the program last reported of its progress (OSC 9;4); none after a reset (RIS).
    const ProgramProgress &progress() const { return m_progress; }
    // Ends a progress no program will end any more (its shell is gone, its reports stopped),
    // told through `onProgress` when one was shown.
    void clearProgress();

    // Input from the person, encoded for the program and handed to `onOutput`.
    void textInput(const QString &text);
    void keyInput(TerminalKey key, int modifiers = KeyNoModifier);
    void charInput(char32_t c, int modifiers = KeyNoModifier);
    // A key press as the view gets it (Qt::Key, Qt::KeyboardModifiers, the typed text). Returns
    // false for what is not terminal input: combinations with the Super key (the app's shortcuts)
    // and keys that type nothing.
    bool keyPress(int qtKey, Qt::KeyboardModifiers modifiers, const QString &text);
    // Pasted text: wrapped in the bracketed-paste markers when the program asked for them, else
    // typed as it is. The text goes to `onOutput` as one encoded buffer of its own (markers apart),
    // never joined to other input, so a paste of any size is handed on without another copy.
    void paste(const QString &text);
    void mouseMove(int row, int column, int modifiers = KeyNoModifier);
    void mouseButton(int button, bool pressed, int modifiers = KeyNoModifier);
    // The terminal gained or lost the keyboard: reported to a program that asked (mode 1004, as
    // editors and multiplexers do to reload files or dim a pane). Not the person's typing.
    void focusChanged(bool focused);

    // What changed since the last call.
    TerminalDamage takeDamage();

    // The cursor's line becomes the first line of the buffer: the lines above it and the whole
    // scrollback go, blank lines fill the screen, the cursor moves to the top row at its column.
    // Local only: the program is told nothing. Nothing while the alternate screen shows.
    void clearKeepingCursorLine();

    // Hooks set by the session; empty until then (typed input is dropped while there is none).
    std::function<void(const QByteArray &)> onOutput;
    std::function<void(int columns, int rows)> onResize;
    std::function<void()> onBell;
    // A program asked for a desktop notification (OSC 9, OSC 777 "notify"); whether one shows is
    // the receiver's call.
    std::function<void(const ProgramNotice &)> onNotice;
    // Every progress report (repeats too: each says the program is still at it), and the end of
    // a progress by a reset or `clearProgress`.
    std::function<void(const ProgramProgress &)> onProgress;

Q_SIGNALS:
    // At most once per write or input call, when cells, the cursor or the buffer changed.
    void contentChanged();
    void titleChanged();
    // The person's input (keys, text, a paste) went to the program; the views return to the bottom.
    void typed();
    // A program asked to put `text` (never empty) on the clipboard or the PRIMARY selection, as
    // base64 within OSC 52; once for each target it named. Whether it goes there is the
    // receiver's call. A program's request to read a selection is never answered.
    void clipboardWriteRequested(vt::ClipboardTarget target, const QString &text);

private:
    struct Impl;
    friend struct Impl;
    std::unique_ptr<Impl> d;

    int scrollbackLimit() const;
    void trimScrollback();
    void limitLines(int maxLines, bool screenApart);
    void forgetHistory();
    void flushOutput();
    // Output to the parser, past the frame hold.
    void parse(QByteArrayView bytes);
    // Parses what a frame being drawn held back (its damage taken) and stops waiting for its end.
    void releaseFrame();
    void flushTyped();
    void finishChange();

    int m_columns;
    int m_rows;
    int m_maxLines;
    bool m_screenApart = false;
    qint64 m_trimmed = 0;
    Scrollback m_scrollback;
    // Scrollback lines as read so far, by their number since the buffer began (index plus
    // trimmed lines); dropped whenever the scrollback changes.
    mutable std::unordered_map<qint64, TerminalLine> m_history;
    mutable std::vector<TerminalLine> m_screen; // read from libvterm when a row is dirty
    mutable std::vector<char> m_dirty;
    bool m_altScreen = false;
    bool m_cursorVisible = true;
    int m_mouseMode = 0;
    ProgramCursorStyle m_cursorStyle = ProgramCursorStyle::block;
    bool m_cursorBlinks = true;
    QString m_title;
    ProgramProgress m_progress;
    TerminalDamage m_damage;
    int m_damageFirstRow = -1;
    int m_damageLastRow = -1;
    int m_damageFirstColumn = -1;
    int m_damageLastColumn = -1;
    bool m_changed = false;
    QByteArray m_output;
    bool m_capturing = false;
    QByteArray m_captured;
};

} // namespace vt
