/*
 * Turns the flat list of host groups into an indented tree and builds the sidebar that filters,
 * edits and accepts dropped hosts. Each rebuild() reads the hosts, groups and tags from the book
 * once, orders the groups with sidebarGroups() and gives every row closures bound to its own
 * group. A press goes back to the owner through setFilter, a drop goes to moveHostToGroup(), and
 * the edit actions open the group dialog. Saves and dialogs run detached, so the sidebar shows
 * their result after the owner's next rebuild().
 */
#include "features/hosts/group_sidebar.h"

#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "domain/async/detached.h"
#include "domain/rules/host_query.h"
#include "features/hosts/group_dialog.h"
#include "features/hosts/host_form_parts.h"
#include "features/shell/shell_icons.h"
#include "l10n/app_localizations.h"
#include "ui/kit/column.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/kestrow_icon_button.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/tag_chip.h"
#include "ui/kit/term_button.h"
#include "ui/theme/term_theme.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>

#include <functional>

namespace vt {

Q_LOGGING_CATEGORY(lcGroupSidebar, "vt.features.groupsidebar")

QList<SidebarGroup> sidebarGroups(const QList<HostGroup> &groups)
{
    // All known ids, so that a group whose parent no longer exists can be recognised and shown at
    // the top level instead of vanishing.
    QSet<QString> ids;
    for (const HostGroup &g : groups)
        ids.insert(g.id);
    QList<SidebarGroup> out;
    QSet<QString> placed;
    // A std::function, because the lambda has to call itself. With A at the top, B under A and C
    // under a missing parent, the result is A at depth 0, B at 1 and C at 0.
    std::function<void(const QList<HostGroup> &, int)> walk = [&](const QList<HostGroup> &level, int depth) {
        for (const HostGroup &g : level) {
            // An id that occurs twice in the input is listed at its first place, and its children
            // are not walked again.
            if (placed.contains(g.id))
                continue;
            placed.insert(g.id);
            out << SidebarGroup{g, depth};
            // The whole input is scanned for each placed group, which keeps siblings in input
            // order. A group without a parent never matches here, since an empty optional is
            // unequal to any id.
            QList<HostGroup> children;
            for (const HostGroup &c : groups)
                if (c.parentId == g.id)
                    children << c;
            walk(children, depth + 1);
        }
    };
    // Groups that are each other's parents all have a living parent, so none of them enters this
    // list and the walk never reaches them.
    QList<HostGroup> top;
    for (const HostGroup &g : groups)
        if (!g.parentId || !ids.contains(*g.parentId))
            top << g;
    walk(top, 0);
    return out;
}

void moveHostToGroup(HostBook &book, const QString &hostId, const std::optional<QString> &groupId)
{
    const auto host = book.host(hostId);
    if (!host)
        return;
    // The host goes through its JSON form so that one key can be changed while the rest of what
    // toJson() writes is carried over.
    Json form = host->toJson();
    // Erased first, so that the former group cannot survive when groupId is empty.
    form.erase("group_id");
    json::putOptional(form, "group_id", groupId);
    Host moved = Host::fromJson(hostId, form);
    // The task gets its own copy of the host, but the book by reference: the book must outlive the
    // save, which can still be running after this function returns.
    detach(startedTask([&book, moved] { return book.saveHost(moved); }), lcGroupSidebar(),
           QStringLiteral("호스트 옮기기 실패: "));
}

// --- GroupRow ---

namespace {
constexpr int kGroupRowHeight = 32;
// Added per level to a base margin of 10, so a row at depth 2 starts its label at 10 + 2 * 14 =
// 38.
constexpr int kGroupIndent = 14;
} // namespace

GroupRow::GroupRow(Options options, const QString &editTooltip, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
{
    setObjectName(QStringLiteral("groupRow"));
    // An empty string still counts as a value here, which is how the row for hosts without a group
    // takes drops.
    setAcceptDrops(m_options.dropGroupId.has_value());
    setCursor(Qt::PointingHandCursor);
    // Makes Qt send the hover events that event() turns into repaints.
    setAttribute(Qt::WA_Hover);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(10 + m_options.depth * kGroupIndent, 0, 8, 0);
    line->setSpacing(6);
    auto *label = new StyledText(m_options.label, this);
    label->size(13).weight(m_options.selected ? 600 : 400).maxLines(1);
    // Muted wins over selected for the colour; a selected muted row is recognised by its heavier
    // weight and its fill.
    label->role(m_options.muted ? &Sem::muted : (m_options.selected ? &Sem::accent : &Sem::text));
    // Label and count let the mouse through, so a press on the text reaches the row's own
    // handlers.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(label, 1);
    if (m_options.selected && m_options.onEdit) {
        auto *edit =
            new KestrowIconButton(shellIcon(ShellIcon::more), editTooltip, m_options.onEdit, false, 22, 14, this);
        edit->setObjectName(QStringLiteral("groupEdit"));
        m_edit = edit;
        line->addWidget(edit);
    }
    auto *count = new StyledText(QString::number(m_options.count), this);
    count->size(12).mono().role(&Sem::faint);
    count->setAttribute(Qt::WA_TransparentForMouseEvents);
    line->addWidget(count);
}

QSize GroupRow::sizeHint() const
{
    return {GroupSidebar::sidebarWidth, kGroupRowHeight};
}

// The drag highlight comes before selection, and selection before hover. A row in none of these
// states keeps the transparent fill and draws nothing.
void GroupRow::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box = QRectF(rect()).adjusted(0, 1, 0, -1);
    QColor fill = Qt::transparent;
    if (m_dropHover)
        fill = sem.accentBg;
    else if (m_options.selected)
        fill = sem.accentBg;
    else if (underMouse())
        fill = sem.hover;
    if (fill.alpha() > 0) {
        p.setPen(Qt::NoPen);
        p.setBrush(fill);
        p.drawRoundedRect(box, 8, 8);
    }
    if (m_dropHover) {
        // The pen is centred on its path, so insetting by half of its 1.5 width keeps the outline
        // inside the filled box.
        p.setPen(QPen(sem.accent, 1.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 8, 8);
    }
}

bool GroupRow::event(QEvent *e)
{
    // paintEvent() reads underMouse(), so the row must repaint when the pointer enters or leaves.
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
        update();
    return QWidget::event(e);
}

void GroupRow::mousePressEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && m_options.onPress) {
        auto press = m_options.onPress; // the owner may rebuild the sidebar and delete this row
        press();
        // Leaves without touching the row again, since it may be gone by now. Skipping the base
        // handler also keeps the event accepted, so it does not travel on to the parent.
        return;
    }
    QWidget::mousePressEvent(e);
}

void GroupRow::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() == Qt::LeftButton && m_options.onEdit) {
        // Copied for the same reason as in mousePressEvent(): the closure must stay alive even if
        // the row is deleted during the call.
        auto edit = m_options.onEdit;
        edit();
        return;
    }
    // Qt's base handler forwards to mousePressEvent(), so on a row without onEdit the second press
    // of a double click runs onPress again.
    QWidget::mouseDoubleClickEvent(e);
}

void GroupRow::dragEnterEvent(QDragEnterEvent *e)
{
    // Returning without accepting tells Qt that this row is no target, so no drop follows.
    if (!m_options.dropGroupId || !e->mimeData()->hasFormat(QString::fromLatin1(kHostDragMime)))
        return;
    e->acceptProposedAction();
    m_dropHover = true;
    update();
}

void GroupRow::dragLeaveEvent(QDragLeaveEvent *)
{
    m_dropHover = false;
    update();
}

void GroupRow::dropEvent(QDropEvent *e)
{
    // A drop ends the drag without a leave event, so the highlight has to be cleared here too.
    m_dropHover = false;
    update();
    if (!m_options.dropGroupId || !m_options.onDrop)
        return;
    // Mime data without this format yields an empty array, which the check below rejects.
    const QString hostId = QString::fromUtf8(e->mimeData()->data(QString::fromLatin1(kHostDragMime)));
    if (hostId.isEmpty())
        return;
    e->acceptProposedAction();
    // The row passes on just the host id; the target group is already bound inside the closure
    // that rebuild() supplied.
    m_options.onDrop(hostId);
}

// --- GroupSidebar ---

void GroupSidebar::addRow(GroupRow *row)
{
    m_rows << row;
    m_column->addWidget(row);
}

// Leaves the column empty until the first rebuild(). The services and texts are kept by reference
// and must outlive the sidebar.
GroupSidebar::GroupSidebar(const Services &services, const AppLocalizations &l10n, QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_l10n(l10n)
{
    setObjectName(QStringLiteral("groupSidebar"));
    setFixedWidth(sidebarWidth);
    m_column = formColumn(this);
}

void GroupSidebar::rebuild(const GroupFilter &filter, const QString &search, std::function<void(GroupFilter)> setFilter,
                           std::function<void(const QString &)> toggleTag)
{
    clearColumn(m_column);
    // These are plain pointers to the rows just cleared from the column, so the list has to be
    // emptied along with it.
    m_rows.clear();
    HostBook *book = m_services.find<HostBook>();
    // Without a host book the sidebar stays blank, with no "all hosts" row either.
    if (!book)
        return;
    const QList<Host> hosts = book->hosts();
    const QList<HostGroup> groups = book->groups();
    const QString editTip = m_l10n.groupEditTooltip();
    // Makes a drop handler per target group; the group id is copied into it because the handler
    // outlives this call.
    const auto drop = [book](const std::optional<QString> &groupId) {
        return [book, groupId](const QString &hostId) { moveHostToGroup(*book, hostId, groupId); };
    };

    // Hosts per group in one pass; a group's count adds those of its subtree.
    QSet<QString> groupIds;
    for (const HostGroup &g : groups)
        groupIds.insert(g.id);
    QHash<QString, int> perGroup;
    int ungrouped = 0;
    for (const Host &h : hosts) {
        if (h.groupId)
            ++perGroup[*h.groupId];
        // A host whose group was deleted counts as ungrouped. With 2 hosts in A, 1 in B below A, 1
        // in a deleted group and 1 in none, the rows show 5 for all, 3 for A, 1 for B and 2 for no
        // group.
        ungrouped += h.groupId && groupIds.contains(*h.groupId) ? 0 : 1;
    }
    addRow(new GroupRow({.label = m_l10n.hostsAll(),
                         .count = int(hosts.size()),
                         .selected = filter.kind == GroupFilter::Kind::all,
                         .onPress = [setFilter] { setFilter(GroupFilter::allGroups()); }},
                        editTip, this));
    for (const SidebarGroup &entry : sidebarGroups(groups)) {
        const QSet<QString> subtree = groupSubtree(groups, entry.group.id);
        int count = 0;
        // value() gives 0 for a group without hosts and adds no entry to the hash.
        for (const QString &id : subtree)
            count += perGroup.value(id);
        const HostGroup group = entry.group;
        const auto edit = [this, book, group] { detach(showGroupDialog(this, *book, group), lcGroupSidebar()); };
        addRow(new GroupRow({.label = group.name,
                             .count = count,
                             .selected = filter == GroupFilter::inGroup(group.id),
                             .depth = entry.depth,
                             .onPress = [setFilter, id = group.id] { setFilter(GroupFilter::inGroup(id)); },
                             .onEdit = edit,
                             .dropGroupId = group.id,
                             .onDrop = drop(group.id)},
                            editTip, this));
    }
    // Its empty dropGroupId merely switches drops on; the closure made with nullopt is what takes
    // the host out of its group.
    addRow(new GroupRow({.label = m_l10n.hostNoGroup(),
                         .count = ungrouped,
                         .selected = filter.kind == GroupFilter::Kind::none,
                         .muted = true,
                         .onPress = [setFilter] { setFilter(GroupFilter::noGroup()); },
                         .dropGroupId = QString(),
                         .onDrop = drop(std::nullopt)},
                        editTip, this));
    m_column->addSpacing(6);
    auto *addBox = new QWidget(this);
    auto *addLine = new QHBoxLayout(addBox);
    addLine->setContentsMargins(0, 0, 0, 0);
    auto *add = new TermButton(m_l10n.groupsNew(),
                               {.onPressed = [this, book] { detach(showGroupDialog(this, *book), lcGroupSidebar()); },
                                .icon = shellIcon(ShellIcon::plus),
                                .small = true},
                               addBox);
    add->setObjectName(QStringLiteral("groupNew"));
    addLine->addWidget(add);
    addLine->addStretch(1);
    m_column->addWidget(addBox);

    const QList<TagCount> tags = book->tagCounts();
    if (!tags.isEmpty()) {
        m_column->addSpacing(20);
        auto *heading = new StyledText(m_l10n.hostTagsLabel(), this);
        heading->setObjectName(QStringLiteral("tagsHeading"));
        heading->size(12).weight(500).role(&Sem::muted);
        m_column->addWidget(heading);
        m_column->addSpacing(8);
        auto *chips = new QWidget(this);
        chips->setObjectName(QStringLiteral("tagChips"));
        auto *flow = new FlowLayout(chips, 6, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        // The chips mirror the tag words of the current search; the book's tag is lowercased
        // before it is looked up among them.
        const QStringList wanted = HostQuery(search).tags();
        for (const TagCount &t : tags) {
            auto *chip = new TagChip(
                t.tag + QLatin1Char(' ') + QString::number(t.count),
                {.onTap = [toggleTag, tag = t.tag] { toggleTag(tag); }, .active = wanted.contains(t.tag.toLower())},
                chips);
            chip->setObjectName(QStringLiteral("tagChip"));
            // The visible text also contains the count, as in "db 3", so the bare tag is stored
            // separately.
            chip->setProperty("tag", t.tag);
            flow->addWidget(chip);
        }
        m_column->addWidget(chips);
    }
    // Takes up the spare height, so the rows stay packed at the top.
    m_column->addStretch(1);
}

} // namespace vt
