#include "domain/terminal/terminal_text.h"
#include "features/terminal/terminal_view.h"
#include "platform/terminal/terminal_emulator.h"

#include <QAccessibleWidget>

#include <algorithm>
#include <utility>
#include <vector>

namespace vt {

namespace {

// The lines the view shows as text, one a line without trailing blanks and the empty lines below
// the last written one left out, with the cell each UTF-16 unit stands for (a line break stands for
// the cell after its line's text).
struct ShownText {
    QString text;
    std::vector<std::pair<int, int>> cells; // buffer line and column, per unit
};

ShownText viewText(const TerminalView &view)
{
    const TerminalEmulator &t = view.emulator();
    ShownText out;
    const int first = view.firstVisibleLine();
    const int end = std::min(t.lineCount(), first + t.rows());
    qsizetype written = 0; // the text up to the end of the last line that has any
    size_t writtenCells = 0;
    for (int line = first; line < end; ++line) {
        const LineText row = lineText(t.line(line));
        const QString trimmed = withoutTrailingSpace(row.text);
        for (qsizetype i = 0; i < trimmed.size(); ++i)
            out.cells.emplace_back(line, row.columns[size_t(i)]);
        out.text += trimmed;
        if (!trimmed.isEmpty()) {
            written = out.text.size();
            writtenCells = out.cells.size();
        }
        if (line + 1 < end) {
            out.text += u'\n';
            out.cells.emplace_back(line, row.columns[size_t(trimmed.size())]);
        }
    }
    out.text.truncate(written);
    out.cells.resize(writtenCells);
    return out;
}

class TerminalAccessible final : public QAccessibleWidget, public QAccessibleTextInterface
{
public:
    explicit TerminalAccessible(TerminalView *view)
        : QAccessibleWidget(view, QAccessible::Terminal)
    {
    }

    void *interface_cast(QAccessible::InterfaceType type) override
    {
        if (type == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        return QAccessibleWidget::interface_cast(type);
    }

    // Read only: the selection belongs to the view's own pointer handling.
    void selection(int, int *startOffset, int *endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    void setCursorPosition(int) override {}
    void scrollToSubstring(int, int) override {}

    int cursorPosition() const override
    {
        // The first unit at or after the cursor's cell; the end when that lies below the text.
        const TerminalEmulator &t = view()->emulator();
        const std::pair<int, int> cursor(t.lineCount() - t.rows() + t.cursorRow(), t.cursorColumn());
        const ShownText shown = viewText(*view());
        const auto at = std::lower_bound(shown.cells.begin(), shown.cells.end(), cursor);
        return int(at - shown.cells.begin());
    }

    QString text(int startOffset, int endOffset) const override
    {
        const QString all = screen();
        startOffset = std::clamp(startOffset, 0, int(all.size()));
        endOffset = endOffset < 0 ? int(all.size()) : std::clamp(endOffset, startOffset, int(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }

    int characterCount() const override { return int(screen().size()); }

    // In screen coordinates, as assistive technology asks: the character's cells (two for a wide one).
    QRect characterRect(int offset) const override
    {
        const ShownText shown = viewText(*view());
        if (offset < 0 || offset >= int(shown.cells.size()))
            return {};
        const auto [line, column] = shown.cells[size_t(offset)];
        const bool wide = view()->emulator().line(line).cell(column).width == 2;
        QRectF box = view()->cellRect(line, column);
        if (wide)
            box.setWidth(2 * box.width());
        const QRect local = box.toAlignedRect();
        return QRect(view()->mapToGlobal(local.topLeft()), local.size());
    }

    int offsetAtPoint(const QPoint &point) const override
    {
        const QPoint local = view()->mapFromGlobal(point);
        if (!view()->rect().contains(local))
            return -1;
        const ShownText shown = viewText(*view());
        const TerminalView &v = *view();
        auto [line, column] = v.cellAt(local);
        // The right half of a wide character is that character.
        if (column > 0 && v.emulator().line(line).cell(column).width == 0
            && v.emulator().line(line).cell(column - 1).width == 2)
            --column;
        const auto at = std::lower_bound(shown.cells.begin(), shown.cells.end(), std::pair(line, column));
        if (at == shown.cells.end() || *at != std::pair(line, column) || shown.text.at(at - shown.cells.begin()) == u'\n')
            return -1;
        return int(at - shown.cells.begin());
    }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    TerminalView *view() const { return static_cast<TerminalView *>(widget()); }
    QString screen() const { return viewText(*view()).text; }
};

QAccessibleInterface *terminalAccessibleFactory(const QString &, QObject *object)
{
    if (auto *view = qobject_cast<TerminalView *>(object))
        return new TerminalAccessible(view);
    return nullptr;
}

} // namespace

void installTerminalAccessible()
{
    static const bool installed = [] {
        QAccessible::installFactory(terminalAccessibleFactory);
        return true;
    }();
    (void)installed;
}

} // namespace vt
