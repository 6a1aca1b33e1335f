// Program output of any kind, in chunks of any size and in marked frames, with resizes, scrollback
// changes, local clears, input, searches, word and line picks and reads of the buffer in between, as
// a session and its view drive the emulator; notices and progress reports go to hooks as a
// session's do.
#include "domain/terminal/terminal_text.h"
#include "platform/terminal/terminal_emulator.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <utility>

// A broken promise of the emulator is a finding like a crash.
#define require(condition)                                                                                             \
    do {                                                                                                               \
        if (!(condition)) {                                                                                            \
            std::fprintf(stderr, "broken: %s\n", #condition);                                                          \
            std::abort();                                                                                              \
        }                                                                                                              \
    } while (false)

namespace {

// Reads what a view reads and checks that the buffer is whole.
void readAll(vt::TerminalEmulator &term)
{
    require(term.columns() >= 2 && term.rows() >= 2);
    require(term.lineCount() == term.scrollbackCount() + term.rows());
    require(term.cursorRow() >= 0 && term.cursorRow() < term.rows());
    require(term.cursorColumn() >= 0 && term.cursorColumn() < term.columns());
    const int first = term.lineCount() - term.rows();
    for (int i = 0; i < term.lineCount(); ++i) {
        const vt::TerminalLine &line = term.line(i);
        if (i >= first)
            require(line.cellCount() == term.columns());
        const vt::LineText text = vt::lineText(line);
        require(text.columns.size() == size_t(text.text.size()) + 1);
        // A cell's link always names a URI: an id is never freed while a cell carries it.
        for (int c = 0; c < line.cellCount(); ++c) {
            if (line.cell(c).link == 0)
                continue;
            require(!term.linkTarget(line.cell(c).link).isEmpty());
            const std::optional<vt::TerminalLink> link = vt::markedLinkAt(term, i, c);
            require(link && link->startColumn <= c && c < link->endColumn && link->endColumn <= line.cellCount());
        }
    }
    const vt::TerminalDamage damage = term.takeDamage();
    require(damage.firstLine <= damage.lastLine);
    require(damage.lastLine < term.lineCount());
    (void)term.title();
    (void)term.bracketedPasteMode();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    // Sizes from 0 up: the emulator takes at least 2 by 2.
    const int columns = in.ConsumeIntegralInRange(0, 100);
    const int rows = in.ConsumeIntegralInRange(0, 40);
    vt::TerminalEmulator term(in.ConsumeIntegralInRange(0, 300), columns, rows);
    QByteArray replies;
    term.onOutput = [&replies](const QByteArray &bytes) { replies += bytes; };
    term.onNotice = [](const vt::ProgramNotice &notice) {
        require(notice.title.size() <= vt::maxNoticeTitle + 1 && notice.body.size() <= vt::maxNoticeBody + 1);
    };
    // What the hook is told is what the emulator then holds, within its range.
    term.onProgress = [&term](const vt::ProgramProgress &progress) {
        require(progress.percent >= 0 && progress.percent <= 100);
        require(progress.isShown() || progress.percent == 0);
        require(progress == term.progress());
    };
    while (in.remaining_bytes() > 0) {
        switch (in.ConsumeIntegralInRange(0, 16)) {
        case 0:
            term.resize(in.ConsumeIntegralInRange(-1, 100), in.ConsumeIntegralInRange(-1, 40));
            break;
        case 1:
            term.setMaxLines(in.ConsumeIntegralInRange(0, 300));
            break;
        case 2:
            readAll(term);
            break;
        case 3:
            term.keyPress(in.ConsumeIntegral<int>(), Qt::KeyboardModifiers(in.ConsumeIntegral<int>()),
                          QString::fromUtf8(in.ConsumeBytesAsString(4)));
            break;
        case 4:
            term.paste(QString::fromUtf8(in.ConsumeRandomLengthString(64)));
            break;
        case 5:
            term.mouseMove(in.ConsumeIntegralInRange(0, term.rows() - 1),
                           in.ConsumeIntegralInRange(0, term.columns() - 1), in.ConsumeIntegralInRange(0, 7));
            term.mouseButton(in.ConsumeIntegralInRange(1, 7), in.ConsumeBool(), in.ConsumeIntegralInRange(0, 7));
            break;
        case 6:
            term.clearKeepingCursorLine();
            require(term.scrollbackCount() == 0);
            if (in.ConsumeBool())
                term.clearProgress(); // a shell's end, a stale progress
            break;
        case 7: {
            // What the find bar does on every keystroke: every hit lies on a line, inside it.
            const QString query = QString::fromUtf8(in.ConsumeRandomLengthString(8));
            for (const vt::SearchHit &hit : vt::searchTerminal(term, query, in.ConsumeBool())) {
                require(hit.row >= 0 && hit.row < term.lineCount());
                require(hit.startColumn >= 0 && hit.startColumn <= hit.endColumn);
                require(hit.endColumn <= term.line(hit.row).cellCount());
            }
            break;
        }
        case 8: {
            // A double or a triple click anywhere: the word or line holds the cell and lies in the buffer.
            const int row = in.ConsumeIntegralInRange(0, term.lineCount() - 1);
            const int cells = term.line(row).cellCount();
            if (cells < 1)
                break;
            const int column = std::min(in.ConsumeIntegralInRange(0, term.columns() - 1), cells - 1);
            for (const vt::CellSpan &span : {vt::wordAt(term, row, column), vt::logicalLineAt(term, row)}) {
                require(span.startRow >= 0 && span.endRow < term.lineCount());
                require(span.startColumn >= 0 && span.endColumn <= term.line(span.endRow).cellCount());
                require(std::pair(span.startRow, span.startColumn) <= std::pair(row, column));
                require(std::pair(row, column) < std::pair(span.endRow, span.endColumn));
            }
            break;
        }
        case 9: {
            // Many links at once, so that the table of URIs fills and frees ids.
            const int count = in.ConsumeIntegralInRange(0, 3000);
            const qint64 first = in.ConsumeIntegralInRange(0, 1 << 20);
            const QByteArray text = QByteArray::fromStdString(in.ConsumeBytesAsString(2));
            QByteArray out;
            for (int i = 0; i < count; ++i)
                out += "\x1b]8;;https://f.example/" + QByteArray::number(first + i) + "\x07" + text;
            term.write(QByteArrayView(out));
            break;
        }
        case 10: {
            // A frame a program marks, ended or left open: what is held goes on with a resize, a
            // clear, a later end or when too much is held.
            const std::string chunk = in.ConsumeRandomLengthString(512);
            QByteArray out = "\x1b[?2026h" + QByteArray::fromStdString(chunk);
            if (in.ConsumeBool())
                out += "\x1b[?2026l";
            term.write(QByteArrayView(out));
            break;
        }
        default: {
            const std::string chunk = in.ConsumeRandomLengthString(512);
            term.write(QByteArrayView(chunk.data(), qsizetype(chunk.size())));
            break;
        }
        }
    }
    readAll(term);
    return 0;
}
