#pragma once
// The views of a tab's pane tree: a split of two nodes with a draggable divider, and a pane with
// its header, the place for a banner over the terminal, and the terminal or its closed state.

#include "app/terminal/pane_tree.h"
#include "features/terminal/session_view.h"
#include "ui/theme/terminal_look.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;

namespace vt {

class EmptyState;
class GradeTopLine;
class PaneStatusDot;
class TerminalWorkspace;

// Who holds a pane's input as its header says it, and whether that is an agent.
struct PaneOwnerLabel {
    QString text;
    bool ai = false;
};

// What every pane view of a page shares. Lives as long as the page.
struct PaneViewContext {
    TerminalWorkspace &workspace;
    SessionViewServices services;
    TerminalLook look;
    // The shortcuts of one pane's terminal.
    std::function<std::vector<TerminalBinding>(SessionView &)> bindings;
    // None: the person ("나").
    std::function<std::optional<PaneOwnerLabel>(const PaneLeaf &)> ownerLabel;
};

// Two nodes side by side (right) or stacked (down): `first` over [0, p), a 1-pixel divider in the
// border colour at p = round((E − 1) × ratio), `second` over [p + 1, E). An 8-pixel handle over the
// divider drags the ratio (clamped by the workspace); the layout is saved once, on release.
class SplitView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int handleThickness = 8;

    SplitView(TerminalWorkspace &workspace, std::shared_ptr<PaneSplit> split, QWidget *parent = nullptr);

    const std::shared_ptr<PaneSplit> &split() const { return m_split; }
    // Takes the two node views over (re-parenting only what moved) and lays them out.
    void setChildren(QWidget *first, QWidget *second);
    void relayout();
    // Along the axis, for the current size.
    int extent() const;
    int dividerPosition() const;
    QWidget *handle() const { return m_handle; }

    static int dividerPosition(int extent, double ratio);

protected:
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    class Handle;
    void dragBy(qreal delta);
    void dragEnded();

    TerminalWorkspace &m_workspace;
    std::shared_ptr<PaneSplit> m_split;
    QPointer<QWidget> m_first;
    QPointer<QWidget> m_second;
    QWidget *m_handle;
};

// The strip over a pane of a split tab: status dot, "{pane title} · " and who holds the input.
class PaneHeader : public QWidget
{
    Q_OBJECT
public:
    static constexpr int stripHeight = 28;

    PaneHeader(const PaneViewContext &context, std::shared_ptr<PaneLeaf> leaf, QWidget *parent = nullptr);

    void refresh();
    QString title() const;
    PaneOwnerLabel owner() const;
    PaneStatusDot *dot() const { return m_dot; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, stripHeight}; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    const PaneViewContext &m_context;
    std::shared_ptr<PaneLeaf> m_leaf;
    PaneStatusDot *m_dot;
};

// One pane: the header (split tabs only), the place for a banner above the terminal, and the
// session's view or, without a session, the closed state with "다시 연결". Kept by its leaf and
// re-parented when the tree around it changes, so a running terminal keeps its view. A press
// anywhere in it makes it the active pane; becoming active (or getting a new session while active)
// moves the keyboard focus into its terminal after the current frame.
class LeafView : public QWidget
{
    Q_OBJECT
public:
    static constexpr qreal inactiveOpacity = 0.72;

    LeafView(const PaneViewContext &context, std::shared_ptr<PaneLeaf> leaf, QWidget *parent = nullptr);

    const std::shared_ptr<PaneLeaf> &leaf() const { return m_leaf; }
    // Follows the workspace: header, content, dimming and focus.
    void sync(const TerminalTab &tab, bool tabSelected);
    void setLook(const TerminalLook &look);

    SessionView *sessionView() const { return m_session; }
    EmptyState *closedState() const;
    PaneHeader *header() const { return m_header; }
    GradeTopLine *gradeLine() const { return m_gradeLine; }
    // Where a banner (the pane's input banner) sits, between the header and the terminal.
    QVBoxLayout *bannerSlot() const { return m_bannerSlot; }
    // 1, or `inactiveOpacity` for a pane of a split tab that is not the tab's active pane.
    qreal opacity() const { return m_opacity; }
    // Presses inside `widget` (and what it holds now) make this pane active.
    void watchPresses(QWidget *widget);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    class Dim;
    void showContent();
    void focusLater();

    const PaneViewContext &m_context;
    std::shared_ptr<PaneLeaf> m_leaf;
    QWidget *m_headerRow = nullptr;
    GradeTopLine *m_gradeLine = nullptr;
    PaneHeader *m_header = nullptr;
    QVBoxLayout *m_bannerSlot = nullptr;
    QVBoxLayout *m_column = nullptr;
    QPointer<SessionView> m_session;
    QPointer<EmptyState> m_closed;
    Dim *m_dim = nullptr;
    qreal m_opacity = 1;
    bool m_wasFocused = false;
    std::weak_ptr<TerminalSession> m_seenSession;
};

} // namespace vt
