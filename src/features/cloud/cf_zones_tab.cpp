/*
 * Shows the zones of the linked Cloudflare accounts in a column and, beside it, the chosen zone's
 * DNS, cache or security view. CfZonesTab and DnsView watch the shared CfZoneBook and answer a
 * change with a scheduled rebuild, which reads the book again and replaces the widgets that depend
 * on it. An edit goes the other way: a row opens the record dialog or a confirmation, the result
 * goes to the book, and settle turns the outcome into the note above the list. Reading starts only
 * after the first show, so the constructors draw whatever the book holds at that moment. Widgets
 * are retired with hide and deleteLater, because a rebuild can start inside a click on one of
 * them.
 */
#include "features/cloud/cf_zones_tab.h"

#include "app/core/services.h"
#include "app/tunnel/cloudflare_connection.h"
#include "domain/async/detached.h"
#include "features/cloud/cf_zone_views.h"
#include "features/cloud/cloud_views.h"
#include "features/hosts/host_form_parts.h"
#include "features/shell/shell_icons.h"
#include "l10n/app_localizations.h"
#include "ui/kit/after_first_show.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_field_picker.h"
#include "ui/kit/term_label.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_sub_tab.h"
#include "ui/kit/term_switch.h"
#include "ui/kit/term_text_input.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QRegularExpression>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace vt {

Q_LOGGING_CATEGORY(lcCfZones, "vt.features.cfzones")

namespace {

// Serves two callers: the dialog's type picker offers these in this order, and DnsRow gives an
// edit control only to records whose type is listed. A type added here also needs a look at
// contentLabel, contentError and cfProxiableType, which decide its label, its check and its proxy
// switch.
const QStringList &cfEditableTypes()
{
    static const QStringList types{
        QStringLiteral("A"),   QStringLiteral("AAAA"), QStringLiteral("CNAME"),
                                                                      QStringLiteral("TXT"), QStringLiteral("MX"),   QStringLiteral("NS")};
    return types;
}

// The dialog uses this twice, to show or hide the proxy switch and to drop the proxied state from
// the draft. The two uses have to agree, or a hidden switch could still affect what is saved.
bool cfProxiableType(const QString &type)
{
    return type == QLatin1String("A") || type == QLatin1String("AAAA") || type == QLatin1String("CNAME");
}

// Lifetimes in seconds, apart from 1, which is Cloudflare's value for an automatic TTL. The value
// 1 has to stay in the list, since the dialog falls back to it when a record's TTL is not among
// the choices.
const QList<std::int64_t> &cfTtlChoices()
{
    static const QList<std::int64_t> choices{1, 60, 120, 300, 600, 900, 1800, 3600, 7200, 18000, 43200, 86400};
    return choices;
}

// The brand orange of a proxied record's cloud.
const QColor kProxyOrange(0xF3, 0x80, 0x20);

// CfZonesTab::resizeEvent switches between these two widths. The narrow one is also the width hint
// of a ZoneRow, so a row's hint does not ask for more than the column has at its smallest.
constexpr int kZoneColumnWidth = 220;
constexpr int kNarrowZoneColumnWidth = 180;

// The scroll area takes ownership of content. Resizable mode stretches the content to the
// viewport, and with the sideways bar off it suits a plain column; DnsView turns that bar back on
// for its wide rows.
QScrollArea *zoneScroll(QWidget *content)
{
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(content);
    return scroll;
}

// Limits the text to one line, so a long value cannot make its row taller. The label is returned
// for callers that go on to set a weight, tooltip or object name.
StyledText *dnsCellText(const QString &text, QWidget *parent, SemRole role = &Sem::text)
{
    auto *cell = new StyledText(text, parent);
    cell->size(13).role(role).maxLines(1);
    return cell;
}

// A fixed-width cell, or a stretching one for width 0.
QWidget *dnsCell(QHBoxLayout *line, int width, QWidget *content)
{
    // The box starts without a parent and gets one through the layout it is added to. It wraps the
    // content so that the column width belongs to the box, and head and rows line up whatever
    // their cells hold.
    auto *box = new QWidget;
    auto *inner = new QHBoxLayout(box);
    inner->setContentsMargins(0, 0, 0, 0);
    inner->setSpacing(6);
    // Null content is allowed and leaves an empty cell that still takes its width; the list head
    // uses this above the action buttons.
    if (content)
        inner->addWidget(content, 1);
    if (width > 0) {
        box->setFixedWidth(width);
        line->addWidget(box);
    } else {
        // The minimum keeps the stretching column readable when the fixed columns use up the row,
        // which makes the row overflow and scroll instead of squeezing this cell to nothing.
        box->setMinimumWidth(60);
        line->addWidget(box, 1);
    }
    return box;
}

// Pixel widths shared by the list head and the rows. The content column is missing here because it
// takes the space that is left.
struct DnsColumns {
    int type, name, proxy, ttl, memo, actions;
};

// A memo width of 0 in the narrow set means there is no such column. Callers have to leave the
// cell out themselves, because dnsCell reads 0 as "stretch" and would add a second stretching
// column.
DnsColumns dnsColumnsFor(bool wide)
{
    return wide ? DnsColumns{64, 170, 76, 64, 150, 150} : DnsColumns{50, 96, 58, 50, 0, 84};
}

// A cloud drawn in a fixed colour (the proxy mark).
class CfCloudMark : public QWidget
{
public:
    CfCloudMark(bool orange, QWidget *parent)
        : QWidget(parent)
        , m_orange(orange)
    {
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Orange marks a proxied record and the muted theme colour an unproxied one. The orange is
        // constant, while the muted colour is looked up at each paint and so follows the theme.
        paintShellIcon(p, ShellIcon::cloud, QRectF(rect()), m_orange ? kProxyOrange : Tokens::c(this).muted);
    }

private:
    bool m_orange;
};

// A small pencil: the narrow row's edit button.
class CfEditButton : public TapTarget
{
public:
    CfEditButton(const QString &tooltip, std::function<void()> onTap, QWidget *parent)
        : TapTarget(parent)
    {
        setToolTip(tooltip);
        // The button shows only a drawing, so the tooltip text doubles as its name for screen
        // readers.
        setAccessibleName(tooltip);
        setFixedSize(28, 28);
        connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Sem &sem = Tokens::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintStateLayer(p, QRectF(rect()), 8, sem);
        QPen pen(sem.textSub, 1.6);
        pen.setCapStyle(Qt::RoundCap);
        pen.setJoinStyle(Qt::RoundJoin);
        p.setPen(pen);
        const QPointF c = QRectF(rect()).center();
        // Five points around the centre outline the pencil, with the tip at the lower left. They
        // span 10.5 pixels each way and stay well inside the 28 pixel button.
        QPolygonF body{c + QPointF(-5, 5), c + QPointF(-5, 2.5), c + QPointF(3, -5.5), c + QPointF(5.5, -3),
                       c + QPointF(-2.5, 5)};
        p.drawPolygon(body);
    }
};

// A full-width hairline under the list head.
class CfHairline : public QWidget
{
public:
    explicit CfHairline(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(1);
    }

protected:
    void paintEvent(QPaintEvent *) override { QPainter(this).fillRect(rect(), Tokens::c(this).line); }
};

// A muted icon that only explains.
class CfIconMark : public QWidget
{
public:
    CfIconMark(ShellIcon icon, QWidget *parent)
        : QWidget(parent)
        , m_icon(icon)
    {
        setFixedSize(16, 16);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintShellIcon(p, m_icon, QRectF(rect()), Tokens::c(this).muted);
    }

private:
    ShellIcon m_icon;
};

// A muted icon that only explains (tooltip), with optional text after it.
QWidget *cfMarkWithText(ShellIcon icon, const QString &text, const QString &tooltip, QWidget *parent)
{
    // The tooltip sits on the box rather than on the icon, so hovering over the text shows it too:
    // a child without a tooltip of its own passes the request to its parent.
    auto *box = new QWidget(parent);
    auto *line = new QHBoxLayout(box);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    auto *mark = new CfIconMark(icon, box);
    mark->setObjectName(QStringLiteral("cfMark"));
    line->addWidget(mark);
    // The narrow row passes an empty text and gets the icon alone; the explanation is then found
    // only in the tooltip.
    if (!text.isEmpty())
        line->addWidget(dnsCellText(text, box, &Sem::muted));
    line->addStretch(1);
    box->setToolTip(tooltip);
    return box;
}

} // namespace

namespace cfzones {

// Draws one zone as a single tap target. Weight 700 marks the chosen zone, muted text and a
// pending label mark an inactive one, and the pill marks one under attack. The row has no setters
// for these states, so CfZonesTab::rebuild makes new rows when they change.
ZoneRow::ZoneRow(const AppLocalizations &l10n, const CfZone &zone, bool chosen, bool underAttack,
                 std::function<void()> onTap, QWidget *parent)
    : TapTarget(parent)
    , m_zoneId(zone.id)
    , m_chosen(chosen)
{
    setAccessibleName(zone.name);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(10, 0, 8, 0);
    line->setSpacing(6);
    auto *name = new StyledText(zone.name, this);
    name->setObjectName(QStringLiteral("cfZoneName"));
    name->size(13).weight(chosen ? 700 : 400).role(zone.active ? &Sem::text : &Sem::muted).maxLines(1);
    line->addWidget(name, 1);
    if (!zone.active) {
        auto *pending = new StyledText(l10n.cfZonePending(), this);
        pending->setObjectName(QStringLiteral("cfZonePending"));
        pending->size(11).role(&Sem::muted);
        line->addWidget(pending);
    }
    if (underAttack) {
        auto *pill = new Pill(l10n.cfLevelUnderAttack(), Pill::Look::warning, this);
        pill->setObjectName(QStringLiteral("cfZoneAttack"));
        line->addWidget(pill);
    }
    // The labels and the pill cover most of the row and would otherwise take part in mouse
    // handling themselves. Making them transparent lets the press reach the row. This has to come
    // after the last child is created, since it only touches children that exist by now.
    for (QWidget *child : findChildren<QWidget *>())
        child->setAttribute(Qt::WA_TransparentForMouseEvents);
    connect(this, &QAbstractButton::clicked, this, [onTap = std::move(onTap)] { onTap(); });
}

QSize ZoneRow::sizeHint() const
{
    // The height of 34 is binding because the vertical policy is Fixed. The width is only a
    // starting point, as the horizontal policy lets the row fill the column.
    return {kNarrowZoneColumnWidth, 34};
}

void ZoneRow::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (m_chosen)
        paintRoundedBox(p, QRectF(rect()), 8, sem.accentBg, QColor());
    paintStateLayer(p, QRectF(rect()), 8, sem);
}

// Builds one record as cells in the same order and widths as the head in DnsView::rebuild. Members
// are initialised in the order of their declaration, so m_locked has to be declared before
// m_editable, which reads it.
DnsRow::DnsRow(const AppLocalizations &l10n, const CfDnsRecord &record, const QString &zone, bool wide,
               std::function<void()> onEdit, std::function<void()> onDelete, QWidget *parent)
    : QWidget(parent)
    , m_record(record)
    , m_locked(record.byTunnel())
    , m_editable(!m_locked && cfEditableTypes().contains(record.type))
    , m_onEdit(std::move(onEdit))
{
    setObjectName(QStringLiteral("cfDnsRow"));
    setAttribute(Qt::WA_Hover);
    setMinimumHeight(44);
    const DnsColumns cols = dnsColumnsFor(wide);
    auto *line = new QHBoxLayout(this);
    line->setContentsMargins(10, 6, 6, 6);
    line->setSpacing(wide ? 12 : 8);
    const SemRole role = m_locked ? &Sem::muted : &Sem::text;

    auto *type = dnsCellText(record.type, this, role);
    type->weight(700);
    dnsCell(line, cols.type, type);
    // The cell shows the name relative to the zone to save space, and the tooltip keeps the full
    // name.
    auto *name = dnsCellText(cfShortName(record.name, zone), this, role);
    name->setObjectName(QStringLiteral("cfDnsName"));
    name->setToolTip(record.name);
    dnsCell(line, cols.name, name);
    QString content = record.content;
    // An MX record shows its priority after the host, so mail.example.com with priority 10 reads
    // "mail.example.com (10)". The tooltip below keeps the bare content.
    if (record.type == QLatin1String("MX") && record.priority)
        content += QStringLiteral(" (") + QString::number(*record.priority) + QLatin1Char(')');
    auto *contentText = dnsCellText(content, this, role);
    contentText->setObjectName(QStringLiteral("cfDnsContent"));
    contentText->mono();
    contentText->setToolTip(record.content);
    dnsCell(line, 0, contentText);

    // Testing proxied as well keeps the cloud visible for a record that is proxied without being
    // marked proxiable. The others get a dash, so the column keeps its place.
    if (record.proxiable || record.proxied) {
        auto *proxy = new QWidget(this);
        auto *proxyLine = new QHBoxLayout(proxy);
        proxyLine->setContentsMargins(0, 0, 0, 0);
        proxyLine->setSpacing(5);
        proxyLine->addWidget(new CfCloudMark(record.proxied, proxy));
        auto *state = dnsCellText(record.proxied ? l10n.cfDnsProxyOn() : l10n.cfDnsProxyOff(), proxy, &Sem::textSub);
        state->setObjectName(QStringLiteral("cfDnsProxy"));
        proxyLine->addWidget(state);
        proxyLine->addStretch(1);
        dnsCell(line, cols.proxy, proxy);
    } else {
        dnsCell(line, cols.proxy, dnsCellText(QStringLiteral("—"), this, &Sem::muted));
    }
    auto *ttl = dnsCellText(ttlLabel(l10n, record.ttl), this, &Sem::textSub);
    ttl->setObjectName(QStringLiteral("cfDnsTtl"));
    dnsCell(line, cols.ttl, ttl);
    // The head leaves this column out under the same condition. Testing it in only one of the two
    // places would shift the cells after it.
    if (wide) {
        auto *memo = dnsCellText(record.comment.value_or(QString()), this, &Sem::muted);
        memo->setObjectName(QStringLiteral("cfDnsMemo"));
        memo->setToolTip(record.comment.value_or(QString()));
        dnsCell(line, cols.memo, memo);
    }

    auto *actions = new QWidget(this);
    actions->setObjectName(QStringLiteral("cfDnsActions"));
    auto *actionLine = new QHBoxLayout(actions);
    actionLine->setContentsMargins(0, 0, 0, 0);
    actionLine->setSpacing(4);
    actionLine->addStretch(1);
    // A record that belongs to a tunnel gets neither edit nor delete, only a lock with its
    // explanation. The wide row has room for the words beside it.
    if (m_locked) {
        QWidget *lock =
            cfMarkWithText(ShellIcon::lock, wide ? l10n.cfDnsLocked() : QString(), l10n.cfDnsLockedTip(), actions);
        lock->setObjectName(QStringLiteral("cfDnsLock"));
        actionLine->addWidget(lock);
    } else {
        if (m_editable) {
            QWidget *editControl = nullptr;
            // The narrow actions column is 84 pixels wide, so the text button gives way to the
            // pencil. Both call the same handler and share one object name, so a lookup by name
            // works in either layout.
            if (wide)
                editControl =
                    new TermButton(l10n.cfDnsEdit(), {.onPressed = [this] { m_onEdit(); }, .small = true}, actions);
            else
                editControl = new CfEditButton(
                    l10n.cfDnsEdit(), [this] { m_onEdit(); }, actions);
            editControl->setObjectName(QStringLiteral("cfDnsEdit"));
            actionLine->addWidget(editControl);
        } else {
            // A type outside cfEditableTypes cannot be changed here, so a hint takes the place of
            // the edit control. Deleting needs no form and stays available for it.
            auto *hint = new CfIconMark(ShellIcon::globe, actions);
            hint->setObjectName(QStringLiteral("cfDnsHint"));
            hint->setToolTip(l10n.cfDnsDashboardHint());
            actionLine->addWidget(hint);
            actionLine->addSpacing(6);
        }
        QWidget *del = dangerIconButton(l10n.cfDelete(), std::move(onDelete), actions);
        del->setObjectName(QStringLiteral("cfDnsDelete"));
        actionLine->addWidget(del);
    }
    dnsCell(line, cols.actions, actions);
}

void DnsRow::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    if (m_hovered)
        p.fillRect(rect(), sem.hover);
    p.setPen(QPen(sem.line, 1));
    // The half pixel offset puts the centre of the one pixel pen on the centre of the last pixel
    // row, which keeps the line sharp and inside the widget.
    p.drawLine(QPointF(0, height() - 0.5), QPointF(width(), height() - 0.5));
}

void DnsRow::enterEvent(QEnterEvent *e)
{
    QWidget::enterEvent(e);
    m_hovered = true;
    update();
}

void DnsRow::leaveEvent(QEvent *e)
{
    QWidget::leaveEvent(e);
    m_hovered = false;
    update();
}

// A shortcut to the edit control with the same limits: locked records and types the dialog does
// not offer have m_editable false and ignore it.
void DnsRow::mouseDoubleClickEvent(QMouseEvent *e)
{
    if (m_editable && e->button() == Qt::LeftButton && m_onEdit)
        m_onEdit();
}

// The search field, buttons and error note are created once here, while the list below them is
// replaced by each rebuild. That is why typing in the search field keeps its focus and text as the
// results change.
DnsView::DnsView(const ShellContext &context, CfZoneTarget target, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_target(std::move(target))
{
    setObjectName(QStringLiteral("dns-") + m_target.zone.id);
    const AppLocalizations &l10n = context.l10n;
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(12);
    auto *tools = new QHBoxLayout;
    tools->setSpacing(8);
    m_search = new TermTextInput({.hint = l10n.cfDnsSearchHint()});
    m_search->setObjectName(QStringLiteral("cfDnsSearch"));
    m_search->setMaximumWidth(280);
    // Typing rebuilds at once so the list follows the text. Changes of the book go through
    // m_rebuild instead, which merges a burst of them into fewer rebuilds.
    connect(m_search, &TermTextInput::textChanged, this, [this] { rebuild(); });
    tools->addWidget(m_search, 1);
    tools->addStretch(0);
    m_refresh = new TermButton(l10n.cfDnsRefresh(), {.icon = shellIcon(ShellIcon::sync)});
    m_refresh->setObjectName(QStringLiteral("cfDnsRefresh"));
    tools->addWidget(m_refresh);
    m_add = new TermButton(l10n.cfDnsAdd(), {.onPressed = [this] { edit(std::nullopt); }, .primary = true});
    m_add->setObjectName(QStringLiteral("cfDnsAdd"));
    tools->addWidget(m_add);
    m_column->addLayout(tools);
    m_note = new TermNote({}, TermNoteKind::error, shellIcon(ShellIcon::warning));
    m_note->setObjectName(QStringLiteral("cfDnsError"));
    m_column->addWidget(m_note);
    context.services.watch<CfZoneBook>(this, [this] { m_rebuild.schedule(); });
    // Loading waits for the first show, so building the view alone starts no request. The book is
    // looked up again inside the callback because it may not be registered.
    afterFirstShow(this, [this] {
        if (CfZoneBook *book = m_context.services.find<CfZoneBook>())
            runFor(this, book->load(m_target), lcCfZones(), QStringLiteral("DNS 레코드 읽기 실패: "));
    });
    rebuild();
}

// The columns depend only on which side of wideFrom the width lies, so just a crossing schedules a
// rebuild. Dragging the window edge within one side costs nothing.
void DnsView::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    const bool wide = width() >= wideFrom;
    if (wide != m_wide) {
        m_wide = wide;
        m_rebuild.schedule();
    }
}

void DnsView::setSearch(const QString &text)
{
    m_search->setText(text); // rebuilds through textChanged
}

// The list pointer is empty until the first rebuild has finished. The search is recursive because
// the rows sit inside the scroll area's viewport and content widget.
QList<DnsRow *> DnsView::rows() const
{
    return m_list ? m_list->findChildren<DnsRow *>() : QList<DnsRow *>();
}

DnsRow *DnsView::row(const QString &recordId) const
{
    for (DnsRow *r : rows()) {
        if (r->record().id == recordId)
            return r;
    }
    return nullptr;
}

// Redraws the view from the book, the search text and m_failure, in three steps: the refresh
// button, the error note, then a new list. It changes nothing in the book, so it can be run again
// at will.
void DnsView::rebuild()
{
    // This run covers a rebuild that is still scheduled, so cancelling it avoids building the list
    // twice.
    m_rebuild.cancel();
    const AppLocalizations &l10n = m_context.l10n;
    CfZoneBook *book = m_context.services.find<CfZoneBook>();
    const QString &zoneId = m_target.zone.id;
    const bool loading = book && book->loading(zoneId);
    m_refresh->setBusy(loading);
    // The button gets an empty handler while a load runs or no book exists, so a second press
    // cannot start a parallel load. The rebuild that finds loading finished puts the handler back.
    m_refresh->setOnPressed(loading || !book ? std::function<void()>() : std::function<void()>([this] {
        if (CfZoneBook *b = m_context.services.find<CfZoneBook>())
            runFor(this, b->load(m_target), lcCfZones(), QStringLiteral("DNS 레코드 읽기 실패: "));
    }));

    // A failed save or delete comes first, as it answers what the user just did. The book's own
    // error for the zone shows only when there is none.
    std::optional<QString> noteText = m_failure;
    if (!noteText && book) {
        if (const std::optional<CloudflareFailure> failure = book->errorOf(zoneId))
            noteText = cfWhy(l10n, *failure);
    }
    m_note->setVisible(noteText.has_value());
    if (noteText)
        m_note->setText(*noteText);

    // The old list is taken out of the layout and hidden at once, because deleteLater frees it
    // only when control is back in the event loop. Without the hide it would lie over the new list
    // until then.
    if (m_list) {
        m_column->removeWidget(m_list);
        m_list->hide();
        m_list->deleteLater();
    }
    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("cfDnsList"));
    auto *column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_message = nullptr;
    // Puts a centred text where the rows would be. It uses content and column of this run, so it
    // may only be called before content is handed to the scroll area and the list is finished.
    auto showMessage = [&](const QString &text) {
        m_message = new StyledText(text, content);
        m_message->setObjectName(QStringLiteral("cfDnsMessage"));
        m_message->size(13).role(&Sem::muted).wrap().align(Qt::AlignCenter);
        column->addSpacing(40);
        column->addWidget(m_message);
    };

    // No value means the records have not been read, which differs from an empty list. The area
    // then shows the loading text, or stays blank when no load is running.
    const std::optional<std::vector<CfDnsRecord>> records = book ? book->recordsOf(zoneId) : std::nullopt;
    if (!records) {
        if (loading)
            showMessage(l10n.cfDnsLoading());
    } else {
        const QString query = m_search->text().trimmed().toLower();
        std::vector<CfDnsRecord> shown;
        for (const CfDnsRecord &r : *records) {
            if (query.isEmpty() || r.name.toLower().contains(query) || r.content.toLower().contains(query))
                shown.push_back(r);
        }
        if (shown.empty()) {
            // Tells a zone without records apart from a search that matches none of them.
            showMessage(records->empty() ? l10n.cfDnsNone() : l10n.cfDnsNotFound());
        } else {
            const DnsColumns cols = dnsColumnsFor(m_wide);
            auto *head = new QWidget(content);
            head->setObjectName(QStringLiteral("cfDnsHead"));
            auto *headLine = new QHBoxLayout(head);
            // The left and right margins and the spacing equal those of DnsRow. They have to
            // change together, or the headings drift away from their columns.
            headLine->setContentsMargins(10, 4, 6, 8);
            headLine->setSpacing(m_wide ? 12 : 8);
            dnsCell(headLine, cols.type, headCell(l10n.cfDnsColType(), head));
            dnsCell(headLine, cols.name, headCell(l10n.cfDnsColName(), head));
            dnsCell(headLine, 0, headCell(l10n.cfDnsColContent(), head));
            dnsCell(headLine, cols.proxy, headCell(l10n.cfDnsColProxy(), head));
            dnsCell(headLine, cols.ttl, headCell(l10n.cfDnsColTtl(), head));
            if (m_wide)
                dnsCell(headLine, cols.memo, headCell(l10n.cfDnsColMemo(), head));
            dnsCell(headLine, cols.actions, nullptr);
            column->addWidget(head);
            column->addWidget(new CfHairline(content));
            for (const CfDnsRecord &r : shown) {
                // Each handler holds its own copy of the record, since shown and records end with
                // this function while the row lives on until a later rebuild.
                column->addWidget(new DnsRow(
                    l10n, r, m_target.zone.name, m_wide, [this, r] { edit(r); }, [this, r] { remove(r); }, content));
            }
        }
    }
    column->addStretch(1);
    QScrollArea *scroll = zoneScroll(content);
    // A list wider than a small window scrolls sideways rather than losing its actions.
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_list = scroll;
    m_list->setObjectName(QStringLiteral("cfDnsScroll"));
    m_column->addWidget(m_list, 1);
}

// Takes the outcome of a save or delete. A success comes as no failure and so also clears the note
// left by an earlier attempt.
void DnsView::settle(const std::optional<CloudflareFailure> &failure)
{
    m_failure = failure ? std::optional<QString>(cfWhy(m_context.l10n, *failure)) : std::nullopt;
    rebuild();
}

// Without a record this adds a new one, with a record it edits that one. Two asynchronous steps
// follow each other: the dialog, whose empty result means cancelled, and the save, whose outcome
// goes to settle.
void DnsView::edit(std::optional<CfDnsRecord> record)
{
    runFor(
        this, showDnsRecord(this, record, m_target.zone.name),
        [this, record](const std::optional<CfDnsRecord> &draft) {
            CfZoneBook *book = m_context.services.find<CfZoneBook>();
            if (!draft || !book)
                return;
            // The draft carries no id, so the original record goes along to tell the book which
            // entry is being changed, or that there is none.
            runFor(
                this, book->save(m_target, *draft, record),
                [this](const std::optional<CloudflareFailure> &failure) { settle(failure); }, lcCfZones(),
                QStringLiteral("DNS 레코드 저장 실패: "));
        },
        lcCfZones());
}

// Asks first and deletes only on yes. Called from a row, the reference points into that row's
// delete handler, and a rebuild may remove the row while the question is open. The callback
// therefore captures a copy.
void DnsView::remove(const CfDnsRecord &record)
{
    const AppLocalizations &l10n = m_context.l10n;
    const Confirmation ask{l10n.cfDnsDeleteTitle(cfShortName(record.name, m_target.zone.name), record.type),
                           l10n.cfDnsDeleteBody(), l10n.cfDelete(), TermButtonKind::danger, 440};
    runFor(
        this, confirm(this, ask),
        [this, record](bool yes) {
            CfZoneBook *book = m_context.services.find<CfZoneBook>();
            if (!yes || !book)
                return;
            runFor(
                this, book->del(m_target, record),
                [this](const std::optional<CloudflareFailure> &failure) { settle(failure); }, lcCfZones(),
                QStringLiteral("DNS 레코드 삭제 실패: "));
        },
        lcCfZones());
}

// Builds the form once for all types and lets refresh show the rows that fit the current one. A
// new record starts as a proxied A record with TTL 1; an existing one brings its own values.
DnsDialog::DnsDialog(const AppLocalizations &l10n, std::optional<CfDnsRecord> record, QString zone, QWidget *parent)
    : TermDialog(record ? l10n.cfDnsDialogEdit() : l10n.cfDnsDialogNew(), {.content = new QWidget, .maxWidth = 500},
                 parent)
    , m_l10n(l10n)
    , m_new(!record)
    , m_zone(std::move(zone))
    , m_type(record ? record->type : QStringLiteral("A"))
             , m_proxied(record ? record->proxied : true)
             , m_ttl(record ? record->ttl : 1)
{
    setObjectName(QStringLiteral("cfDnsDialog"));
    QVBoxLayout *column = formColumn(content());
    constexpr int gap = 14;

    QWidget *typeField = nullptr;
    // The type can be picked only for a new record. For an existing one it is plain text and
    // m_typePicker has no widget, which refresh has to allow for.
    if (m_new) {
        m_typePicker = new TermFieldPicker<QString>(
            m_type, cfEditableTypes(), [this](const QString &type) { setType(type); },
            [](const QString &type) { return type; });
        m_typePicker->setObjectName(QStringLiteral("cfDnsType"));
        typeField = m_typePicker;
    } else {
        auto *fixed = new StyledText(m_type);
        fixed->setObjectName(QStringLiteral("cfDnsType"));
        fixed->size(14).weight(700);
        typeField = fixed;
    }
    column->addWidget(formRow(l10n.cfDnsColType(), typeField, content()));
    column->addSpacing(gap);

    auto *nameBox = new QWidget;
    auto *nameLine = new QHBoxLayout(nameBox);
    nameLine->setContentsMargins(0, 0, 0, 0);
    nameLine->setSpacing(6);
    m_name = new TermTextInput({.hint = QStringLiteral("@"), .autofocus = m_new});
    m_name->setObjectName(QStringLiteral("cfDnsNameField"));
    if (record)
        m_name->setText(cfShortName(record->name, m_zone));
    nameLine->addWidget(m_name, 1);
    // The zone is shown as a fixed suffix because the field takes the name relative to it; draft
    // joins the two again with cfFullName.
    auto *suffix = new StyledText(QStringLiteral(".") + m_zone, nameBox);
    suffix->size(13).role(&Sem::textSub).mono().maxLines(1);
    nameLine->addWidget(suffix);
    column->addWidget(formRow(l10n.cfDnsColName(), nameBox, content(), l10n.cfDnsNameHelp(m_zone)));
    column->addSpacing(gap);

    auto *contentBox = new QWidget(content());
    QVBoxLayout *contentColumn = formColumn(contentBox);
    // Created empty because its text depends on the type. refresh fills it in, which is why this
    // field does not use formRow with a fixed label like the others.
    m_contentLabel = new TermLabel({}, contentBox);
    contentColumn->addWidget(m_contentLabel);
    m_content = new TermTextInput(TermTextInputOptions{});
    m_content->setObjectName(QStringLiteral("cfDnsContentField"));
    if (record)
        m_content->setText(record->content);
    contentColumn->addWidget(m_content);
    m_error = new StyledText({}, contentBox);
    m_error->setObjectName(QStringLiteral("cfDnsContentError"));
    m_error->size(12).role(&Sem::danger).wrap();
    contentColumn->addSpacing(6);
    contentColumn->addWidget(m_error);
    column->addWidget(contentBox);
    column->addSpacing(gap);

    m_priority = new TermTextInput({.keyboardType = TermKeyboardType::number});
    m_priority->setObjectName(QStringLiteral("cfDnsPriority"));
    // Starts at 10 when the record has no priority, so switching a new record to MX does not block
    // saving until a number is typed.
    m_priority->setText(record && record->priority ? QString::number(*record->priority) : QStringLiteral("10"));
    m_priority->setMaximumWidth(140);
    m_priorityRow = formRow(l10n.cfDnsFieldPriority(), m_priority, content());
    // The gap is part of the row itself instead of a spacing item in the column, so it disappears
    // with the row when refresh hides it. The proxy and TTL rows do the same.
    m_priorityRow->setContentsMargins(0, 0, 0, gap);
    column->addWidget(m_priorityRow);

    m_proxy = new TermSwitch(
        m_proxied, [this](bool on) { setProxied(on); }, l10n.cfDnsProxySwitch());
    m_proxy->setObjectName(QStringLiteral("cfDnsProxySwitch"));
    m_proxyRow = formRow(l10n.cfDnsColProxy(), m_proxy, content(), l10n.cfDnsProxyHelp());
    m_proxyRow->setContentsMargins(0, 0, 0, gap);
    column->addWidget(m_proxyRow);

    // The picker is only given values from its own list. A record with a TTL of 240, which is not
    // a choice, makes it show the entry for 1.
    m_ttlPicker = new TermFieldPicker<std::int64_t>(
        cfTtlChoices().contains(m_ttl) ? m_ttl : 1, cfTtlChoices(), [this](const std::int64_t &ttl) { setTtl(ttl); },
        [&l10n](const std::int64_t &ttl) { return ttlLabel(l10n, ttl); });
    m_ttlPicker->setObjectName(QStringLiteral("cfDnsTtl"));
    m_ttlPicker->setMaximumWidth(200);
    m_ttlRow = formRow(l10n.cfDnsColTtl(), m_ttlPicker, content());
    m_ttlRow->setContentsMargins(0, 0, 0, gap);
    column->addWidget(m_ttlRow);

    m_memo = new TermTextInput(TermTextInputOptions{});
    m_memo->setObjectName(QStringLiteral("cfDnsMemoField"));
    if (record)
        m_memo->setText(record->comment.value_or(QString()));
    column->addWidget(formRow(l10n.cfDnsColMemo(), m_memo, content()));

    // Closes the dialog without a value, which showDnsRecord turns into an empty result.
    auto *cancel = new TermButton(l10n.cancel(), {.onPressed = [this] { DialogRoute::pop(this); }}, actionRow());
    cancel->setObjectName(QStringLiteral("cfDnsCancel"));
    actionRow()->layout()->addWidget(cancel);
    // Has no handler yet; refresh gives it one once the form holds a complete record.
    m_save = new TermButton(l10n.cfSave(), {.primary = true}, actionRow());
    m_save->setObjectName(QStringLiteral("cfDnsSave"));
    actionRow()->layout()->addWidget(m_save);

    // Connected only after the fields are filled and the other widgets exist. Earlier, each
    // setText above would have run refresh while the save button and the rows were still missing.
    for (TermTextInput *field : {m_name, m_content, m_priority, m_memo})
        connect(field, &TermTextInput::textChanged, this, [this] { refresh(); });
    refresh();
}

// Changes only the type and leaves the proxy choice and TTL alone. Going from A to TXT and back to
// A therefore brings the switch back as it was; draft ignores it in between.
void DnsDialog::setType(const QString &type)
{
    m_type = type;
    refresh();
}

void DnsDialog::setProxied(bool on)
{
    m_proxied = on;
    refresh();
}

void DnsDialog::setTtl(std::int64_t ttl)
{
    m_ttl = ttl;
    refresh();
}

// The text names the expected content and is used both above the field and inside the error
// message, so the two always match.
QString DnsDialog::contentLabel() const
{
    if (m_type == QLatin1String("A"))
        return m_l10n.cfDnsContentA();
    if (m_type == QLatin1String("AAAA"))
        return m_l10n.cfDnsContentAaaa();
    if (m_type == QLatin1String("CNAME"))
        return m_l10n.cfDnsContentCname();
    if (m_type == QLatin1String("MX"))
        return m_l10n.cfDnsContentMx();
    if (m_type == QLatin1String("NS"))
        return m_l10n.cfDnsContentNs();
    return m_l10n.cfDnsContentOther();
}

// Checks the form of the content for the current type and returns the message to show. An empty
// field gives no error, so a fresh form does not open in red; draft refuses it separately. TXT has
// no rule here.
std::optional<QString> DnsDialog::contentError() const
{
    const QString content = m_content->text().trimmed();
    if (content.isEmpty())
        return std::nullopt;
    bool ok = true;
    if (m_type == QLatin1String("A")) {
        static const QRegularExpression ipv4(QStringLiteral("^(\\d{1,3})(\\.\\d{1,3}){3}$"));
        ok = ipv4.match(content).hasMatch();
        if (ok) {
            for (const QString &group : content.split(QLatin1Char('.')))
                ok = ok && group.toInt() <= 255;
        }
    } else if (m_type == QLatin1String("AAAA")) {
        static const QRegularExpression ipv6(QStringLiteral("^[0-9a-fA-F:.]+$"));
        ok = content.contains(QLatin1Char(':')) && ipv6.match(content).hasMatch();
    } else if (m_type == QLatin1String("CNAME") || m_type == QLatin1String("MX") || m_type == QLatin1String("NS")) {
        // Expects at least two labels that neither start nor end with a hyphen, with an optional
        // final dot. mail.example.com and mail.example.com. pass, while mail alone fails for lack
        // of a second label.
        static const QRegularExpression host(QStringLiteral(
            "^[a-zA-Z0-9]([a-zA-Z0-9-]*[a-zA-Z0-9])?(\\.[a-zA-Z0-9]([a-zA-Z0-9-]*[a-zA-Z0-9])?)+\\.?$"));
        ok = host.match(content).hasMatch();
    }
    if (ok)
        return std::nullopt;
    return m_l10n.cfBadForm(contentLabel());
}

// Decides in one place whether the form can be saved: refresh enables the save button by it and
// the button sends its result. No value means the content is empty or malformed, or an MX priority
// is not usable.
std::optional<CfDnsRecord> DnsDialog::draft() const
{
    const QString content = m_content->text().trimmed();
    if (content.isEmpty() || contentError())
        return std::nullopt;
    std::optional<std::int64_t> priority;
    // The priority is read only for MX, so leftover text in the hidden field cannot block another
    // type. It must be a whole number from 0 to 65535, the 16 bits the DNS format has for it.
    if (m_type == QLatin1String("MX")) {
        bool ok = false;
        const int value = m_priority->text().trimmed().toInt(&ok);
        if (!ok || value < 0 || value > 65535)
            return std::nullopt;
        priority = value;
    }
    // m_proxied keeps the last switch position even for types without a switch, so the type has to
    // be tested too. With the switch on and a TTL of 3600, an A record gives proxied with TTL 1,
    // and a TXT record gives unproxied with 3600.
    const bool proxied = cfProxiableType(m_type) && m_proxied;
    CfDnsRecord out;
    out.type = m_type;
    out.name = cfFullName(m_name->text(), m_zone);
    out.content = content;
    out.comment = m_memo->text().trimmed();
    out.ttl = proxied ? 1 : m_ttl;
    out.proxied = proxied;
    out.proxiable = false;
    out.priority = priority;
    return out;
}

// Brings the whole form in line with the fields and m_type, m_proxied and m_ttl. The setters and
// text changes end here, so a new dependency between fields belongs in this method.
void DnsDialog::refresh()
{
    if (m_typePicker)
        m_typePicker->setValue(m_type);
    const QString label = contentLabel();
    m_contentLabel->setText(label);
    const std::optional<QString> error = contentError();
    m_content->setError(error.has_value());
    m_error->setText(error.value_or(QString()));
    m_error->setVisible(error.has_value());
    const bool proxiable = cfProxiableType(m_type);
    m_priorityRow->setVisible(m_type == QLatin1String("MX"));
    m_proxyRow->setVisible(proxiable);
    m_proxy->setValue(m_proxied);
    // A proxied record is saved with TTL 1 whatever was picked, so the choice is hidden while it
    // has no effect.
    m_ttlRow->setVisible(!(proxiable && m_proxied));
    m_ttlPicker->setValue(cfTtlChoices().contains(m_ttl) ? m_ttl : 1);
    const bool ready = draft().has_value();
    // An incomplete form leaves the button without a handler. A press reads the draft again
    // instead of keeping the one tested here, so the values sent are those in the fields at that
    // moment.
    m_save->setOnPressed(ready ? std::function<void()>([this] {
        if (const std::optional<CfDnsRecord> record = draft())
            DialogRoute::pop(this, QVariant::fromValue(*record));
    })
                               : std::function<void()>());
    // Rows and the error line may have appeared or gone, so the dialog is fitted to its content
    // again.
    adjustSize();
}

} // namespace cfzones

// Runs the dialog and waits for it to close. The record and zone are taken by value, since a
// coroutine's reference parameters could outlive what they refer to.
QCoro::Task<std::optional<CfDnsRecord>> showDnsRecord(QWidget *context, std::optional<CfDnsRecord> record, QString zone)
{
    auto *dialog = new cfzones::DnsDialog(AppLocalizations::of(context), std::move(record), std::move(zone));
    auto showing = showTermDialog(context, dialog, true);
    const QVariant result = co_await showing;
    // Save pops the dialog with a record in the variant. Cancel pops it without one, so the
    // conversion test separates the two.
    if (!result.canConvert<CfDnsRecord>())
        co_return std::nullopt;
    const CfDnsRecord out = result.value<CfDnsRecord>();
    co_return out;
}

// Sets up two pages in a stack, the invitation to connect an account and the zone browser, and
// leaves the choice between them to rebuild. A given zoneId is the zone to open first, if the book
// lists it.
CfZonesTab::CfZonesTab(const ShellContext &context, std::function<void()> connectAccount, std::optional<QString> zoneId,
                       QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_connect(std::move(connectAccount))
    , m_zoneId(std::move(zoneId))
{
    setObjectName(QStringLiteral("cfZonesTab"));
    const AppLocalizations &l10n = context.l10n;
    auto *stack = new QStackedLayout(this);
    auto *action = new TermButton(l10n.cfZonesEmptyAction(), {.onPressed =
                                                                  [this] {
                                                                      // The callback is optional, and calling an empty
                                                                      // std::function would throw.
                                                                      if (m_connect)
                                                                          m_connect();
                                                                  },
                                                              .primary = true});
    action->setObjectName(QStringLiteral("cfConnect"));
    m_empty = new EmptyState(shellIcon(ShellIcon::cloud), l10n.cfZonesEmptyTitle(), l10n.cfZonesEmptyHint(), action);
    m_empty->setObjectName(QStringLiteral("cfZonesEmpty"));
    stack->addWidget(m_empty);

    m_body = new QWidget;
    auto *line = new QHBoxLayout(m_body);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(20);
    auto *listHolder = new QWidget;
    m_listColumn = new QVBoxLayout(listHolder);
    m_listColumn->setContentsMargins(0, 0, 0, 0);
    QScrollArea *listScroll = zoneScroll(listHolder);
    listScroll->setObjectName(QStringLiteral("cfZoneScroll"));
    listScroll->setFixedWidth(kZoneColumnWidth);
    m_listScroll = listScroll;
    line->addWidget(listScroll);
    auto *right = new QWidget;
    m_right = new QVBoxLayout(right);
    m_right->setContentsMargins(0, 0, 0, 0);
    m_right->setSpacing(14);
    line->addWidget(right, 1);
    stack->addWidget(m_body);

    // Both sources matter: the connection decides the page and the account headings, the book the
    // zones and their levels. Sharing one scheduled call means a change in both need not draw the
    // tab twice.
    context.services.watch<CloudflareConnection>(this, [this] { m_rebuild.schedule(); });
    context.services.watch<CfZoneBook>(this, [this] { m_rebuild.schedule(); });
    afterFirstShow(this, [this] {
        if (CfZoneBook *book = m_context.services.find<CfZoneBook>())
            runFor(this, book->ensureChecked(), lcCfZones(), QStringLiteral("존 확인 실패: "));
    });
    rebuild();
}

// A tab 899 pixels wide gets the 180 pixel column, one of 900 the 220 pixel column. The rows
// stretch with it, so no rebuild is needed.
void CfZonesTab::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The zone column gives way on small windows.
    m_listScroll->setFixedWidth(width() < 900 ? kNarrowZoneColumnWidth : kZoneColumnWidth);
}

// Runs from the click of a ZoneRow that the rebuild is about to replace. The id is taken over
// first, and rebuild then swaps the right side because its key no longer matches.
void CfZonesTab::chooseZone(const QString &zoneId)
{
    m_zoneId = zoneId;
    rebuild();
}

void CfZonesTab::selectTab(CfZoneTab tab)
{
    m_tab = tab;
    rebuild();
}

// Redraws the tab from the connection, the book, m_zoneId and m_tab. The page is settled first,
// then the chosen zone, then the column and the right side, as both of these depend on that
// choice. The column and header are new each time, but the view is kept while it still fits.
void CfZonesTab::rebuild()
{
    m_rebuild.cancel();
    const AppLocalizations &l10n = m_context.l10n;
    // The cast relies on the constructor having installed a QStackedLayout on this widget.
    auto *stack = static_cast<QStackedLayout *>(layout());
    const CloudflareConnection *connection = m_context.services.find<CloudflareConnection>();
    const CfZoneBook *book = m_context.services.find<CfZoneBook>();
    // Without a linked account there is nothing to browse, so the invitation shows and the hidden
    // page keeps its old widgets until a later run replaces them.
    if (!connection || !book || connection->links().empty()) {
        stack->setCurrentWidget(m_empty);
        return;
    }
    stack->setCurrentWidget(m_body);

    const std::vector<CfZoneTarget> targets = book->zones();
    const auto listed = [&](const QString &id) {
        return std::any_of(targets.begin(), targets.end(), [&](const CfZoneTarget &t) { return t.zone.id == id; });
    };
    // A zone that is no longer listed gives way to the first active one, or to the first one if
    // none is active. With an empty list m_zoneId is left alone, so a zone asked for at the start
    // is not forgotten before zones have been read.
    if (!targets.empty() && (!m_zoneId || !listed(*m_zoneId))) {
        const auto active =
            std::find_if(targets.begin(), targets.end(), [](const CfZoneTarget &t) { return t.zone.active; });
        m_zoneId = (active != targets.end() ? *active : targets.front()).zone.id;
    }
    std::optional<CfZoneTarget> chosen;
    for (const CfZoneTarget &t : targets) {
        if (m_zoneId && t.zone.id == *m_zoneId)
            chosen = t;
    }

    // The zone column.
    if (m_list) {
        m_listColumn->removeWidget(m_list);
        m_list->hide();
        m_list->deleteLater();
    }
    m_list = new QWidget;
    m_list->setObjectName(QStringLiteral("cfZoneList"));
    auto *column = new QVBoxLayout(m_list);
    column->setContentsMargins(0, 0, 6, 0);
    column->setSpacing(2);
    for (const CloudflareLink &link : connection->links()) {
        auto *heading = new StyledText(link.shownName(), m_list);
        heading->setObjectName(QStringLiteral("cfLinkHeading"));
        heading->size(12).weight(600).role(&Sem::muted).maxLines(1);
        // Space goes between account groups only, not above the first.
        if (column->count() > 0)
            column->addSpacing(12);
        column->addWidget(heading);
        column->addSpacing(4);
        const bool hasTarget =
            std::any_of(targets.begin(), targets.end(), [&](const CfZoneTarget &t) { return t.account.id == link.id; });
        // An account without a check result is still being read. Only after the check does a
        // missing target mean that it has no zones; otherwise the column would say so too early.
        std::optional<QString> note;
        if (!connection->checkOf(link.id))
            note = l10n.cfZonesReading();
        else if (!hasTarget)
            note = l10n.cfZonesNone();
        if (note) {
            auto *text = new StyledText(*note, m_list);
            text->setObjectName(QStringLiteral("cfLinkNote"));
            text->size(12).role(&Sem::muted).wrap();
            column->addWidget(text);
        }
        for (const CfZoneTarget &t : targets) {
            if (t.account.id != link.id)
                continue;
            // The level may not be known yet; the row is then drawn without the attack pill until
            // a change of the book brings a rebuild.
            const std::optional<CfSecurityLevel> level = book->levelOf(t.zone.id);
            const QString id = t.zone.id;
            // The handler keeps a copy of the id, as targets ends with this function.
            column->addWidget(new cfzones::ZoneRow(
                l10n, t.zone, chosen && chosen->zone.id == id, level && level->underAttack(),
                [this, id] { chooseZone(id); }, m_list));
        }
    }
    column->addStretch(1);
    m_listColumn->addWidget(m_list);

    // The chosen zone's header and view.
    if (m_header) {
        // The header holds the sub tabs, and a click on one leads straight here through selectTab.
        // Deleting it at once would destroy the button in the middle of its own click.
        m_right->removeWidget(m_header);
        m_header->hide();
        m_header->deleteLater();
    }
    if (m_pick) {
        m_right->removeWidget(m_pick);
        m_pick->hide();
        m_pick->deleteLater();
    }
    // Names the view by tab and zone, such as "cache-" plus the zone id. Comparing it with
    // m_viewKey tells whether the present view can stay.
    const QString key = !chosen ? QString()
                                : m_tab == CfZoneTab::dns
                            ? QStringLiteral("dns-") + chosen->zone.id
                            : m_tab == CfZoneTab::cache
                            ? QStringLiteral("cache-") + chosen->zone.id
                            : QStringLiteral("sec-") + chosen->zone.id;
    // An unchanged key keeps the view, so search text and notes survive a rebuild caused by the
    // book. The pointer is cleared by hand because deleteLater leaves the object alive for now,
    // and the test further down would take it for a usable view.
    if (m_view && key != m_viewKey) {
        m_right->removeWidget(m_view);
        m_view->hide();
        m_view->deleteLater();
        m_view.clear();
    }
    // With no zone the key is empty, so an earlier view has been dropped above and the hint can
    // take the whole space.
    if (!chosen) {
        m_viewKey.clear();
        m_pick = new StyledText(l10n.cfZonesPick());
        m_pick->setObjectName(QStringLiteral("cfZonesPick"));
        m_pick->size(13).role(&Sem::muted).align(Qt::AlignCenter);
        m_right->addWidget(m_pick, 1);
        return;
    }
    auto *header = new QWidget;
    header->setObjectName(QStringLiteral("cfZoneHeader"));
    auto *headLine = new QHBoxLayout(header);
    headLine->setContentsMargins(0, 0, 0, 0);
    headLine->setSpacing(4);
    auto *title = new StyledText(chosen->zone.name, header);
    title->setObjectName(QStringLiteral("cfZoneTitle"));
    title->size(17).weight(700).maxLines(1);
    headLine->addWidget(title);
    headLine->addSpacing(16);
    const std::pair<CfZoneTab, QString> tabs[] = {{CfZoneTab::dns, l10n.cfZoneTabDns()},
                                                  {CfZoneTab::cache, l10n.cfZoneTabCache()},
                                                  {CfZoneTab::security, l10n.cfZoneTabSecurity()}};
    for (const auto &[tab, label] : tabs) {
        // The handler needs its own copy, because the array it comes from is gone when the tab is
        // clicked.
        const CfZoneTab t = tab;
        auto *sub = new TermSubTab(
            label, tab == m_tab, [this, t] { selectTab(t); }, std::nullopt, header);
        sub->setObjectName(QStringLiteral("cfZoneSubTab"));
        headLine->addWidget(sub);
    }
    headLine->addStretch(1);
    m_header = header;
    // Inserted at the top because a view that was kept is already in the layout, and appending
    // would put the header below it.
    m_right->insertWidget(0, header);
    // Reached without a view on the first run and after a change of zone or tab. The key is stored
    // together with the new view, so the next rebuild compares against what is really shown.
    if (!m_view) {
        m_viewKey = key;
        switch (m_tab) {
        case CfZoneTab::dns:
            m_view = new cfzones::DnsView(m_context, *chosen);
            break;
        case CfZoneTab::cache:
            m_view = new cfzones::CacheView(m_context, *chosen);
            break;
        case CfZoneTab::security:
            m_view = new cfzones::SecurityView(m_context, *chosen);
            break;
        }
        m_right->addWidget(m_view, 1);
    }
}

} // namespace vt
