/*
 * Builds and paints the pieces of the EC2 instance list: the filter sidebar, the column titles,
 * the account headings, and the instance rows with their chips and icon buttons. A row is filled
 * from the book, host and opening data when it is constructed, and after that its selection and
 * hover state change while its texts stay as built. Clicks go out through the callbacks handed in,
 * and the new selection comes back through setSelected. The title row and the instance rows take
 * their cell widths from the same constants and functions, so both must add the same cells in the
 * same order.
 */
#include "features/cloud/ec2_tab_parts.h"

#include "domain/rules/ec2_rules.h"
#include "features/cloud/cloud_views.h"
#include "l10n/app_localizations.h"
#include "ui/kit/grade_badge.h"
#include "ui/kit/progress_spinner.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_check.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace vt {

// Rounds down to whole minutes, so 125 minutes and 40 seconds gives "2:05" and the last 59 seconds
// already read "0:00". Hours are not wrapped into days: 1500 minutes gives "25:00".
QString ec2TimeLeft(Instant closeAt, Instant now)
{
    // An early return keeps a past closing time from giving negative minutes, which would break
    // the "H:MM" form.
    if (closeAt <= now)
        return QStringLiteral("0:00");
    const qint64 minutes = std::chrono::duration_cast<std::chrono::minutes>(closeAt - now).count();
    return QString::number(minutes / 60) + QLatin1Char(':')
           + QStringLiteral("%1").arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

} // namespace vt

namespace vt::ec2tab {

namespace {

// Column widths; the name takes what is left. A medium list (720 and up) holds every medium
// column from about 870, a wide one (1000 and up) every column.
constexpr int kBoxWidth = 20;
constexpr int kRegionWidth = 92;
constexpr int kTypeWidth = 84;
constexpr int kIpWidth = 108;
constexpr int kGradeWidth = 56;
// The name cell is the one that stretches, and this is the least it may shrink to. With it a wide
// row needs 988: 878 for its ten cells, 90 for nine gaps and 20 for the sides. A narrow row needs
// 574. Recount these sums when a width changes.
constexpr int kNameMin = 90;
constexpr int kRowSides = 10;
constexpr int kCellGap = 10;

// A narrow list shows the state as a bare dot, so 12 is enough there; the other widths need room
// for the dot, a gap of 6 and the label.
int stateWidth(Ec2Width w)
{
    return w == Ec2Width::narrow ? 12 : 76;
}
int keyWidth(Ec2Width w)
{
    return w == Ec2Width::narrow ? 104 : 124;
}
int portWidth(Ec2Width w)
{
    return w == Ec2Width::narrow ? 96 : 112;
}
// The same at each width, because the connect button and the two 28-wide icon buttons, with gaps
// of 4, do not change with the list.
int actionsWidth(Ec2Width)
{
    return 116;
}

// Shared by the title row and the instance rows, so side margins and gaps match and the columns
// line up. A caller may change the top and bottom margins but must keep kRowSides at the sides.
QHBoxLayout *rowLine(QWidget *row)
{
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(kRowSides, 0, kRowSides, 0);
    line->setSpacing(kCellGap);
    return line;
}

// A fixed-width cell holding `content` (taken over), vertically centred.
QWidget *fixedCell(int width, QWidget *content, Qt::Alignment align = Qt::AlignLeft)
{
    // The cell has no parent yet; the layout it is added to gives it one, so each caller must
    // place it.
    auto *cell = new QWidget;
    cell->setFixedWidth(width);
    auto *column = new QVBoxLayout(cell);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    // A null content leaves an empty cell that still takes its width, which keeps the later
    // columns in place. Callers can also start empty and add several widgets through the cell's
    // layout, as the key and port cells do.
    if (content)
        column->addWidget(content, 0, align | Qt::AlignVCenter);
    return cell;
}

// Limited to one line so that a long value cannot make its row taller. Like fixedCell, it returns
// a widget without a parent that the caller has to place.
StyledText *ec2CellText(const QString &text, qreal size = 13, SemRole role = &Sem::text)
{
    auto *t = new StyledText(text);
    t->size(size).role(role).maxLines(1);
    return t;
}

} // namespace

QString stateLabel(const AppLocalizations &l10n, const QString &state)
{
    if (state == QLatin1String("running"))
        return l10n.ec2StateRunning();
    if (state == QLatin1String("stopped"))
        return l10n.ec2StateStopped();
    if (state == QLatin1String("pending"))
        return l10n.ec2StatePending();
    if (state == QLatin1String("stopping"))
        return l10n.ec2StateStopping();
    if (state == QLatin1String("shutting-down"))
        return l10n.ec2StateShuttingDown();
    // A state without a translation, such as "terminated", is shown as AWS spells it.
    return state;
}

// Returns a pointer to a member of Sem, not a colour. The colour is looked up when painting, so it
// comes from the theme in use at that moment. "stopped" and unlisted states share the muted one.
SemRole stateRole(const QString &state)
{
    if (state == QLatin1String("running"))
        return &Sem::ok;
    if (state == QLatin1String("pending") || state == QLatin1String("stopping"))
        return &Sem::warn;
    if (state == QLatin1String("shutting-down"))
        return &Sem::danger;
    return &Sem::muted;
}

Chip::Chip(const QString &text, Look look, QWidget *parent)
    : QWidget(parent)
    , m_text(text)
    , m_look(look)
{
    // A fixed policy holds the widget at its sizeHint, so a layout neither stretches the chip
    // across its cell nor squeezes the text.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Must measure with the same font that paintEvent draws with, or the text would be cut off. The
// width is rounded up before 14 is added, 7 on each side: a text of 40.2 gives 41 + 14 = 55.
QSize Chip::sizeHint() const
{
    const QFontMetricsF fm(kestrowTextIn(Qt::black, 11, false, 600).font());
    return {int(std::ceil(fm.horizontalAdvance(m_text))) + 14, 20};
}

void Chip::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool ok = m_look == Look::success;
    // The radius of 10 is half the fixed height of 20, which makes the ends round.
    paintRoundedBox(p, QRectF(rect()), 10, ok ? sem.okBg : sem.warnBg, QColor());
    p.setFont(kestrowTextIn(Qt::black, 11, false, 600).font());
    p.setPen(ok ? sem.ok : sem.warn);
    p.drawText(rect(), Qt::AlignCenter, m_text);
}

IconButton::IconButton(ShellIcon icon, SemRole role, const QString &tooltip, std::function<void()> onTap,
                       QWidget *parent)
    : TapTarget(parent)
    , m_icon(icon)
    , m_role(role)
{
    setToolTip(tooltip);
    // The button shows an icon and no text, so the tooltip also serves as the name that screen
    // readers announce.
    setAccessibleName(tooltip);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The callback is moved into the connection and lives as long as the button. An empty one is
    // allowed and makes the click do nothing.
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] {
        if (onTap)
            onTap();
    });
}

void IconButton::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    paintStateLayer(p, QRectF(rect()), 8, sem);
    const qreal side = 16;
    // Centres the 16-pixel icon; at the hinted size of 28 that leaves 6 on each side.
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    paintShellIcon(p, m_icon, box, sem.*m_role);
}

SidebarItem::SidebarItem(const QString &label, int count, bool heading, bool indented, bool active, QWidget *parent)
    : TapTarget(parent)
    , m_label(label)
    , m_count(count)
    , m_heading(heading)
    , m_indented(indented)
    , m_active(active)
{
    setAccessibleName(label);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize SidebarItem::sizeHint() const
{
    return {180, 32};
}

void SidebarItem::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF box(rect());
    // The active fill goes down first, so the hover and press layer painted next stays visible on
    // top of it.
    if (m_active)
        paintRoundedBox(p, box, 8, sem.accentBg, QColor());
    paintStateLayer(p, box, 8, sem);
    const int left = m_indented ? 22 : 10;
    const QString count = QString::number(m_count);
    const QFont countFont = kestrowTextIn(Qt::black, 12, false, 500).font();
    const qreal countWidth = QFontMetricsF(countFont).horizontalAdvance(count);
    const QFont font = kestrowTextIn(Qt::black, 13, false, m_heading ? 600 : 400).font();
    p.setFont(font);
    p.setPen(m_active ? sem.accent : (m_heading ? sem.text : sem.textSub));
    // The label gets what the count leaves, and is elided to that. For a width of 180, an indent
    // of 22 and a count 14 wide, it has 180 - 22 - 14 - 20 = 124 and ends at 146. The count starts
    // at 156, so 10 pixels stay between them and 10 at the right edge.
    const QRectF labelBox(left, 0, width() - left - countWidth - 20, height());
    p.drawText(labelBox, Qt::AlignVCenter | Qt::AlignLeft,
               QFontMetricsF(font).elidedText(m_label, Qt::ElideRight, labelBox.width()));
    p.setFont(countFont);
    p.setPen(m_active ? sem.accent : sem.faint);
    p.drawText(QRectF(0, 0, width() - 10, height()), Qt::AlignVCenter | Qt::AlignRight, count);
}

Sidebar::Sidebar(QWidget *parent)
    : QWidget(parent)
    , m_column(new QWidget(this))
{
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_column);
    // The stretch takes the spare height, so the items stay together at the top.
    outer->addStretch(1);
    auto *column = new QVBoxLayout(m_column);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
}

// Throws away the items and builds them anew from the book and the current filter. Pointers got
// earlier from items() or item() must not be used after this call.
void Sidebar::rebuild(const AppLocalizations &l10n, const Ec2Book &book, const std::optional<QString> &account,
                      const std::optional<QString> &region,
                      const std::function<void(std::optional<QString>, std::optional<QString>)> &pick)
{
    QLayout *column = m_column->layout();
    // takeAt hands over the layout item, which has to be deleted here, spacers included. Deleting
    // it does not delete its widget. The widget goes through deleteLater because a rebuild may be
    // reached from that item's own click, and is hidden because it remains a child of the column
    // until then.
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    m_items.clear();
    auto add = [&](const QString &label, int count, bool heading, bool indented, bool active, std::optional<QString> a,
                   std::optional<QString> r) {
        auto *item = new SidebarItem(label, count, heading, indented, active, m_column);
        // pick and both filter values are captured by copy, since the click comes long after this
        // function's references and locals are gone.
        connect(item, &QAbstractButton::clicked, item, [pick, a, r] { pick(a, r); });
        column->addWidget(item);
        m_items << item;
    };
    // The entry for everything is active whenever no account is chosen, whatever the region filter
    // holds. Picking it clears both filters.
    add(l10n.ec2All(), int(book.rows().size()), true, false, !account, std::nullopt, std::nullopt);
    for (const AwsAccountLink &link : book.accounts()) {
        column->addItem(new QSpacerItem(0, 6, QSizePolicy::Minimum, QSizePolicy::Fixed));
        // An account's heading is active while no region is chosen; with one chosen, the highlight
        // moves to that region's entry. An unset filter compares unequal to any id.
        add(link.shownName(), int(book.rows(link.id).size()), true, false, account == link.id && !region, link.id,
            std::nullopt);
        // Works on a copy, so the link in the book keeps its order. Duplicates are removed, as a
        // code listed twice would give two entries with the same filter. Sorting goes by the
        // displayed region name in the user's locale, not by the code.
        QStringList regions = link.regions;
        regions.removeDuplicates();
        std::stable_sort(regions.begin(), regions.end(), [](const QString &a, const QString &b) {
            return awsRegionName(a).localeAwareCompare(awsRegionName(b)) < 0;
        });
        for (const QString &code : regions)
            add(awsRegionName(code), int(book.rows(link.id, code).size()), false, true,
                account == link.id && region == code, link.id, code);
    }
}

QList<SidebarItem *> Sidebar::items() const
{
    return m_items;
}

// Gives the first match from the top, or null. Two accounts with the same region have entries with
// equal labels, so the one under the earlier account is returned.
SidebarItem *Sidebar::item(const QString &label) const
{
    for (SidebarItem *i : items()) {
        if (i->label() == label)
            return i;
    }
    return nullptr;
}

Header::Header(const AppLocalizations &l10n, Ec2Width width, std::optional<bool> allChecked,
               std::function<void(bool)> onCheck, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ec2Header"));
    setFixedHeight(34);
    QHBoxLayout *line = rowLine(this);
    QWidget *box = nullptr;
    // An allChecked without a value is still a valid state for the box when a callback is given.
    // With neither there is no box, m_check stays null and the empty cell keeps the titles
    // aligned.
    if (allChecked.has_value() || onCheck) {
        m_check = new TermCheck(allChecked, std::move(onCheck), true);
        m_check->setObjectName(QStringLiteral("ec2SelectAll"));
        box = m_check;
    }
    line->addWidget(fixedCell(kBoxWidth, box));
    auto head = [](const QString &text) {
        auto *cell = new StyledText(text);
        cell->size(12).weight(500).role(&Sem::muted).maxLines(1);
        return cell;
    };
    auto *name = head(l10n.ec2ColName());
    name->setMinimumWidth(kNameMin);
    line->addWidget(name, 1);
    if (width == Ec2Width::wide)
        line->addWidget(fixedCell(kRegionWidth, head(l10n.ec2ColRegion())));
    // The narrow cell is 12 wide and has no room for a title, but it must still be added to match
    // the dot's cell in the rows.
    line->addWidget(fixedCell(stateWidth(width), width == Ec2Width::narrow ? nullptr : head(l10n.ec2ColState())));
    if (width == Ec2Width::wide)
        line->addWidget(fixedCell(kTypeWidth, head(l10n.ec2ColType())));
    if (width != Ec2Width::narrow)
        line->addWidget(fixedCell(kIpWidth, head(l10n.ec2ColPublicIp())));
    line->addWidget(fixedCell(kGradeWidth, head(l10n.ec2ColGrade())));
    line->addWidget(fixedCell(keyWidth(width), head(l10n.ec2ColKeyPair())));
    line->addWidget(fixedCell(portWidth(width), head(l10n.ec2ColPort())));
    line->addWidget(fixedCell(actionsWidth(width), nullptr));
}

// Does nothing when the header was built without a box, so callers need not test for one.
void Header::setChecked(std::optional<bool> value)
{
    if (m_check)
        m_check->setValue(value);
}

// Takes a snapshot of the data: a changed host, opening, busy flag or time left needs a new row.
// The members m_name, m_detail and m_port are set on each path, whereas m_check, m_connect, m_ip,
// m_info and m_actionText can stay null. The actions parameter is moved from, so the body has to
// use m_actions.
Row::Row(const Ec2Row &row, const Ec2Book &book, const std::optional<Host> &host,
         const std::optional<SshOpening> &opening, bool busy, Instant now, Ec2Width width,
         const AppLocalizations &l10n, Actions actions, QWidget *parent)
    : QWidget(parent)
    , m_id(row.instance.id)
    , m_connectable(row.instance.connectable())
    , m_actions(std::move(actions))
{
    const AwsInstance &instance = row.instance;
    setObjectName(QStringLiteral("ec2Row_") + instance.id);
    setAttribute(Qt::WA_Hover);
    // The narrow row is taller because its name cell can hold a third line with the public
    // address.
    setMinimumHeight(width == Ec2Width::narrow ? 68 : 58);
    QHBoxLayout *line = rowLine(this);
    line->setContentsMargins(kRowSides, 8, kRowSides, 8);

    if (m_connectable) {
        // The box calls toggle and leaves m_selected alone; the row's selection changes when the
        // owner calls setSelected.
        m_check = new TermCheck(false, [this](bool) {
            if (m_actions.toggle)
                m_actions.toggle();
        });
        m_check->setObjectName(QStringLiteral("ec2RowCheck"));
    }
    line->addWidget(fixedCell(kBoxWidth, m_check));

    // Name, and under it what else identifies the instance.
    auto *nameBox = new QWidget;
    nameBox->setMinimumWidth(kNameMin);
    auto *nameColumn = new QVBoxLayout(nameBox);
    nameColumn->setContentsMargins(0, 0, 0, 0);
    nameColumn->setSpacing(1);
    m_name = ec2CellText(instance.shownName(), 14, m_connectable ? &Sem::text : &Sem::muted);
    m_name->setObjectName(QStringLiteral("ec2RowName"));
    m_name->weight(600);
    nameColumn->addWidget(m_name);
    // The region joins this line at the widths that have no region column. A medium row for an
    // instance already saved as a host reads id, region and the saved mark, joined by dots.
    QStringList details{instance.id};
    if (width != Ec2Width::wide)
        details << awsRegionName(instance.region);
    if (host)
        details << l10n.ec2InHosts();
    m_detail = ec2CellText(details.join(QStringLiteral(" · ")), 12, &Sem::muted);
    m_detail->setObjectName(QStringLiteral("ec2RowDetail"));
    nameColumn->addWidget(m_detail);
    // A narrow list has no address column, so the address goes under the name. A running instance
    // without one gets a note, and one that is not running gets no line at all.
    if (width == Ec2Width::narrow) {
        if (instance.publicIp) {
            auto *ip = ec2CellText(*instance.publicIp, 12, &Sem::textSub);
            ip->mono();
            nameColumn->addWidget(ip);
        } else if (instance.running()) {
            nameColumn->addWidget(ec2CellText(l10n.ec2NoPublicIp(), 12, &Sem::muted));
        }
    }
    line->addWidget(nameBox, 1);

    if (width == Ec2Width::wide) {
        auto *region = ec2CellText(awsRegionName(instance.region), 13, &Sem::textSub);
        // The cell shows the region's name, so the tooltip supplies its code.
        region->setToolTip(instance.region);
        line->addWidget(fixedCell(kRegionWidth, region));
    }

    auto *state = new QWidget;
    auto *stateLine = new QHBoxLayout(state);
    stateLine->setContentsMargins(0, 0, 0, 0);
    stateLine->setSpacing(6);
    stateLine->addWidget(new StateDot(stateRole(instance.state)), 0, Qt::AlignVCenter);
    if (width == Ec2Width::narrow) {
        // With the label left out, the tooltip is what tells the state in words.
        state->setToolTip(stateLabel(l10n, instance.state));
    } else {
        stateLine->addWidget(ec2CellText(stateLabel(l10n, instance.state), 13, &Sem::textSub));
    }
    stateLine->addStretch(1);
    line->addWidget(fixedCell(stateWidth(width), state));

    if (width == Ec2Width::wide)
        line->addWidget(fixedCell(kTypeWidth, ec2CellText(instance.type, 13, &Sem::textSub)));
    if (width != Ec2Width::narrow) {
        StyledText *ip = nullptr;
        if (instance.publicIp) {
            ip = ec2CellText(*instance.publicIp, 13);
            ip->mono();
        } else {
            ip = ec2CellText(instance.running() ? l10n.ec2NoPublicIp() : QStringLiteral("—"), 13, &Sem::muted);
        }
        line->addWidget(fixedCell(kIpWidth, ip));
    }

    // A saved host's own grade wins over the one worked out from the instance.
    const ServerGrade grade = host ? host->grade : ec2Grade(instance);
    line->addWidget(fixedCell(kGradeWidth, new GradeBadge(grade)));

    // Key pair, and the host-book key it is paired with.
    auto *key = fixedCell(keyWidth(width), nullptr);
    // Three cases: no key pair on the instance, a pair matched to a key in the book, and a pair
    // without a match. The last gets a warning chip on connectable rows and shows just the pair's
    // name on the others.
    if (!instance.keyName) {
        key->layout()->addWidget(ec2CellText(l10n.ec2NoKeyPair(), 12, &Sem::muted));
    } else {
        key->layout()->addWidget(ec2CellText(*instance.keyName, 13));
        if (const std::optional<QString> keyName = book.keyOf(row.account, instance)) {
            key->layout()->addWidget(ec2CellText(QStringLiteral("→ ") + *keyName, 12, &Sem::muted));
        } else if (m_connectable) {
            auto *chip = new Chip(l10n.ec2KeyUnpaired(), Chip::Look::warning);
            chip->setObjectName(QStringLiteral("ec2KeyChip"));
            key->layout()->addWidget(chip);
        }
    }
    line->addWidget(key);

    auto *port = fixedCell(portWidth(width), nullptr);
    // The saved host's port is shown if there is one, for example 2222, and otherwise the SSH
    // default of 22. A row that cannot connect shows a dash even when it has a host.
    m_port = ec2CellText(m_connectable ? QString::number(host ? host->port : 22)
                                       : QStringLiteral("—"), 13, m_connectable ? &Sem::text : &Sem::muted);
    m_port->setObjectName(QStringLiteral("ec2RowPort"));
    if (m_connectable)
        m_port->mono();
    port->layout()->addWidget(m_port);
    // The chip depends on the opening alone, so a row that can no longer connect still shows that
    // SSH is open. Its time left is reckoned from the now passed in and does not count down by
    // itself.
    if (opening) {
        auto *chip = new Chip(l10n.ec2MyIpOpen(ec2TimeLeft(opening->closeAt, now)), Chip::Look::success);
        chip->setObjectName(QStringLiteral("ec2OpenChip"));
        port->layout()->addWidget(chip);
    }
    line->addWidget(port);

    auto *act = new QWidget;
    act->setFixedWidth(actionsWidth(width));
    auto *actLine = new QHBoxLayout(act);
    actLine->setContentsMargins(0, 0, 0, 0);
    actLine->setSpacing(4);
    actLine->addStretch(1);
    if (m_connectable) {
        m_connect = new TermButton(l10n.ec2Connect(), {.onPressed =
                                                           [this] {
                                                               if (m_actions.connect)
                                                                   m_actions.connect();
                                                           },
                                                       .primary = true,
                                                       .small = true});
        m_connect->setObjectName(QStringLiteral("ec2Connect"));
        actLine->addWidget(m_connect);
        if (busy) {
            auto *spin = new ProgressSpinner(16);
            spin->setObjectName(QStringLiteral("ec2IpBusy"));
            // The spinner's cell is as wide as the icon button it replaces, so the buttons beside
            // it do not shift. While busy, m_ip stays null and ipButton() returns null.
            auto *holder = fixedCell(28, spin, Qt::AlignHCenter);
            actLine->addWidget(holder);
        } else {
            // The icon buttons get their own copies of these callbacks, unlike the check box and
            // the connect button, which read m_actions at the time of the click.
            m_ip = opening ? new IconButton(ShellIcon::globe, &Sem::ok, l10n.ec2CloseIpTip(), m_actions.myIp)
                           : new IconButton(ShellIcon::lock, &Sem::muted, l10n.ec2OpenIpTip(), m_actions.myIp);
            m_ip->setObjectName(QStringLiteral("ec2MyIp"));
            actLine->addWidget(m_ip);
        }
        m_info = new IconButton(ShellIcon::settings, &Sem::textSub, l10n.ec2InfoTip(), m_actions.info);
        m_info->setObjectName(QStringLiteral("ec2Info"));
        actLine->addWidget(m_info);
    } else {
        QString text;
        // The order decides the text: a running Windows instance without a public address is
        // labelled as Windows, not with the text of the second case. What remains is labelled with
        // its state.
        if (instance.windows())
            text = l10n.ec2Windows();
        else if (instance.running() && !instance.publicIp)
            text = l10n.ec2Ssm();
        else
            text = stateLabel(l10n, instance.state);
        m_actionText = ec2CellText(text, 12, &Sem::muted);
        m_actionText->setObjectName(QStringLiteral("ec2RowAction"));
        m_actionText->align(Qt::AlignRight | Qt::AlignVCenter);
        actLine->addWidget(m_actionText);
    }
    line->addWidget(act);
}

// Updates the check box and the row's background together. It does not call the toggle action, so
// the owner can use it to pass its selection on.
void Row::setSelected(bool selected)
{
    m_selected = selected;
    if (m_check)
        m_check->setValue(selected);
    update();
}

QString Row::portText() const
{
    return m_port->text();
}

QStringList Row::chipTexts() const
{
    QStringList out;
    for (const Chip *chip : findChildren<Chip *>())
        out << chip->text();
    return out;
}

QString Row::nameText() const
{
    return m_name->text();
}

QString Row::detailText() const
{
    return m_detail->text();
}

void Row::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Selection wins over hover, and a row that cannot connect gets no hover fill. The fill is
    // inset by 1 at the top and bottom, which keeps neighbouring rows apart and leaves the divider
    // free.
    if (m_selected)
        paintRoundedBox(p, QRectF(rect()).adjusted(0, 1, 0, -1), 8, sem.accentBg, QColor());
    else if (m_hovered && m_connectable)
        paintRoundedBox(p, QRectF(rect()).adjusted(0, 1, 0, -1), 8, sem.hover, QColor());
    p.setPen(QPen(sem.line, 1));
    p.drawLine(QPointF(kRowSides, height() - 0.5), QPointF(width() - kRowSides, height() - 0.5));
}

void Row::enterEvent(QEnterEvent *e)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(e);
}

void Row::leaveEvent(QEvent *e)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(e);
}

// Toggles on release, and only if the pointer is still inside the row, so dragging off the row
// cancels the click.
void Row::mouseReleaseEvent(QMouseEvent *e)
{
    // The release that ends a double click does not toggle a second time.
    if (m_doubleClicked) {
        m_doubleClicked = false;
        return;
    }
    if (e->button() == Qt::LeftButton && m_connectable && rect().contains(e->position().toPoint()) && m_actions.toggle)
        m_actions.toggle();
}

// Qt sends press, release, double click, release. The first release has already toggled the
// selection when this runs, and the flag set here makes the second one pass without effect.
void Row::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (e->button() != Qt::LeftButton || !m_connectable)
        return;
    // Set before the call, because the connect action may show a dialog or replace the list. For
    // the same reason no member is touched after it.
    m_doubleClicked = true;
    if (m_actions.connect)
        m_actions.connect();
}

AccountHeader::AccountHeader(const AwsAccountLink &account, int rows, const AppLocalizations &l10n, QWidget *parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("ec2AccountHeader"));
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(kRowSides, 14, kRowSides, 6);
    line->setSpacing(8);
    auto *name = ec2CellText(account.shownName(), 13);
    name->weight(700);
    line->addWidget(name);
    // m_text is put together alongside the labels, with spaces between them, so a label added or
    // reordered here needs the same change in the text.
    m_text = account.shownName();
    // For an account without a name, the id label is left out of both the line and m_text.
    if (!account.name.isEmpty()) {
        auto *id = ec2CellText(awsAccountIdShown(account.accountId), 12, &Sem::muted);
        id->mono();
        line->addWidget(id);
        m_text += QLatin1Char(' ') + awsAccountIdShown(account.accountId);
    }
    auto *count = ec2CellText(l10n.ec2AccountCount(rows), 12, &Sem::faint);
    line->addWidget(count);
    m_text += QLatin1Char(' ') + l10n.ec2AccountCount(rows);
    line->addStretch(1);
}

} // namespace vt::ec2tab
