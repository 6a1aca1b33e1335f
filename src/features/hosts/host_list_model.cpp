/*
 * Holds the hosts list from prepared rows to mouse input. hostListEntries turns hosts into entries
 * with their search text ready, HostListModel stores them and tracks the current and checked hosts
 * by id, and HostFilterModel passes on the rows its HostFilter accepts. HostRowDelegate computes
 * one layout per row, which both its painting and the view's hit tests use, so what is drawn and
 * what can be pressed stay together. HostTableView reports presses as signals carrying the host id
 * and starts drags. Ids rather than rows link the parts, because rows move when the list is filled
 * again.
 */
#include "features/hosts/host_list_model.h"

#include "app/hosts/host_book.h"
#include "features/hosts/group_dialog.h"
#include "features/shell/shell_icons.h"
#include "features/terminal/host_picker.h"
#include "l10n/app_localizations.h"
#include "ui/kit/grade_badge.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/tag_chip.h"
#include "ui/kit/term_check.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"
#include "ui/theme/text_style.h"

#include <QApplication>
#include <QDrag>
#include <QFontMetricsF>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <cmath>

namespace vt {

namespace {

// Above this many runs of rows that went or came, one reset is cheaper than the runs.
constexpr int kHostListMaxRuns = 64;

TextStyle miniBadgeStyle(const QColor &color)
{
    return kestrowTextIn(color, 11, false, 600);
}

// Rounds the text up to whole pixels and adds 6 on each side: a text of 20.3 gives 21 + 12 = 33.
// The colour passed here is irrelevant, since only the font is measured.
int miniBadgeWidth(const QString &text)
{
    return int(std::ceil(QFontMetricsF(miniBadgeStyle(Qt::black).font()).horizontalAdvance(text))) + 12;
}

// A small rounded text mark: "EC2", "충돌", "열림".
void paintMiniBadge(QPainter &p, const QRect &box, const QString &text, const QColor &fg, const QColor &bg)
{
    paintRoundedBox(p, QRectF(box), 6, bg, QColor());
    const TextStyle s = miniBadgeStyle(fg);
    const qreal w = QFontMetricsF(s.font()).horizontalAdvance(text);
    // QRect::center() rounds down to a whole pixel. For a box 21 wide at x 10 it gives 20, and the
    // added 0.5 brings that to the true middle, 20.5.
    drawTextLine(p, s, box.center().x() + 0.5 - w / 2, box.center().y() + 0.5, text);
}

} // namespace

// --- entries and the filter ---

QList<HostListEntry> hostListEntries(const HostBook &book, const QSet<QString> &live, const QSet<QString> &conflicts)
{
    // The book is captured by reference, which is enough because the path function is used only
    // during this call.
    return hostListEntries(
        book.hosts(), book.groups(), [&book](const std::optional<QString> &id) { return book.groupPath(id); }, live,
        conflicts);
}

QList<HostListEntry> hostListEntries(const QList<Host> &hosts, const QList<HostGroup> &groups,
                                     const std::function<QString(const std::optional<QString> &)> &groupPath,
                                     const QSet<QString> &live, const QSet<QString> &conflicts)
{
    // Tells hosts in an existing group from hosts whose group id is no longer in the list; the
    // latter get inLivingGroup false and so count as ungrouped in the filter.
    QSet<QString> groupIds;
    for (const HostGroup &g : groups)
        groupIds.insert(g.id);
    QHash<QString, QString> paths; // by group id
    QList<HostListEntry> out;
    out.reserve(hosts.size());
    for (const Host &h : hosts) {
        HostListEntry e;
        e.host = h;
        if (h.groupId) {
            // A group's path is worked out for the first host that needs it and reused afterwards:
            // 500 hosts in 3 groups cost 3 calls of groupPath.
            auto found = paths.constFind(*h.groupId);
            if (found == paths.constEnd())
                found = paths.insert(*h.groupId, groupPath(h.groupId));
            e.groupPath = *found;
            e.inLivingGroup = groupIds.contains(*h.groupId);
        }
        e.live = live.contains(h.id);
        e.conflict = conflicts.contains(h.id);
        // The group path goes into the search text, so it has to be set before this line. Text and
        // tags are prepared once here, which spares the filter from building them on each
        // keystroke.
        e.searchText = HostQuery::searchText(h, e.groupPath);
        e.tags = HostQuery::lowerTags(h);
        out.append(std::move(e));
    }
    return out;
}

// The subtree is taken from `groups` at this moment. When groups are added, moved or removed, a
// new filter has to be made.
HostFilter::HostFilter(const QList<HostGroup> &groups, const QString &search, GroupFilter group,
                       std::optional<ServerGrade> grade)
    : m_query(search)
    , m_group(std::move(group))
    , m_grade(grade)
{
    if (m_group.kind == GroupFilter::Kind::in)
        m_subtree = groupSubtree(groups, m_group.groupId);
}

// Filtering by "no group" is a restriction as well, so only Kind::all counts as open here.
bool HostFilter::acceptsAll() const
{
    return m_query.isEmpty() && m_group.kind == GroupFilter::Kind::all && !m_grade;
}

// The conditions all have to hold, and the cheap comparisons come before the text match.
bool HostFilter::accepts(const HostListEntry &e) const
{
    if (m_grade && e.host.grade != *m_grade)
        return false;
    if (m_group.kind == GroupFilter::Kind::none && e.inLivingGroup)
        return false;
    // A host passes when its group is in the subtree of the chosen one; a host without a group
    // never does.
    if (m_group.kind == GroupFilter::Kind::in && !(e.host.groupId && m_subtree.contains(*e.host.groupId)))
        return false;
    return m_query.matches(e.tags, e.searchText);
}

// --- HostListModel ---

HostListModel::HostListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int HostListModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is one of the rows, and rows have no children.
    return parent.isValid() ? 0 : int(m_entries.size());
}

QVariant HostListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_entries.size())
        return {};
    const HostListEntry &e = *m_entries[index.row()];
    switch (role) {
    case Qt::DisplayRole:
    case Qt::AccessibleTextRole:
        return e.host.name;
    case Qt::CheckStateRole:
        // Marks are looked up by host id rather than stored in the entry, so they outlast a reset
        // or a move of the row.
        return m_checked.contains(e.host.id) ? Qt::Checked : Qt::Unchecked;
    case hostIdRole:
        return e.host.id;
    case currentRole:
        // With no current host the optional is empty and compares unequal to any id.
        return m_current == e.host.id;
    default:
        return {};
    }
}

Qt::ItemFlags HostListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDragEnabled
           | Qt::ItemNeverHasChildren;
}

// Rebuilds the map from host id to row. It must run after any change to the order or number of
// entries; should an id occur twice, the later row wins.
void HostListModel::reindex()
{
    m_rows.clear();
    m_rows.reserve(m_entries.size());
    for (int i = 0; i < m_entries.size(); ++i)
        m_rows.insert(m_entries[i]->host.id, i);
}

// Moves the list to `next` with as few signals as it can, so that the view keeps its place. From A
// B C D to A X C D Y, row 1 is removed, X goes in at 1 and Y at 4, and A, C and D are signalled
// only if their content differs. A changed order or too many runs falls back to a reset.
void HostListModel::setEntries(QList<HostListEntry> next)
{
    // A first fill keeps nothing: one reset is the cheapest way in.
    if (m_entries.isEmpty()) {
        resetTo(std::move(next));
        return;
    }
    QSet<QString> nextIds;
    nextIds.reserve(next.size());
    for (const HostListEntry &e : next)
        nextIds.insert(e.host.id);

    // Plan: runs of rows that go, then check that the rows that stay keep their order with the
    // new hosts between them.
    QList<std::pair<int, int>> removals; // [first, last], ascending
    QList<QString> kept;
    // Neighbouring rows that go are joined into one run: rows 2, 3 and 4 become [2, 4] and later
    // cost a single removal.
    for (int i = 0; i < m_entries.size(); ++i) {
        if (nextIds.contains(m_entries[i]->host.id)) {
            kept << m_entries[i]->host.id;
        } else if (!removals.isEmpty() && removals.last().second == i - 1) {
            removals.last().second = i;
        } else {
            removals.append({i, i});
        }
    }
    QList<std::pair<int, int>> insertions; // [first, last] in the new order, ascending
    bool reordered = false;
    int j = 0;
    // Walks the new order with j pointing at the next kept host. An id the old list has but that
    // isn't next in line means the order changed: from A B to B A, B comes up while A is expected.
    // This needs m_rows to hold the old rows still.
    for (int i = 0; i < next.size() && !reordered; ++i) {
        const QString &id = next[i].host.id;
        if (j < kept.size() && kept[j] == id) {
            ++j;
        } else if (m_rows.contains(id)) {
            reordered = true;
        } else if (!insertions.isEmpty() && insertions.last().second == i - 1) {
            insertions.last().second = i;
        } else {
            insertions.append({i, i});
        }
    }
    // It is runs that count, not rows, so a thousand new hosts standing together are one
    // insertion.
    if (reordered || removals.size() + insertions.size() > kHostListMaxRuns) {
        resetTo(std::move(next));
        return;
    }

    // Goes from the last run to the first so that positions still to be used stay valid. With [1,
    // 1] and [3, 4], removing row 1 first would shift the second run to [2, 3].
    for (auto run = removals.crbegin(); run != removals.crend(); ++run) {
        beginRemoveRows({}, run->first, run->second);
        m_entries.remove(run->first, run->second - run->first + 1);
        endRemoveRows();
    }
    // Remembers which entries of `next` are moved out by the insertions, so that the comparison at
    // the end doesn't read them.
    std::vector<bool> inserted(next.size(), false);
    // Ascending order matters here: the positions are those of the finished list, and they fit
    // only once everything before a run is in place.
    for (const auto &[first, last] : insertions) {
        std::fill(inserted.begin() + first, inserted.begin() + last + 1, true);
        beginInsertRows({}, first, last);
        for (int i = first; i <= last; ++i)
            m_entries.insert(i, std::make_shared<const HostListEntry>(std::move(next[i])));
        endInsertRows();
    }
    // Must wait until the plan above has used the old map, and come before dataChanged, whose
    // receivers may look up rows by id.
    reindex();
    // The rows that stayed take their new content where they are.
    int changedFrom = -1;
    // Runs one step past the last row, where nothing counts as changed, to send off a run that
    // reaches the end. Changes in rows 3, 4 and 5 give one signal for 3 to 5.
    for (int i = 0; i <= next.size(); ++i) {
        const bool changed = i < next.size() && !inserted[i] && !(*m_entries[i] == next[i]);
        if (changed) {
            // Entries are shared as const, so a changed one is replaced as a whole instead of
            // being written to.
            m_entries[i] = std::make_shared<const HostListEntry>(std::move(next[i]));
            if (changedFrom < 0)
                changedFrom = i;
        } else if (changedFrom >= 0) {
            Q_EMIT dataChanged(index(changedFrom), index(i - 1));
            changedFrom = -1;
        }
    }
}

// The current and checked ids are left alone, so a host that comes back in the new list is still
// marked.
void HostListModel::resetTo(QList<HostListEntry> next)
{
    beginResetModel();
    m_entries.clear();
    m_entries.reserve(next.size());
    for (HostListEntry &e : next)
        m_entries.append(std::make_shared<const HostListEntry>(std::move(e)));
    // Has to precede endResetModel: the table view looks up its former top row by id as soon as
    // the reset is announced.
    reindex();
    endResetModel();
}

// Announces that the look of these hosts changed. More than 64 ids get one signal over the whole
// list instead of one each; ids without a row are skipped.
void HostListModel::changedRows(const QSet<QString> &ids)
{
    if (ids.size() > kHostListMaxRuns) {
        if (!m_entries.isEmpty())
            Q_EMIT dataChanged(index(0), index(int(m_entries.size()) - 1));
        return;
    }
    for (const QString &id : ids)
        if (const int row = rowOf(id); row >= 0)
            Q_EMIT dataChanged(index(row), index(row));
}

void HostListModel::setMarks(const std::optional<QString> &current, const QSet<QString> &checked)
{
    // The hosts checked in exactly one of the two sets: going from a, b to b, c touches a and c,
    // while b needs no repaint.
    QSet<QString> touched = (m_checked - checked) + (checked - m_checked);
    // Both the host that loses the current mark and the one that gains it have to be painted
    // again.
    if (current != m_current) {
        if (m_current)
            touched.insert(*m_current);
        if (current)
            touched.insert(*current);
    }
    // The new marks are stored before the signals go out, because the view reads them back when it
    // repaints.
    m_current = current;
    m_checked = checked;
    changedRows(touched);
}

// --- HostFilterModel ---

HostFilterModel::HostFilterModel(QObject *parent)
    : QSortFilterProxyModel(parent)
{
    // Rows are tested again when the source reports new content, so an edited host enters or
    // leaves the filtered list without another setFilter.
    setDynamicSortFilter(true);
}

void HostFilterModel::setFilter(HostFilter filter)
{
    m_filter = std::move(filter);
    // Rows come and go one range at a time instead of through a reset, so the view hears
    // rowsInserted and rowsRemoved and can refit its height.
    invalidateRowsFilter();
}

bool HostFilterModel::filterAcceptsRow(int sourceRow, const QModelIndex &) const
{
    // An open filter is answered without touching the entry, which keeps the common unfiltered
    // list cheap.
    return m_filter.acceptsAll() || m_filter.accepts(hosts()->entry(sourceRow));
}

// --- HostRowDelegate ---

HostRowDelegate::HostRowDelegate(const AppLocalizations &l10n, QObject *parent)
    : QStyledItemDelegate(parent)
    , m_l10n(l10n)
{
}

QSize HostRowDelegate::sizeHint(const QStyleOptionViewItem &, const QModelIndex &) const
{
    // As narrow as can be: the list view widens every row to its viewport.
    return {1, rowHeight};
}

// The single source of a row's geometry, used for painting, for presses and by rowLayout; a change
// here moves the hit areas along with the picture. Parts that don't apply, such as the open badge
// of a host that isn't live, stay empty rectangles, and callers test for that.
HostRowLayout HostRowDelegate::layout(const QRect &row, const HostListEntry &e) const
{
    HostRowLayout l;
    constexpr int gap = 12;
    const int cy = row.center().y();
    int x = row.left() + 16;
    // QRect::right() is the last pixel inside, so 1 is added to get the edge before taking off the
    // margin of 12.
    const int right = row.right() + 1 - 12;
    l.check = QRect(x, cy - 10, 20, 20);
    x += 20 + gap;
    const int gradeW = m_wide ? gradeWidth : gradeNarrowWidth;
    const int columns = m_wide ? 7 : 5; // after the check box
    const int stretch = m_wide ? 10 : 7;
    // What is left for the stretching columns after the fixed widths and the gaps. It stops at 0,
    // so a very narrow row gives empty cells instead of negative widths.
    const int free = std::max(0, right - x - gradeW - actionsWidth - (columns - 1) * gap);
    // Hands out the next column and moves x past it and its gap. The parts must add up to
    // `stretch`: 3 + 2 + 2 + 2 + 1 = 10 in the wide table, 3 + 2 + 2 = 7 in the narrow one. With
    // 500 free the wide name gets 150 and the address 100.
    const auto take = [&](int parts) {
        const int w = free * parts / stretch;
        const QRect r(x, row.top(), w, row.height());
        x += w + gap;
        return r;
    };
    l.name = take(3);
    l.grade = QRect(x, row.top(), gradeW, row.height());
    x += gradeW + gap;
    if (m_wide)
        l.group = take(2);
    l.address = take(2);
    l.tags = take(2);
    if (m_wide)
        l.ai = take(1);
    l.menu = QRect(right - 28, cy - 14, 28, 28);
    // Sits 6 to the left of the menu, inside the space set aside for the actions: with the menu at
    // 960 and a badge 40 wide it starts at 914.
    if (e.live) {
        const int w = miniBadgeWidth(m_l10n.hostsBadgeOpen());
        l.open = QRect(l.menu.left() - 6 - w, cy - 9, w, 18);
    }

    // The name's line: the name, then its badges; the path under it in the narrow table.
    const bool pathUnder = !m_wide && !e.groupPath.isEmpty();
    // Makes room for two lines: the name moves up by 8 and the path begins 2 below the row's
    // centre.
    const int nameCy = pathUnder ? cy - 8 : cy;
    // The order is a contract with paint, which takes the rectangles one by one: EC2 first, then
    // the conflict.
    QStringList badges;
    if (e.host.source)
        badges << m_l10n.hostsBadgeEc2();
    if (e.conflict)
        badges << m_l10n.hostsBadgeConflict();
    int badgesW = 0;
    for (const QString &b : badges)
        badgesW += 6 + miniBadgeWidth(b);
    const QFontMetricsF nameFm(kestrowTextIn(Qt::black, 14, false, 600).font());
    // The badges get their width first and the name takes the rest. In a cell of 150 with 60 for
    // badges, a name of 120 is cut to 90 and the first badge starts at 96. The font must be the
    // one paint draws the name with, or the badges drift from its end.
    const int nameW = std::min(int(std::ceil(nameFm.horizontalAdvance(e.host.name))),
                               std::max(0, l.name.width() - badgesW));
    int bx = l.name.left() + nameW;
    for (const QString &b : badges) {
        const int w = miniBadgeWidth(b);
        l.badges << QRect(bx + 6, nameCy - 9, w, 18);
        bx += 6 + w;
    }
    // The conflict badge was added last, so the last rectangle is its own; it doubles as the area
    // that can be pressed.
    if (e.conflict)
        l.conflict = l.badges.last();
    if (pathUnder)
        l.path = QRect(l.name.left(), cy + 2, l.name.width(), 15);
    return l;
}

void HostRowDelegate::paint(QPainter *p, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    // The delegate draws straight from the host entries, so it works only on a HostFilterModel;
    // for another model the row stays blank.
    const auto *proxy = qobject_cast<const HostFilterModel *>(index.model());
    if (!proxy)
        return;
    const int row = proxy->mapToSource(index).row();
    const HostListModel *hosts = proxy->hosts();
    const HostListEntry &e = hosts->entry(row);
    const bool checked = hosts->isChecked(row);
    const bool current = hosts->isCurrent(row);
    const Sem &sem = Tokens::c(option.widget);
    const QRect r = option.rect;
    const HostRowLayout l = layout(r, e);

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (current || checked) {
        QColor tint = sem.accentBg;
        // A checked row keeps the light tint even when it is current.
        if (checked)
            tint.setAlphaF(tint.alphaF() * 0.55);
        p->setPen(Qt::NoPen);
        p->setBrush(tint);
        p->drawRoundedRect(QRectF(r).adjusted(4, 2, -4, -2), 8, 8);
        // The bar at the left edge marks the current row only while it isn't checked.
        if (current && !checked) {
            p->setBrush(sem.accent);
            p->drawRoundedRect(QRectF(r.left() + 4, r.top() + 10, 3, r.height() - 20), 1.5, 1.5);
        }
    }
    paintCheckBox(*p, QRectF(l.check), checked ? Qt::Checked : Qt::Unchecked, false, sem);

    const int cy = r.center().y();
    // Follows the choice made in layout: a path rectangle exists only when the name was moved up
    // for it.
    const int nameCy = l.path.isEmpty() ? cy : cy - 8;
    int badgesW = 0;
    for (const QRect &b : l.badges)
        badgesW += 6 + b.width();
    // Cuts the name where the badges need the room, and keeps a positive width even when they fill
    // the cell.
    drawTextLine(*p, kestrowTextIn(sem.text, 14, false, 600), l.name.left(), nameCy, e.host.name,
                 std::max(1, l.name.width() - badgesW));
    // Advances only when the EC2 badge is present, so a row with just a conflict uses the first
    // rectangle.
    int badge = 0;
    if (e.host.source)
        paintMiniBadge(*p, l.badges[badge++], m_l10n.hostsBadgeEc2(), sem.info, sem.infoBg);
    if (e.conflict)
        paintMiniBadge(*p, l.badges[badge], m_l10n.hostsBadgeConflict(), sem.warn, sem.warnBg);
    if (!l.path.isEmpty())
        drawTextLine(*p, kestrowTextIn(sem.muted, 11), l.path.left(), l.path.center().y(), e.groupPath,
                     l.path.width());

    const QString grade = gradeLabel(m_l10n, e.host.grade);
    // The wide table shows the grade's label, cut to its column; the narrow one only a bar 3 wide
    // and 12 high.
    const QRectF gradeBox = m_wide ? QRectF(l.grade.left(), cy - 10, std::min<qreal>(gradeBadgeWidth(grade), l.grade.width()), 20)
                                   : QRectF(l.grade.left(), cy - 6, 3, 12);
    paintGradeBadge(*p, gradeBox, e.host.grade, grade, !m_wide, sem);

    const TextStyle cell = kestrowTextIn(sem.textSub, 13);
    if (m_wide)
        drawTextLine(*p, cell, l.group.left(), cy, e.groupPath, l.group.width());
    drawTextLine(*p, kestrowTextIn(sem.textSub, 12, true), l.address.left(), cy, pickDetail(e.host),
                 l.address.width());

    // Tags: as many chips as the table shows, then "+n" for the rest.
    p->save();
    // Chips are drawn at their full width, so the clip keeps a long tag from running into the next
    // column. The inner save and restore limit it to the tags.
    p->setClipRect(l.tags);
    const int shownTags = m_wide ? 3 : 1;
    qreal tx = l.tags.left();
    for (const QString &tag : e.host.tags.mid(0, shownTags)) {
        const qreal w = tagChipWidth(tag);
        paintTagChip(*p, QRectF(tx, cy - TagChip::chipHeight / 2.0, w, TagChip::chipHeight), tag, false, sem);
        tx += w + 4;
    }
    // A host with 5 tags shows 3 and "+2" in the wide table, 1 and "+4" in the narrow one.
    if (e.host.tags.size() > shownTags)
        drawTextLine(*p, cell, tx, cy, QStringLiteral("+%1").arg(e.host.tags.size() - shownTags));
    p->restore();

    if (m_wide && e.host.aiAccount)
        drawTextLine(*p, cell, l.ai.left(), cy, e.host.aiAccount->username, l.ai.width());
    if (e.live)
        paintMiniBadge(*p, l.open, m_l10n.hostsBadgeOpen(), sem.ok, sem.okBg);
    // The icon is rendered for the screen's pixel ratio to stay sharp; without a widget to ask, 1
    // is assumed.
    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    const QPixmap more = tintedIcon(shellIcon(ShellIcon::more), 16, sem.textSub, dpr);
    p->drawPixmap(QPointF(l.menu.center().x() - 7.5, l.menu.center().y() - 7.5), more);
    p->restore();
}

// --- HostTableView ---

HostTableView::HostTableView(HostFilterModel *model, HostRowDelegate *delegate, QWidget *parent)
    : QListView(parent)
    , m_delegate(delegate)
{
    setObjectName(QStringLiteral("hostsRows"));
    // The view takes over the delegate and deletes it with itself, so a delegate can't be shared
    // between tables.
    delegate->setParent(this);
    setModel(model);
    setItemDelegate(delegate);
    // Holds because sizeHint gives the same height for any row; it lets the view measure one row
    // instead of all of them.
    setUniformItemSizes(true);
    // Highlighting comes from the marks in HostListModel, so the view's own selection is switched
    // off.
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setFocusPolicy(Qt::NoFocus);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    verticalScrollBar()->setSingleStep(HostRowDelegate::rowHeight / 2);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
    // A reset (a rename reorders the book) keeps the row that was first in view.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        // The host's id is kept rather than the index, since a reset makes indexes invalid.
        const QModelIndex top = indexAt(QPoint(1, 1));
        m_topId = top.isValid() ? top.data(HostListModel::hostIdRole).toString() : QString();
    });
    // Connected after setModel, so the view's own handling of the reset runs first and the scroll
    // starts from the new rows. If the host is gone or filtered out, nothing is scrolled.
    connect(model, &QAbstractItemModel::modelReset, this, [this] {
        if (const QModelIndex top = indexOf(m_topId); top.isValid())
            scrollTo(top, QAbstractItemView::PositionAtTop);
    });
    for (const auto signal : {&QAbstractItemModel::rowsInserted, &QAbstractItemModel::rowsRemoved})
        connect(model, signal, this, &HostTableView::fitRows);
    connect(model, &QAbstractItemModel::modelReset, this, &HostTableView::fitRows);
    connect(model, &QAbstractItemModel::layoutChanged, this, &HostTableView::fitRows);
    // Rows the model already has send no signal, so the first fit is made by hand.
    fitRows();
}

// Counts the rows that pass the filter, not all hosts.
int HostTableView::contentHeight() const
{
    return model()->rowCount() * HostRowDelegate::rowHeight;
}

// Limits the height to the rows, so that the list ends at its last one instead of leaving an empty
// area below. An empty list keeps a limit of 1.
void HostTableView::fitRows()
{
    setMaximumHeight(std::max(1, contentHeight()));
    updateGeometry();
}

QSize HostTableView::sizeHint() const
{
    // Asks for the height of all rows up to rowsHinted of them; beyond that the list scrolls.
    return {QListView::sizeHint().width(), std::min(contentHeight(), rowsHinted * HostRowDelegate::rowHeight)};
}

QSize HostTableView::minimumSizeHint() const
{
    // Can be squeezed down to two rows, or to its one row if it has no more.
    return {0, std::min(contentHeight(), 2 * HostRowDelegate::rowHeight)};
}

// Gives an invalid index both for an unknown host and for one the filter hides, so callers need a
// single check.
QModelIndex HostTableView::indexOf(const QString &hostId) const
{
    const int row = filtered()->hosts()->rowOf(hostId);
    if (row < 0)
        return {};
    return filtered()->mapFromSource(filtered()->hosts()->index(row));
}

// The rectangles are in the viewport's coordinates and may lie outside the visible part when the
// row is scrolled away.
std::optional<HostRowLayout> HostTableView::rowLayout(const QString &hostId) const
{
    const QModelIndex index = indexOf(hostId);
    if (!index.isValid())
        return std::nullopt;
    return m_delegate->layout(visualRect(index), filtered()->hosts()->entry(filtered()->mapToSource(index).row()));
}

// Sorts a press by what lies under it and sends one signal for it. The base class isn't called, so
// none of the view's own press handling takes place.
void HostTableView::mousePressEvent(QMouseEvent *e)
{
    m_pressAt.reset();
    const QModelIndex index = indexAt(e->position().toPoint());
    if (e->button() != Qt::LeftButton || !index.isValid())
        return;
    const HostListEntry &entry = filtered()->hosts()->entry(filtered()->mapToSource(index).row());
    const HostRowLayout l = m_delegate->layout(visualRect(index), entry);
    const QPoint at = e->position().toPoint();
    // The area reaches 4 beyond the box on each side, which makes a target of 28 out of a box of
    // 20.
    if (l.check.adjusted(-4, -4, 4, 4).contains(at)) {
        Q_EMIT checkPressed(entry.host.id);
    } else if (l.menu.contains(at)) {
        // The rectangle is passed in screen coordinates, so the receiver can place a menu without
        // knowing this view.
        Q_EMIT menuPressed(entry.host.id, QRect(viewport()->mapToGlobal(l.menu.topLeft()), l.menu.size()));
    } else if (!l.conflict.isEmpty() && l.conflict.contains(at)) {
        Q_EMIT conflictPressed(entry.host.id);
    } else {
        // Only a press on the plain row arms a drag; one on the box, the menu or the conflict
        // badge leaves m_pressAt empty. The id is copied before the signal, as its receivers may
        // change the list.
        m_pressAt = at;
        m_pressedId = entry.host.id;
        Q_EMIT rowPressed(entry.host.id);
    }
}

// Decides once per press whether the movement is a drag. With a threshold of 10, a move of 12
// across and 5 down starts one, while 5 across and 12 down, or 12 both ways, gives it up until the
// next press.
void HostTableView::mouseMoveEvent(QMouseEvent *e)
{
    if (!m_pressAt || !(e->buttons() & Qt::LeftButton))
        return;
    const QPoint delta = e->position().toPoint() - *m_pressAt;
    const int threshold = QApplication::startDragDistance();
    if (std::abs(delta.x()) >= threshold && std::abs(delta.x()) > std::abs(delta.y())) {
        // Cleared before the drag starts, so that later moves can't start a second one from the
        // same press.
        m_pressAt.reset();
        // The row is looked up afresh, because the list may have changed since the press; a host
        // that is gone isn't dragged.
        const int row = filtered()->hosts()->rowOf(m_pressedId);
        if (row >= 0)
            startDrag(m_pressedId, filtered()->hosts()->entry(row).host.name);
    } else if (std::abs(delta.y()) >= threshold) {
        // Vertical movement belongs to the list's scrolling, not to a drag.
        m_pressAt.reset();
    }
}

void HostTableView::mouseReleaseEvent(QMouseEvent *)
{
    m_pressAt.reset();
}

void HostTableView::mouseDoubleClickEvent(QMouseEvent *e)
{
    const QModelIndex index = indexAt(e->position().toPoint());
    if (e->button() != Qt::LeftButton || !index.isValid())
        return;
    const HostListEntry &entry = filtered()->hosts()->entry(filtered()->mapToSource(index).row());
    const HostRowLayout l = m_delegate->layout(visualRect(index), entry);
    const QPoint at = e->position().toPoint();
    // A quick second press on the box or the menu is another press of it, not a connect.
    if (l.check.adjusted(-4, -4, 4, 4).contains(at) || l.menu.contains(at)
        || (!l.conflict.isEmpty() && l.conflict.contains(at))) {
        // Qt delivers the second press of a fast pair as a double click instead of a press, so it
        // is handed on; two quick clicks on the check box thus count as two.
        mousePressEvent(e);
        return;
    }
    // A double press is a finished action, so moving on with the button held doesn't turn into a
    // drag.
    m_pressAt.reset();
    Q_EMIT rowDoublePressed(entry.host.id);
}

void HostTableView::startDrag(const QString &hostId, const QString &name)
{
    auto *data = new QMimeData;
    data->setData(QString::fromLatin1(kHostDragMime), hostId.toUtf8());
    // A raised card with the host name under the pointer.
    const Sem &sem = Tokens::c(this);
    QFont f = font();
    f.setPixelSize(13);
    f.setWeight(QFont::DemiBold);
    // The text gets 16 on each side and the card at most 260: a name 300 wide is shortened to fit
    // 228.
    const QSize size(std::min(QFontMetrics(f).horizontalAdvance(name) + 32, 260), 34);
    const qreal dpr = devicePixelRatioF();
    // The pixmap is made in device pixels: at a ratio of 2, a card of 100 by 34 takes 200 by 68,
    // while the painter below goes on using the logical size.
    QPixmap card(size * dpr);
    card.setDevicePixelRatio(dpr);
    card.fill(Qt::transparent);
    {
        // The block ends the painter before the pixmap is handed to the drag.
        QPainter p(&card);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(sem.lineStrong, 1));
        p.setBrush(sem.surface);
        p.drawRoundedRect(QRectF(0.5, 0.5, size.width() - 1, size.height() - 1), 10, 10);
        p.setFont(f);
        p.setPen(sem.text);
        p.drawText(QRect(QPoint(16, 0), size - QSize(32, 0)), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetrics(f).elidedText(name, Qt::ElideRight, size.width() - 32));
    }
    // The last drag stays with the view until the next one starts.
    delete m_drag;
    auto *drag = new QDrag(this);
    m_drag = drag;
    // The drag takes ownership of the data, so it isn't deleted here.
    drag->setMimeData(data);
    drag->setPixmap(card);
    // Holds the card at the start of its text, halfway down its height.
    drag->setHotSpot(QPoint(16, size.height() / 2));
    // Returns only after the drop or a cancel, and events go on being handled meanwhile. hostId
    // and name refer to data that may be replaced in that time, so neither may be read after this
    // line.
    drag->exec(Qt::MoveAction);
}

} // namespace vt
