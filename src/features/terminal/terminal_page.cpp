/*
 * Keeps a tree of widgets in step with the workspace's tabs and panes, and decides which of them
 * is shown and has the keyboard. Each change of the workspace runs sync(), which builds or reuses
 * views through viewFor(), retires those whose node is gone and then shows the current tab or the
 * empty state. Views are found by node address with a weak pointer beside it, so the workspace
 * alone decides how long a node lives. Key presses that match a binding act on the current tab's
 * active pane or on the app's services. UI thread.
 */
#include "features/terminal/terminal_page.h"

#include "app/agents/ai_stop.h"
#include "app/agents/work_board.h"
#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "app/mcp/mcp_hub.h"
#include "app/settings/app_settings.h"
#include "app/shell/shell_state.h"
#include "app/terminal/input_owner.h"
#include "app/terminal/terminal_workspace.h"
#include "domain/async/detached.h"
#include "domain/ports/link_opener.h"
#include "domain/ports/ssh_openings.h"
#include "features/cloud/ec2_dialogs.h"
#include "features/shell/shell_icons.h"
#include "features/terminal/close_question.h"
#include "features/terminal/host_picker.h"
#include "features/terminal/input_banners.h"
#include "features/terminal/pane_menu.h"
#include "features/terminal/session_view.h"
#include "features/terminal/terminal_find.h"
#include "features/terminal/terminal_shortcuts.h"
#include "features/terminal/terminal_tab_bar.h"
#include "features/terminal/terminal_view.h"
#include "l10n/app_localizations.h"
#include "platform/keys/key_caps.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/term_button.h"
#include "ui/theme/term_theme.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <set>

namespace vt {

namespace {

Q_LOGGING_CATEGORY(lcTerminalPage, "vt.features.terminal_page")

TerminalLook lookOf(const AppSettings *settings)
{
    return TerminalLook(settings ? settings->terminal() : TerminalPrefs());
}

SessionViewServices servicesOf(TerminalWorkspace &workspace, const ShellContext &context, AppSettings *settings)
{
    SessionViewServices services{workspace, settings, context.services.find<FileDrops>(),
                                 context.services.find<LinkOpener>()};
    // The callback holds the settings by QPointer: once they are destroyed it passes on a null
    // pointer, not a dangling one.
    if (settings)
        services.zoom = [settings = QPointer<AppSettings>(settings)](int steps) { stepFontSize(settings, steps); };
    services.hosts = context.services.find<HostBook>();
    services.openings = context.services.find<SshOpenings>();
    services.ais = AiDirectory::of(context.services.find<McpHub>());
    services.stop = context.services.find<AiStop>();
    services.board = context.services.find<WorkBoard>();
    services.pickGroup = pickSecurityGroup;
    return services;
}

// The find's marks in the terminal theme's warning colour.
void setFindColors(TerminalFind &find, const QWidget *area)
{
    // Both marks share one colour and differ in opacity alone, 22 % against 50 %, so the current
    // match stands out from the others.
    QColor hit = Tokens::c(area).warn;
    QColor current = hit;
    hit.setAlphaF(0.22f);
    current.setAlphaF(0.5f);
    find.setColors(hit, current);
}

} // namespace

// One tab's tree: its root node's view filling it.
class TerminalPage::TabRoot : public QWidget
{
public:
    explicit TabRoot(QString tabId)
        : m_tabId(std::move(tabId))
    {
        setObjectName(QStringLiteral("paneTab"));
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
    }

    // Comparing the node alone is not enough: the same view may have been placed under another
    // parent since, and then has to be added again. The former node is not taken out here; sync()
    // hides and deletes views that left the trees.
    void setNode(QWidget *node)
    {
        if (m_node == node && node->parentWidget() == this)
            return;
        m_node = node;
        layout()->addWidget(node);
        node->show();
    }
    QWidget *node() const { return m_node; }

private:
    QString m_tabId;
    // Turns null when sync() has deleted the view, so node() does not return a dangling pointer.
    QPointer<QWidget> m_node;
};

// The page is a column: the tab bar above m_content, which switches between the empty state and
// the tabs area. The tabs area is a column again: stop banner, find bar, then m_tabs with one
// TabRoot for each tab and the blank m_noTab.
TerminalPage::TerminalPage(TerminalWorkspace &workspace, const ShellContext &context, QWidget *parent)
    : QWidget(parent)
    , m_workspace(workspace)
    , m_context(context)
    , m_settings(context.services.find<AppSettings>())
    , m_panes{workspace, servicesOf(workspace, context, m_settings), lookOf(m_settings), {}, {}}
{
    setObjectName(QStringLiteral("terminalPage"));
    installTermTheme(this, m_panes.look.brightness());
    m_find = new TerminalFind(this);
    // Searches the leaf entries for the one that shows this session. Locking the weak pointer
    // first keeps the leaf alive during the comparison. A null session, or one without a terminal
    // on this page, gives null.
    m_find->viewOf = [this](TerminalSession *session) -> TerminalView * {
        for (const auto &[key, entry] : m_leaves) {
            const std::shared_ptr<PaneLeaf> leaf = entry.first.lock();
            if (leaf && session && leaf->session.get() == session && entry.second && entry.second->sessionView())
                return entry.second->sessionView()->terminalView();
        }
        return nullptr;
    };
    // The destructor deletes the find before the pane views, which are destroyed later as children
    // of the page. A call from one of them then finds a null pointer and does nothing.
    m_panes.services.closeFind = [find = QPointer<TerminalFind>(m_find)] {
        if (find)
            find->close();
    };
    // The bindings are made once and answer for both the page's own key handling and the panes, so
    // the same keys mean the same action in either place.
    m_bindings = terminalBindings(shortcutContext());
    m_panes.bindings = [this](SessionView &) { return m_bindings; };

    // The tab bar across the top, over the empty state as over the tabs.
    auto *page = new QVBoxLayout(this);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);
    m_tabBar = new TerminalTabBar(workspace, context, this);
    page->addWidget(m_tabBar);
    connect(m_tabBar->strip(), &TerminalTabStrip::renameEnded, this, &TerminalPage::focusActivePane);
    // A click on the bar (a tab, its close button, the space beside them) leaves the keyboard in the
    // pane: it would go to the app shell, and a question asked then (a running program's close)
    // would hand it back there.
    m_tabBar->setFocusPolicy(Qt::ClickFocus);
    // Works with the focus policy above: the click gives the bar the focus, and eventFilter()
    // passes it on to the active pane.
    m_tabBar->installEventFilter(this);
    m_content = new QStackedLayout;
    page->addLayout(m_content, 1);
    // No tab: say so, and offer this machine's terminal (⌘T opens the host picker). It holds the
    // focus so the page's shortcuts act without any terminal.
    TermButtonOptions options;
    options.primary = true;
    options.onPressed = [this] { m_workspace.openLocal(); };
    auto *open = new TermButton(m_context.l10n.terminalOpenLocal(), options);
    open->setObjectName(QStringLiteral("terminalOpenLocal"));
    m_empty = new EmptyState(shellIcon(ShellIcon::terminal), m_context.l10n.terminalEmptyTitle(),
                             platformKeys(m_context.l10n.terminalEmptyHint()), open);
    m_empty->setObjectName(QStringLiteral("terminalEmpty"));
    m_empty->setFocusPolicy(Qt::StrongFocus);
    m_content->addWidget(m_empty);

    m_tabsArea = new QWidget;
    m_tabsArea->setObjectName(QStringLiteral("terminalTabs"));
    auto *column = new QVBoxLayout(m_tabsArea);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_stopSlot = new QVBoxLayout;
    m_stopSlot->setSpacing(0);
    column->addLayout(m_stopSlot);
    // Across the page's width above the panes while agents are stopped; it shows and hides itself.
    m_stopBanner = new StopBanner(context.services.find<AiStop>());
    m_stopSlot->addWidget(m_stopBanner);
    m_findSlot = new QVBoxLayout;
    m_findSlot->setSpacing(0);
    column->addLayout(m_findSlot);
    m_findBar = new TerminalFindBar(*m_find, context.l10n);
    // Hidden explicitly, so showing the page does not show the bar with it; followFind() does that
    // when the find opens.
    m_findBar->hide();
    m_findSlot->addWidget(m_findBar);
    connect(m_find, &TerminalFind::changed, this, &TerminalPage::followFind);
    // Placed before it takes widgets: a stacked layout shows its first one, which would otherwise
    // flash up as a window of its own.
    m_tabs = new QStackedLayout;
    column->addLayout(m_tabs, 1);
    m_noTab = new QWidget;
    m_tabs->addWidget(m_noTab);
    m_content->addWidget(m_tabsArea);

    m_panes.ownerLabel = [this, ais = m_panes.services.ais](const PaneLeaf &leaf) {
        const OwnerLabel label = inputOwnerLabel(leaf, ais, m_context.l10n);
        return std::optional<PaneOwnerLabel>(PaneOwnerLabel{label.text, label.isAi});
    };
    m_workspaceChanges = connect(&workspace, &TerminalWorkspace::changed, this, &TerminalPage::sync);
    if (m_settings)
        connect(m_settings, &AppSettings::changed, this, &TerminalPage::lookChanged);
    // Has to come last: it builds views for the tabs that exist already, and uses the find, its
    // bar and both stacked layouts made above.
    sync();
}

TerminalPage::~TerminalPage()
{
    // The find's marks go before the sessions' views and controllers might; nothing follows the
    // workspace or the find from here on. By the connection, not the sender: the workspace may
    // already be gone when the window is torn down.
    disconnect(m_workspaceChanges);
    // The bar holds a reference to the find, so it is deleted first.
    delete m_findBar;
    delete m_find;
}

// The actions that use the page hold it by QPointer and look up the current tab when they run, not
// when they are made. They do nothing once the page is gone, and those for the active pane do
// nothing without one.
TermShortcutContext TerminalPage::shortcutContext()
{
    const QPointer<TerminalPage> page(this);
    TermShortcutContext c{{}, {}, {}, m_workspace, m_context.services.find<AppSettings>(), {}, {}, {}};
    // Without this service onStopAll keeps its empty initial value.
    if (const QPointer<AiStop> stop = m_context.services.find<AiStop>())
        c.onStopAll = [stop] {
            if (stop)
                stop->stop();
        };
    c.onTakeOver = [page] {
        if (TerminalTab *tab = page ? page->m_workspace.current() : nullptr; tab && tab->active)
            page->m_workspace.takeOver(tab->active);
    };
    c.onPickHost = [page] {
        if (!page)
            return;
        // Through the shell's request where there is one: it opens one picker at a time, after
        // the frame.
        if (auto *state = page->m_context.services.find<ShellState>())
            state->requestHostPicker();
        else
            pushHostPicker(page, page->m_workspace, page->m_context.services.find<HostBook>());
    };
    c.onFind = [page] {
        if (!page)
            return;
        const TerminalTab *tab = page->m_workspace.current();
        // Without an active pane the find still opens, with no session to search.
        page->m_find->open(tab && tab->active ? tab->active->session.get() : nullptr);
    };
    c.onPaste = [page] {
        if (SessionView *view = page ? page->sessionView() : nullptr)
            view->pasteClipboard();
    };
    c.onClosePane = [page] {
        if (TerminalTab *tab = page ? page->m_workspace.current() : nullptr; tab && tab->active)
            detach(closePaneAsking(page, page->m_workspace, tab->active), lcTerminalPage(),
                   QStringLiteral("칸 닫기 실패: "));
    };
    c.onClear = [page] {
        const TerminalTab *tab = page ? page->m_workspace.current() : nullptr;
        if (tab && tab->active)
            clearScreen(tab->active->session.get(), page->m_panes.services.closeFind);
    };
    return c;
}

const TerminalBinding *TerminalPage::bindingFor(const QKeyEvent *e) const
{
    // Keys of the number pad, and arrow keys on macOS, carry the keypad modifier. Without removing
    // it, Ctrl with the pad's 1 would not equal a binding for Ctrl+1. The other modifiers must
    // match exactly.
    const QKeyCombination pressed(e->modifiers() & ~Qt::KeypadModifier, Qt::Key(e->key()));
    for (const TerminalBinding &binding : m_bindings)
        if (binding.keys == pressed)
            return &binding;
    return nullptr;
}

bool TerminalPage::event(QEvent *e)
{
    // Accepting the override delivers the press to the focused widget and from there to this
    // page, instead of to a shell shortcut on the same keys: one press, one action.
    if (e->type() == QEvent::ShortcutOverride && bindingFor(static_cast<QKeyEvent *>(e))) {
        e->accept();
        return true;
    }
    return QWidget::event(e);
}

void TerminalPage::keyPressEvent(QKeyEvent *e)
{
    if (const TerminalBinding *binding = bindingFor(e)) {
        // The copy keeps the callable alive while it runs, even if the bindings it came from
        // change or go. After the call only the event is touched, not the page, as an action may
        // close things.
        const auto action = binding->action;
        action();
        e->accept();
        return;
    }
    QWidget::keyPressEvent(e);
}

void TerminalPage::followFind()
{
    m_findBar->setVisible(m_find->isOpen());
}

// Replaces the label set in the constructor and runs sync() at once instead of waiting for the
// next change of the workspace.
void TerminalPage::setOwnerLabel(std::function<std::optional<PaneOwnerLabel>(const PaneLeaf &)> label)
{
    m_panes.ownerLabel = std::move(label);
    sync();
}

// Null without a current tab, without an active pane, or when that pane has no view or its view
// holds no session view. Callers have to test the result.
SessionView *TerminalPage::sessionView() const
{
    const TerminalTab *tab = m_workspace.current();
    LeafView *leaf = tab && tab->active ? leafView(tab->active.get()) : nullptr;
    return leaf ? leaf->sessionView() : nullptr;
}

// The address is only a key and is not dereferenced. An expired weak pointer means the node is
// gone, even if its entry has not been removed yet by sync(), and the answer is null.
LeafView *TerminalPage::leafView(const PaneLeaf *leaf) const
{
    const auto it = m_leaves.find(leaf);
    return it == m_leaves.end() || it->second.first.expired() ? nullptr : it->second.second.data();
}

SplitView *TerminalPage::splitView(const PaneSplit *split) const
{
    const auto it = m_splits.find(split);
    return it == m_splits.end() || it->second.first.expired() ? nullptr : it->second.second.data();
}

// Answers the view of the tab's root node, a leaf's or a split's, and not the TabRoot around it.
// Null for an unknown tab.
QWidget *TerminalPage::tabView(const QString &tabId) const
{
    const auto it = m_roots.find(tabId);
    return it == m_roots.end() || !it->second ? nullptr : it->second->node();
}

void TerminalPage::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    focusActivePane();
}

// The page does not keep the keyboard itself: focus that lands on it goes on to the active pane,
// as it does when the page is shown.
void TerminalPage::focusInEvent(QFocusEvent *e)
{
    QWidget::focusInEvent(e);
    focusActivePane();
}

bool TerminalPage::eventFilter(QObject *watched, QEvent *e)
{
    // The event is only watched, not consumed: the bar still gets its own focus event through the
    // base class's answer.
    if (watched == m_tabBar && e->type() == QEvent::FocusIn)
        focusActivePane();
    return QWidget::eventFilter(watched, e);
}

// Tries the session view first, then the leaf's view when it has no session view, and the empty
// state only when there is no tab at all. While a dialog is open over the page nothing moves, or
// the dialog would lose the keyboard.
void TerminalPage::focusActivePane()
{
    if (DialogRoute::isOpenOver(this))
        return;
    const TerminalTab *tab = m_workspace.current();
    if (SessionView *view = sessionView())
        view->setFocus(Qt::OtherFocusReason);
    else if (LeafView *leaf = tab && tab->active ? leafView(tab->active.get()) : nullptr)
        leaf->setFocus(Qt::OtherFocusReason);
    else if (!tab)
        m_empty->setFocus(Qt::OtherFocusReason);
}

void TerminalPage::lookChanged()
{
    m_panes.look = lookOf(m_settings);
    // The theme goes in before setFindColors(), which reads its warning colour from this widget's
    // tokens; the other way round the marks would keep the former theme's colour.
    installTermTheme(this, m_panes.look.brightness());
    for (const auto &[key, entry] : m_leaves)
        if (entry.second)
            entry.second->setLook(m_panes.look);
    setFindColors(*m_find, this);
    m_findBar->refresh();
    update();
}

// Returns the view for a node and everything below it, reusing what exists. Splitting pane A into
// A and B makes a split view and a view for B, while A keeps its own view and moves into the
// split.
QWidget *TerminalPage::viewFor(const std::shared_ptr<PaneNode> &node)
{
    if (PaneLeaf *leaf = node->asLeaf()) {
        auto &entry = m_leaves[leaf];
        // A new node can be given the address of a destroyed one. The entry counts only if its
        // weak pointer still leads to this very node; otherwise the old view is dropped and a new
        // one made.
        if (entry.first.lock().get() != leaf || !entry.second) {
            if (entry.second)
                entry.second->deleteLater();
            entry = {std::static_pointer_cast<PaneLeaf>(node),
                     new LeafView(m_panes, std::static_pointer_cast<PaneLeaf>(node))};
        }
        return entry.second;
    }
    PaneSplit *split = node->asSplit();
    auto &entry = m_splits[split];
    if (entry.first.lock().get() != node.get() || !entry.second) {
        if (entry.second)
            entry.second->deleteLater();
        entry = {node, new SplitView(m_workspace, std::static_pointer_cast<PaneSplit>(node))};
    }
    // Taken out of the entry before the calls below, which may add further entries to the same
    // container.
    QPointer<SplitView> view = entry.second;
    QWidget *first = viewFor(split->first);
    QWidget *second = viewFor(split->second);
    view->setChildren(first, second);
    return view;
}

// Runs in a fixed order: build and place the views of every tab, retire what no tree uses, then
// choose what is shown. Retiring waits until all tabs are visited, so a pane that moved from one
// tab to another keeps its view.
void TerminalPage::sync()
{
    // This also sets the colours for the first time, as the constructor leaves that to its closing
    // sync().
    setFindColors(*m_find, this);
    TerminalTab *current = m_workspace.current();
    std::set<const PaneLeaf *> leaves;
    std::set<const PaneSplit *> splits;
    std::set<QString> tabIds;
    for (const auto &tab : m_workspace.tabs()) {
        tabIds.insert(tab->id);
        auto &root = m_roots[tab->id];
        if (!root) {
            root = new TabRoot(tab->id);
            m_tabs->addWidget(root);
        }
        // Comes before the leaf loop below, which finds through leafView() the views that are made
        // here.
        root->setNode(viewFor(tab->root));
        std::vector<std::shared_ptr<PaneNode>> nodes{tab->root};
        // Walks the tree with a stack instead of recursion and notes each node still in use. The
        // order does not matter, as the results go into sets.
        while (!nodes.empty()) {
            const std::shared_ptr<PaneNode> node = nodes.back();
            nodes.pop_back();
            if (PaneSplit *split = node->asSplit()) {
                splits.insert(split);
                nodes.push_back(split->first);
                nodes.push_back(split->second);
            } else {
                leaves.insert(node->asLeaf());
            }
        }
        for (const auto &leaf : tab->leaves())
            if (LeafView *view = leafView(leaf.get()))
                view->sync(*tab, tab.get() == current);
    }
    // Views of nodes that left every tree go once control is back in the event loop: one of them
    // may be the caller (a button of a pane being closed).
    auto retire = [](QWidget *view) {
        if (!view)
            return;
        view->hide();
        view->deleteLater();
    };
    // An entry stays only while its node is in some tree and alive. When a split of A and B
    // shrinks to A alone, B's view is retired here and the split's view below. A's view has by
    // then moved to the tab's root through setNode(), so deleting the split's view does not take
    // it along.
    for (auto it = m_leaves.begin(); it != m_leaves.end();) {
        if (leaves.count(it->first) && !it->second.first.expired()) {
            ++it;
            continue;
        }
        retire(it->second.second);
        it = m_leaves.erase(it);
    }
    for (auto it = m_splits.begin(); it != m_splits.end();) {
        if (splits.count(it->first) && !it->second.first.expired()) {
            ++it;
            continue;
        }
        retire(it->second.second);
        it = m_splits.erase(it);
    }
    for (auto it = m_roots.begin(); it != m_roots.end();) {
        if (tabIds.count(it->first)) {
            ++it;
            continue;
        }
        retire(it->second);
        it = m_roots.erase(it);
    }
    // Done after the retiring, so it reaches just the splits that are still in a tree.
    for (const auto &[key, entry] : m_splits)
        if (entry.second)
            entry.second->relayout();

    if (!current) {
        m_findBar->setSession(nullptr);
        // Read before the switch below, which hides the tabs area and with it the widget that may
        // hold the focus. Without a focus widget this is false.
        const bool hadFocus = isAncestorOf(QApplication::focusWidget());
        m_content->setCurrentWidget(m_empty);
        // The empty state takes the keyboard if the page had it or is on screen; a hidden page
        // without the focus must not take it from elsewhere. An open dialog keeps it in either
        // case.
        if ((hadFocus || isVisible()) && !DialogRoute::isOpenOver(this))
            m_empty->setFocus(Qt::OtherFocusReason);
        return;
    }
    m_content->setCurrentWidget(m_tabsArea);
    // The bar follows the active pane on every sync, and gets no session when the tab has no
    // active pane.
    m_findBar->setSession(current->active ? current->active->session.get() : nullptr);
    const auto root = m_roots.find(current->id);
    // Falls back to the blank widget if the tab has no root view, so another tab's panes are not
    // left showing under the current one.
    m_tabs->setCurrentWidget(root != m_roots.end() && root->second ? static_cast<QWidget *>(root->second) : m_noTab);
}

void TerminalPage::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Fills the whole page in the terminal's background, which shows wherever the child widgets
    // leave a gap or do not paint.
    p.fillRect(rect(), m_panes.look.terminalTheme().background);
}

} // namespace vt
