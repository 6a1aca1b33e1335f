#pragma once

#include "domain/models/host.h"
#include "domain/rules/host_query.h"
#include "features/hosts/group_sidebar.h"

#include <QAbstractListModel>
#include <QHash>
#include <QListView>
#include <QPointer>
#include <QSet>
#include <QSortFilterProxyModel>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <optional>

class QDrag;

namespace vt {

class AppLocalizations;
class HostBook;

// One host of the list with what its row shows and what the search looks at, computed once per
// change of the book rather than per key or per paint.
struct HostListEntry {
    Host host;
    QString groupPath;
    bool inLivingGroup = false; // its group id names a group of the book
    bool live = false;
    bool conflict = false;
    QString searchText;  // `HostQuery::searchText`
    QStringList tags;    // lower case
    friend bool operator==(const HostListEntry &, const HostListEntry &) = default;
};

// Every host of `book` in its order; `live` and `conflicts` are host ids.
QList<HostListEntry> hostListEntries(const HostBook &book, const QSet<QString> &live, const QSet<QString> &conflicts);
// The same over lists: `groupPath` gives a group's path ("" for none), asked once per group.
QList<HostListEntry> hostListEntries(const QList<Host> &hosts, const QList<HostGroup> &groups,
                                     const std::function<QString(const std::optional<QString> &)> &groupPath,
                                     const QSet<QString> &live, const QSet<QString> &conflicts);

// Which hosts the list shows for a search text, a group filter and a grade filter. `NoGroup` takes
// hosts whose group does not exist; `InGroup` the group's subtree, taken when the filter is made.
class HostFilter
{
public:
    HostFilter() = default;
    HostFilter(const QList<HostGroup> &groups, const QString &search, GroupFilter group,
               std::optional<ServerGrade> grade);
    bool accepts(const HostListEntry &entry) const;
    bool acceptsAll() const;

private:
    HostQuery m_query;
    GroupFilter m_group;
    QSet<QString> m_subtree;
    std::optional<ServerGrade> m_grade;
};

// The hosts of the list as rows, with the current and the checked rows marked by host id. Follows
// the book in place: rows whose host stays are updated where they are, hosts that went or came
// leave and arrive in runs, and only a change of order (a rename), very many runs or a first fill
// reset. The display text is the
// host's name, which assistive technology reads as the row's name. UI thread.
class HostListModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { hostIdRole = Qt::UserRole + 1, currentRole };

    explicit HostListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    const HostListEntry &entry(int row) const { return *m_entries[row]; }
    // -1 when no row holds the host.
    int rowOf(const QString &hostId) const { return m_rows.value(hostId, -1); }
    bool isChecked(int row) const { return m_checked.contains(m_entries[row]->host.id); }
    bool isCurrent(int row) const { return m_current == m_entries[row]->host.id; }

    void setEntries(QList<HostListEntry> entries);
    void setMarks(const std::optional<QString> &current, const QSet<QString> &checked);

private:
    void reindex();
    void resetTo(QList<HostListEntry> next);
    void changedRows(const QSet<QString> &ids);

    // Held by pointer: a row that comes or goes in the middle moves pointers, not hosts.
    QList<std::shared_ptr<const HostListEntry>> m_entries;
    QHash<QString, int> m_rows;
    std::optional<QString> m_current;
    QSet<QString> m_checked;
};

// The rows of a `HostListModel` that a `HostFilter` accepts, in the model's order. UI thread.
class HostFilterModel : public QSortFilterProxyModel
{
    Q_OBJECT
public:
    explicit HostFilterModel(QObject *parent = nullptr);

    void setFilter(HostFilter filter);
    HostListModel *hosts() const { return static_cast<HostListModel *>(sourceModel()); }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex &sourceParent) const override;

private:
    HostFilter m_filter;
};

// Where the parts of one host row lie; one layout for painting and for finding what a press hit.
struct HostRowLayout {
    QRect check, name, path, grade, group, address, tags, ai, open, menu;
    QList<QRect> badges; // "EC2", "충돌", in that order, those the host has
    QRect conflict;      // the "충돌" badge when shown
};

// Paints a host row as the row of a table: check box, name with its badges (and the group path under
// it when narrow), grade, group path (wide), address, tags, AI account (wide), the open mark and
// the row menu; checked rows tinted lightly, the current row more strongly. UI thread.
class HostRowDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    HostRowDelegate(const AppLocalizations &l10n, QObject *parent = nullptr);

    void setWide(bool wide) { m_wide = wide; }
    bool isWide() const { return m_wide; }
    HostRowLayout layout(const QRect &row, const HostListEntry &entry) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

    static constexpr int rowHeight = 48;
    static constexpr int gradeWidth = 76;
    static constexpr int gradeNarrowWidth = 36;
    static constexpr int actionsWidth = 92;

private:
    const AppLocalizations &m_l10n;
    bool m_wide = false;
};

// The host table's rows: a list view over a `HostFilterModel` painted by `HostRowDelegate`. It
// keeps no selection of its own and takes no keyboard focus; it reports presses by host id: the
// check box, the row menu, the conflict badge, a press and a double press elsewhere. A horizontal
// drag carries the host id to the sidebar's groups. Keeps its first row in view across a reset. As
// tall as its rows and no taller; it asks for the room of a few rows and scrolls in what it gets.
// UI thread.
class HostTableView : public QListView
{
    Q_OBJECT
public:
    HostTableView(HostFilterModel *model, HostRowDelegate *delegate, QWidget *parent = nullptr);

    HostFilterModel *filtered() const { return static_cast<HostFilterModel *>(model()); }
    HostRowDelegate *rowDelegate() const { return m_delegate; }
    // The view index of a host's row; invalid when it is not shown.
    QModelIndex indexOf(const QString &hostId) const;
    // The layout of a shown host's row in the viewport's coordinates (empty when not shown).
    std::optional<HostRowLayout> rowLayout(const QString &hostId) const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    static constexpr int rowsHinted = 5;

Q_SIGNALS:
    void checkPressed(const QString &hostId);
    void rowPressed(const QString &hostId);
    void rowDoublePressed(const QString &hostId);
    void menuPressed(const QString &hostId, const QRect &globalButton);
    void conflictPressed(const QString &hostId);

protected:
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    void startDrag(const QString &hostId, const QString &name);
    void fitRows();
    int contentHeight() const;

    HostRowDelegate *m_delegate;
    std::optional<QPoint> m_pressAt;
    QString m_pressedId;
    QString m_topId; // the first row in view before a reset
    QPointer<QDrag> m_drag;
};

} // namespace vt
