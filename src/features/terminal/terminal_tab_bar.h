#pragma once

#include "app/terminal/input_owner.h"
#include "domain/terminal/program_progress.h"
#include "features/shell/shell_context.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAbstractButton;
class QLineEdit;
class QScrollArea;

namespace vt {

class GradeTopLine;
class KestrowIconButton;
class PaneStatusDot;
class ShellState;
class TerminalTab;
class TerminalWorkspace;
class WorkBoard;

// The terminal tabs in the workspace's order, each summarising its active pane, followed by "+"
// (this machine's terminal). Tabs are selected by a click, reordered by dragging the whole tab,
// renamed by a double-click on the active tab and closed by their close button. When the tabs do
// not fit, every tab but the active one is squeezed to one width. Whenever the active tab's place,
// the strip's room or the number of tabs changes (selection, resize, tabs added or closed, a
// rename, a squeeze) the strip scrolls it back into view after the frame; scrolling by hand stays
// until then. Tab views
// are kept per `TerminalTab` object, so a reorder keeps a rename under way with its tab. Follows
// the workspace and the work board; UI thread.
class TerminalTabStrip : public QWidget
{
    Q_OBJECT
public:
    static constexpr int listHeight = 30;
    static constexpr int gap = 4;
    static constexpr int plusSize = 28;
    static constexpr int widest = 124;
    static constexpr int narrowest = 78;

    class Tab;

    // The width of every squeezed tab for `count` tabs in `available` pixels; none when they are
    // not squeezed.
    static std::optional<int> squeezedWidth(double available, int count);

    TerminalTabStrip(TerminalWorkspace &workspace, const ShellContext &context, QWidget *parent = nullptr);
    ~TerminalTabStrip() override;

    // In the workspace's order.
    std::vector<Tab *> tabViews() const;
    Tab *tabView(const TerminalTab *tab) const;
    QScrollArea *list() const { return m_list; }
    // The width the squeeze is computed for: the strip less the "+" button.
    int available() const;
    std::optional<int> squeezed() const { return m_squeezed; }
    KestrowIconButton *newTabButton() const { return m_plus; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

Q_SIGNALS:
    // A rename ended in its field (Enter or Escape): the keyboard is the active pane's again.
    void renameEnded();

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    struct Drag;
    // What the last reveal was asked for: the active tab, its place in the row, the list's width
    // and the number of tabs.
    struct Placement {
        QString tabId;
        QRect place;
        int room = 0;
        std::size_t tabs = 0;
        friend bool operator==(const Placement &, const Placement &) = default;
    };
    void sync();
    // Widths, then places: the tabs in the row (a dragged tab where the pointer holds it), the
    // list and "+"; asks for a reveal when the active tab's placement changed.
    void relayout();
    void revealLater();
    void reveal();
    void clicked(Tab *tab);
    void dragStarted(Tab *tab, int grabX);
    void dragMoved(Tab *tab, int globalX);
    void dropped(Tab *tab);
    int contentWidth() const;

    TerminalWorkspace &m_workspace;
    const ShellContext &m_context;
    WorkBoard *m_board = nullptr;
    AiDirectory m_ais;
    QScrollArea *m_list = nullptr;
    QWidget *m_row = nullptr;
    KestrowIconButton *m_plus = nullptr;
    std::map<const TerminalTab *, std::pair<std::weak_ptr<TerminalTab>, QPointer<Tab>>> m_views;
    std::vector<QPointer<Tab>> m_order;
    std::optional<int> m_squeezed;
    Placement m_placed;
    bool m_revealDue = false;
    std::unique_ptr<Drag> m_drag;
};

// One tab: status dot, the AI mark and minutes left when an agent opened its pane, the name (or
// the rename field), the news dot, the input owner and the close button, under the pane's grade
// line; the active tab on the surface colour with the accent underline. A progress a program in
// its panes reports runs along its bottom edge, in the underline's place. Made by the strip; UI
// thread.
class TerminalTabStrip::Tab : public QWidget
{
    Q_OBJECT
public:
    static constexpr int nameLimit = 40;
    static constexpr qreal endedOpacity = 0.55;

    // The progress bar; named here for the accessibility factory.
    class Progress;

    Tab(TerminalTabStrip &strip, std::shared_ptr<TerminalTab> tab);
    ~Tab() override;

    void sync(bool active, std::optional<int> fixedWidth);
    const std::shared_ptr<TerminalTab> &tab() const { return m_tab; }
    bool isActive() const { return m_active; }
    std::optional<int> fixedWidth() const { return m_fixedWidth; }
    // The custom name, else the pane's title.
    QString shownName() const;
    qreal opacity() const { return m_opacity; }

    bool isRenaming() const { return m_renaming; }
    QLineEdit *nameField() const;
    void startRename();
    void finishRename(bool commit);

    // Null on a squeezed tab.
    QAbstractButton *closeButton() const;
    // Of the "새 소식" dot; none when it is not shown.
    std::optional<QColor> newsColor() const;
    // The "◆" of a pane an agent opened; null when there is none.
    QWidget *aiMark() const;
    // The minutes left of the agent's approved work there; none when not shown (also on a
    // squeezed tab).
    std::optional<qint64> minutesLeft() const;
    // The owner as shown: the chip's text, or empty when only the mark shows.
    QString ownerText() const;
    bool ownerMarkOnly() const;
    bool isDragged() const { return m_dragged; }
    bool hasUnderline() const;
    GradeTopLine *gradeLine() const { return m_grade; }
    // The progress bar as shown: what it shows and in which colour, whether its busy segment is
    // moving; none and false while it is hidden.
    QWidget *progressBar() const;
    std::optional<ProgramProgress> shownProgress() const;
    std::optional<QColor> progressColor() const;
    bool progressMoves() const;
    // What the pointer resting on the tab shows, plain: a squeezed tab's name, then what its pane
    // runs and where (tabs of one name apart); read when asked, so a program's new title shows.
    QString toolTipText() const;

    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    friend class TerminalTabStrip;
    class AiMark;
    class Name;
    class NameField;
    class Minutes;
    class NewsDot;
    class Owner;
    class CloseButton;
    class Underline;
    class Veil;
    void setDragged(bool dragged);
    void fitField();
    // Follows the tab's progress (`TerminalTab::progress`).
    void syncProgress();

    TerminalTabStrip &m_strip;
    std::shared_ptr<TerminalTab> m_tab;
    bool m_active = false;
    std::optional<int> m_fixedWidth;
    bool m_renaming = false;
    bool m_activeAtPress = false;
    bool m_dragged = false;
    std::optional<QPoint> m_pressAt;
    std::optional<ulong> m_lastPress;
    std::optional<qint64> m_minutes;
    GradeTopLine *m_grade = nullptr;
    QWidget *m_body = nullptr;
    PaneStatusDot *m_dot = nullptr;
    AiMark *m_aiMark = nullptr;
    Minutes *m_minutesView = nullptr;
    Name *m_name = nullptr;
    NameField *m_field = nullptr;
    NewsDot *m_news = nullptr;
    Owner *m_owner = nullptr;
    CloseButton *m_close = nullptr;
    bool m_middlePressed = false;
    Underline *m_underline = nullptr;
    Progress *m_progress = nullptr;
    Veil *m_veil = nullptr;
    qreal m_opacity = 1;
};

// The row above the terminal page's content: the tab strip, and the AI panel's toggle on the
// right, selected while the panel is open. 46 high with a hairline at the bottom. UI thread.
class TerminalTabBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int barHeight = 46;

    TerminalTabBar(TerminalWorkspace &workspace, const ShellContext &context, QWidget *parent = nullptr);

    TerminalTabStrip *strip() const { return m_strip; }
    // Null without the shell's state.
    KestrowIconButton *aiPanelButton() const { return m_aiPanel; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    TerminalTabStrip *m_strip;
    KestrowIconButton *m_aiPanel = nullptr;
    QPointer<ShellState> m_state;
};

} // namespace vt
