#pragma once

#include "domain/models/host_group.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace vt {

class AppLocalizations;
class HostBook;
class Services;

// Which hosts of the group tree the host list shows: every host, hosts without a (living) group,
// or the hosts of a group and of every group below it.
struct GroupFilter {
    enum class Kind { all, none, in };
    Kind kind = Kind::all;
    QString groupId; // for `in`

    static GroupFilter allGroups() { return {}; }
    static GroupFilter noGroup() { return {Kind::none, {}}; }
    static GroupFilter inGroup(QString id) { return {Kind::in, std::move(id)}; }
    friend bool operator==(const GroupFilter &, const GroupFilter &) = default;
};

// One group of the sidebar's tree at its indent level.
struct SidebarGroup {
    HostGroup group;
    int depth = 0;
    friend bool operator==(const SidebarGroup &, const SidebarGroup &) = default;
};

// The tree in display order: depth first from the top level (no parent, or a parent that does not
// exist), children in the book's order; groups caught in a parent loop are left out, and a group
// reached twice is listed once.
QList<SidebarGroup> sidebarGroups(const QList<HostGroup> &groups);

// The mime type of a dragged host row; the data is the host id in UTF-8.
inline constexpr char kHostDragMime[] = "application/x-velmar-host-id";

// Moves the host into `groupId` (none: out of every group) by rewriting its stored "group_id";
// nothing when the host is gone. The save runs on its own; a failure is logged.
void moveHostToGroup(HostBook &book, const QString &hostId, const std::optional<QString> &groupId);

// One row of the sidebar: indented label, monospace count, marked when selected, highlighted while
// a host is dragged over it (when it takes drops). A press selects; a double press and the edit
// button (on the selected row only) edit. UI thread.
class GroupRow : public QWidget
{
    Q_OBJECT
public:
    struct Options {
        QString label;
        int count = 0;
        bool selected = false;
        int depth = 0;
        bool muted = false;
        std::function<void()> onPress;
        std::function<void()> onEdit;       // none: no edit button, no double press
        std::optional<QString> dropGroupId; // none: no drop; "": drop leaves the group; else the group
        std::function<void(const QString &hostId)> onDrop;
    };
    explicit GroupRow(Options options, const QString &editTooltip, QWidget *parent = nullptr);

    const Options &options() const { return m_options; }
    bool isDropTarget() const { return m_dropHover; }
    QWidget *editButton() const { return m_edit; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;
    void dragEnterEvent(QDragEnterEvent *e) override;
    void dragLeaveEvent(QDragLeaveEvent *e) override;
    void dropEvent(QDropEvent *e) override;
    bool event(QEvent *e) override;

private:
    Options m_options;
    bool m_dropHover = false;
    QWidget *m_edit = nullptr;
};

// The left column of the hosts sub-tab: "전체", the group tree with counts, "그룹 없음", the
// "그룹" button for a new group, and the tag chips that switch a tag word in the search. Keeps no
// state of its own: the owner rebuilds it. UI thread.
class GroupSidebar : public QWidget
{
    Q_OBJECT
public:
    GroupSidebar(const Services &services, const AppLocalizations &l10n, QWidget *parent = nullptr);

    void rebuild(const GroupFilter &filter, const QString &search, std::function<void(GroupFilter)> setFilter,
                 std::function<void(const QString &)> toggleTag);
    const QList<GroupRow *> &rows() const { return m_rows; }

    static constexpr int sidebarWidth = 200;

private:
    void addRow(GroupRow *row);

    const Services &m_services;
    const AppLocalizations &m_l10n;
    QVBoxLayout *m_column;
    QList<GroupRow *> m_rows;
};

} // namespace vt
