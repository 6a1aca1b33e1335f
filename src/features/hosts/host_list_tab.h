#pragma once

#include "domain/models/host.h"
#include "features/hosts/group_sidebar.h"
#include "features/shell/shell_context.h"

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <optional>

class QDrag;
class QVBoxLayout;

namespace vt {

class HostBook;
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

// One host of the table: check box, name with its badges (and the group path under it when
// narrow), grade, group path (wide), address, tags, AI account (wide), the open mark and the row
// menu. A press makes it current, a double press connects; a horizontal drag carries the host id
// to the sidebar's groups. UI thread.
class HostRow : public QWidget
{
    Q_OBJECT
public:
    struct Handlers {
        std::function<void(bool)> onCheck;
        std::function<void()> onSelect;
        std::function<void()> onConnect;
        std::function<void(QWidget *menuButton)> onMenu;
        std::function<void()> onConflict;
    };
    HostRow(const Host &host, bool wide, bool current, const QString &groupPath, bool checked, bool live, bool conflict,
            Handlers handlers, const AppLocalizations &l10n, QWidget *parent = nullptr);

    const QString &hostId() const { return m_hostId; }
    void setMarks(bool current, bool checked);
    bool isCurrent() const { return m_current; }
    bool isChecked() const { return m_checked; }
    TermCheck *check() const { return m_check; }
    QWidget *menuButton() const { return m_menu; }

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    void startDrag();

    QString m_hostId;
    QString m_name;
    bool m_current;
    bool m_checked;
    Handlers m_handlers;
    TermCheck *m_check;
    QWidget *m_menu;
    std::optional<QPoint> m_pressAt;
    QPointer<QDrag> m_drag;
};

// The hosts sub-tab of the hosts page: the group sidebar, the toolbar (search, grade filter, new
// host), the selection bar while hosts are checked (its space kept while hidden), the host table in the focus target that takes
// Return and the arrows, and the help notes; with no host and no group, the empty block. Rebuilds
// on every change of the host book, the item sync and the terminal workspace. UI thread.
class HostListTab : public QWidget
{
    Q_OBJECT
public:
    HostListTab(const ShellContext &context, std::optional<QString> hostId, QWidget *parent = nullptr);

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
    const QList<Host> &visible() const { return m_visible; }

    void toggleTag(const QString &tag);
    void connectHost(const Host &host);
    void deleteHost(const Host &host);
    void batchChecked();
    void newHost();
    void editHost(const Host &host);
    // Makes `id` current and gives the list the keyboard focus.
    void selectHost(const QString &id);

    QWidget *listFocus() const { return m_list; }
    GroupSidebar *sidebar() const { return m_sidebar; }
    TermTextInput *searchInput() const { return m_search; }
    TermSelectionBar *selectionBar() const { return m_selection; }
    TermCheck *headCheck() const { return m_headCheck; }
    StyledText *noMatchText() const { return m_noMatch; }
    bool isWide() const { return m_wide; }
    QList<HostRow *> rows() const { return m_rows; }
    QWidget *emptyBlock() const { return m_empty; }

protected:
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void rebuild();
    void rebuildTable();
    QStringList tableKey() const;
    std::optional<bool> headCheckValue() const;
    void placeGradeFilter();
    void openMenu(const Host &host, QWidget *button);
    HostBook *book() const;

    const ShellContext &m_context;
    GroupFilter m_filter;
    std::optional<ServerGrade> m_grade;
    std::optional<QString> m_current;
    QSet<QString> m_checked;
    QList<Host> m_visible;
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
    QList<HostRow *> m_rows;
    QStringList m_tableKey; // what the rows were built from
    bool m_tableBuilt = false;
};

} // namespace vt
