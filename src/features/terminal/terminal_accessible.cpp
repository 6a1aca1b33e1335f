#include "features/terminal/terminal_accessible.h"

#include "domain/terminal/terminal_text.h"
#include "features/terminal/terminal_view.h"
#include "platform/terminal/terminal_emulator.h"

#include <QAccessibleWidget>

#include <algorithm>

namespace vt {

namespace {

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
        const TerminalEmulator &t = view()->emulator();
        const QStringList lines = screen().split(u'\n');
        const int row = t.cursorRow();
        int offset = 0;
        for (int i = 0; i < row && i < lines.size(); ++i)
            offset += int(lines[i].size()) + 1;
        const int column = row < lines.size() ? std::min(t.cursorColumn(), int(lines[row].size())) : 0;
        return std::min(offset + column, characterCount());
    }

    QString text(int startOffset, int endOffset) const override
    {
        const QString all = screen();
        startOffset = std::clamp(startOffset, 0, int(all.size()));
        endOffset = endOffset < 0 ? int(all.size()) : std::clamp(endOffset, startOffset, int(all.size()));
        return all.mid(startOffset, endOffset - startOffset);
    }

    int characterCount() const override { return int(screen().size()); }
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint &) const override { return -1; }
    QString attributes(int offset, int *startOffset, int *endOffset) const override
    {
        *startOffset = *endOffset = offset;
        return {};
    }

private:
    TerminalView *view() const { return static_cast<TerminalView *>(widget()); }
    QString screen() const
    {
        const TerminalEmulator &t = view()->emulator();
        return screenText(t, t.rows());
    }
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
