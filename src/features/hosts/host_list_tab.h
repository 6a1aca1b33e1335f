#pragma once

#include "domain/models/host.h"
#include "features/hosts/group_sidebar.h"
#include "features/shell/shell_context.h"

#include <QSet>
#include <QTimer>
#include <QWidget>

#include <memory>
#include <optional>

class QVBoxLayout;

namespace vt {

class CoalescedCall;
class HostBook;
class HostFilterModel;
class HostListModel;
class HostTableView;
class StyledText;
class TermButton;
class TermCheck;
class TermSelectionBar;
class TermSegmentedBase;
class TermTextInput;
class TerminalWorkspace;

// The hosts of `book` the list shows for a search text, a group filter and a grade filter, in the
// book's order. `NoGroup` takes hosts whose group does not exist; `InGroup` the group's subtree.
QList<Host> visibleHosts(const HostBook &book, const QString &search, const GroupFilter &filter,
                         std::optional<ServerGrade> grade);
// The search with the word "#tag" removed in every letter case when present, else appended;
// the rest re-joined with single spaces.
QString searchWithTagToggled(const QString &search, const QString &tag);
// Hosts with a pane whose session exists and has not ended.
QSet<QString> liveHostIds(const TerminalWorkspace *workspace);

// The hosts sub-tab of the hosts page: the group sidebar, the toolbar (search, grade filter, new
// host), the selection bar while hosts are checked (its space kept while hidden), the host table in
// the focus target that takes Return and the arrows, and the help notes; with no host and no group,
// the empty block. The table is a view over a model of the book's hosts that follows the host
// book, the item sync and the terminal workspace in place (one update per burst of changes), and a
// filter model for the search (applied a moment after the last key), the group and the grade; only
// the rows in view are painted. UI thread.
class HostListTab : public QWidget
{
    Q_OBJECT
public:
    HostListTab(const ShellContext &context, std::optional<QString> hostId, QWidget *parent = nullptr);
    ~HostListTab() override;

    // State, for the page and tests.
    QString search() const;
    void setSearch(const QString &text);
    const GroupFilter &groupFilter() const { return m_filter; }
    void setGroupFilter(GroupFilter filter);
    std::optional<ServerGrade> gradeFilter() const { return m_grade; }
    void setGradeFilter(std::optional<ServerGrade> grade);
    const std::optional<QString> &currentHostId() const { return m_current; }
    const QSet<QString> &checkedIds() const { return m_checked; }
    void setChecked(const QString &id, bool checked);
    // The hosts the table shows, in order.
    QList<Host> visible() const;

    void toggleTag(const QString &tag);
    void connectHost(const Host &host);
    void deleteHost(const Host &host);
    void batchChecked();
    void newHost();
    // The hosts of ~/.ssh/config, through the import dialog.
    void importSshConfig();
    void editHost(const Host &host);
    // Makes `id` current and gives the list the keyboard focus.
    void selectHost(const QString &id);

    QWidget *listFocus() const { return m_list; }
    GroupSidebar *sidebar() const { return m_sidebar; }
    TermTextInput *searchInput() const { return m_search; }
    TermSelectionBar *selectionBar() const { return m_selection; }
    TermCheck *headCheck() const { return m_headCheck; }
    // The text "맞는 호스트가 없어요." while it shows in place of the rows; null otherwise.
    StyledText *noMatchText() const;
    bool isWide() const { return m_wide; }
    HostTableView *rowsView() const { return m_rows; }
    QWidget *emptyBlock() const { return m_empty; }

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // The book, the sync or the workspace changed: the model follows, then the filter.
    void refreshBook();
    // The search, a filter or the checks changed.
    void applyFilter();
    void showMarks();
    void rebuildSidebar();
    void buildHead();
    std::optional<bool> headCheckValue() const;
    void placeGradeFilter();
    void openMenu(const QString &hostId, const QRect &globalButton);
    std::optional<Host> shownHost(const QString &id) const;
    HostBook *book() const;

    const ShellContext &m_context;
    GroupFilter m_filter;
    std::optional<ServerGrade> m_grade;
    std::optional<QString> m_current;
    QSet<QString> m_checked;
    bool m_wide = false;
    bool m_compactGrade = false;
    bool m_focusOnShow = false;

    QWidget *m_empty = nullptr;
    QWidget *m_full = nullptr;
    GroupSidebar *m_sidebar = nullptr;
    TermTextInput *m_search = nullptr;
    QWidget *m_gradeBox = nullptr;
    TermSegmentedBase *m_gradeControl = nullptr;
    TermSelectionBar *m_selection = nullptr;
    QWidget *m_list = nullptr;
    QVBoxLayout *m_listColumn = nullptr;
    TermCheck *m_headCheck = nullptr;
    StyledText *m_noMatch = nullptr;
    QWidget *m_head = nullptr;
    HostListModel *m_model = nullptr;
    HostFilterModel *m_filtered = nullptr;
    HostTableView *m_rows = nullptr;
    QTimer m_searchPause;
    std::unique_ptr<CoalescedCall> m_bookChanged;
    QStringList m_sidebarKey; // what the sidebar was built from
};

} // namespace vt
