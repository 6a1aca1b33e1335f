#pragma once

#include "features/shell/shell_context.h"
#include "features/terminal/pane_views.h"
#include "features/terminal/session_view.h"

#include <QPointer>
#include <QWidget>

#include <map>
#include <memory>

class QStackedLayout;
class QVBoxLayout;

namespace vt {

class AppSettings;
class EmptyState;
class PaneLeaf;
class StopBanner;
class TerminalTabBar;
class TerminalFind;
class TerminalFindBar;
class TerminalWorkspace;
struct TermShortcutContext;

// "/terminal": every tab's pane tree, the selected tab's shown (hidden tabs stay built, so their
// terminals keep their views, selections and scroll positions), with places above it for the stop
// banner and the find bar. Without any tab it says so and offers this machine's terminal. Pane
// and split views are kept by their node and only re-parented when the tree changes. Follows the
// workspace and the terminal settings (the look). Built by the shell's page table; UI thread.
class TerminalPage : public QWidget
{
    Q_OBJECT
public:
    TerminalPage(TerminalWorkspace &workspace, const ShellContext &context, QWidget *parent = nullptr);
    ~TerminalPage() override;

    // The session view of the selected tab's active pane, if it has one.
    SessionView *sessionView() const;
    LeafView *leafView(const PaneLeaf *leaf) const;
    SplitView *splitView(const PaneSplit *split) const;
    // The view of the tab's root node.
    QWidget *tabView(const QString &tabId) const;
    EmptyState *emptyState() const { return m_empty; }
    TerminalTabBar *tabBar() const { return m_tabBar; }
    // Places filled by the stop banner and the find bar.
    QVBoxLayout *stopBannerSlot() const { return m_stopSlot; }
    QVBoxLayout *findBarSlot() const { return m_findSlot; }
    StopBanner *stopBanner() const { return m_stopBanner; }
    TerminalFind *find() const { return m_find; }
    TerminalFindBar *findBar() const { return m_findBar; }
    // What the terminal shortcuts act on: this page's workspace, settings, find and panes.
    TermShortcutContext shortcutContext();
    // Supplies the input-owner label of the pane headers (the person's "나" without it).
    void setOwnerLabel(std::function<std::optional<PaneOwnerLabel>(const PaneLeaf &)> label);

protected:
    // The terminal shortcuts act wherever the keyboard is on this page (the panes' terminals try
    // them themselves), ahead of the app shell's own shortcuts for the same keys.
    bool event(QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void showEvent(QShowEvent *e) override;
    // The page itself given the keyboard (its side-navigation entry tapped again) hands it on.
    void focusInEvent(QFocusEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    class TabRoot;
    void sync();
    // The keyboard to the selected tab's active pane: its terminal, or the pane itself while it
    // has no session, or the empty state without a tab; not while a dialog is open over the page.
    void focusActivePane();
    void lookChanged();
    void followFind();
    const TerminalBinding *bindingFor(const QKeyEvent *e) const;
    QWidget *viewFor(const std::shared_ptr<PaneNode> &node);

    TerminalWorkspace &m_workspace;
    const ShellContext &m_context;
    AppSettings *m_settings = nullptr;
    PaneViewContext m_panes;
    TerminalTabBar *m_tabBar = nullptr;
    QStackedLayout *m_content = nullptr;
    EmptyState *m_empty = nullptr;
    QWidget *m_tabsArea = nullptr;
    QVBoxLayout *m_stopSlot = nullptr;
    QMetaObject::Connection m_workspaceChanges;
    QVBoxLayout *m_findSlot = nullptr;
    StopBanner *m_stopBanner = nullptr;
    TerminalFind *m_find = nullptr;
    TerminalFindBar *m_findBar = nullptr;
    std::vector<TerminalBinding> m_bindings;
    QStackedLayout *m_tabs = nullptr;
    QWidget *m_noTab = nullptr;
    std::map<QString, QPointer<TabRoot>> m_roots;
    std::map<const PaneLeaf *, std::pair<std::weak_ptr<PaneLeaf>, QPointer<LeafView>>> m_leaves;
    std::map<const PaneSplit *, std::pair<std::weak_ptr<PaneNode>, QPointer<SplitView>>> m_splits;
};

} // namespace vt
