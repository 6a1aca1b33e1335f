/*
 * Shows the linked accounts' zones as cards, with controls for account, period and day above them.
 * The constructor builds the fixed widgets once; from then on rebuild() brings them in line with
 * the connection, the dashboard and the zone book. Controls do not change the page themselves:
 * they set a value on the dashboard, whose notice schedules the next rebuild. Fresh data is
 * requested through refresh() on first show, by a repeating timer, by the button, and by a rebuild
 * that finds no finished refresh yet.
 */
#include "features/dashboard/dashboard_page.h"

#include "app/cloud/cf_dashboard.h"
#include "app/cloud/cf_zone_book.h"
#include "app/core/services.h"
#include "app/tunnel/cloudflare_connection.h"
#include "domain/async/detached.h"
#include "domain/ports/clock.h"
#include "features/cloud/cf_zones_tab.h"
#include "features/cloud/cloud_tab.h"
#include "features/dashboard/dashboard_parts.h"
#include "features/shell/shell_icons.h"
#include "l10n/app_localizations.h"
#include "ui/kit/after_first_show.h"
#include "ui/kit/flow_layout.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/page_header.h"
#include "ui/kit/page_notes.h"
#include "ui/kit/scroll_body.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vt {

Q_LOGGING_CATEGORY(lcDashboardPage, "vt.features.dashboard")

namespace {

constexpr int kCardGap = 12;

// A provided clock wins over the system one, and the page uses it for both its timer and today's
// date, so the two cannot disagree.
Clock &dashboardClock(const Services &services)
{
    Clock *clock = services.find<Clock>();
    return clock ? *clock : SystemClock::instance();
}

// The date is that of the local time zone: at UTC+9, an instant of 23:30 UTC already belongs to
// the next day.
QDate localToday(const Clock &clock)
{
    return QDateTime::fromMSecsSinceEpoch(clock.now().millis(), Qt::LocalTime).date();
}

} // namespace

DashboardPage::DashboardPage(const ShellContext &context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_dashboard(context.services.get<CfDashboard>())
    , m_zones(context.services.get<CfZoneBook>())
    , m_connection(context.services.get<CloudflareConnection>())
    , m_clock(dashboardClock(context.services))
{
    setObjectName(QStringLiteral("dashboardPage"));
    const AppLocalizations &l10n = context.l10n;
    m_column = new QVBoxLayout(this);
    m_column->setSpacing(0);
    m_column->addWidget(new PageHeader(l10n.dashTitle(), l10n.dashSubtitle(), nullptr, this));
    m_column->addSpacing(20);

    // Controls: the switches on the left (wrapping), the refresh on the right.
    m_controls = new QWidget(this);
    m_controls->setObjectName(QStringLiteral("dashControls"));
    auto *controlLine = new QHBoxLayout(m_controls);
    controlLine->setContentsMargins(0, 0, 0, 16);
    controlLine->setSpacing(10);
    auto *switches = new QWidget(m_controls);
    m_controlFlow = new FlowLayout(switches, 10, 8);
    m_controlFlow->setContentsMargins(0, 0, 0, 0);
    // An empty slot placed first in the flow. rebuildAccounts() replaces the account switch inside
    // it, so the switch keeps its place before the periods. It finds the slot by this object name
    // and uses it unchecked, so the name must match in both places.
    auto *accountHolder = new QWidget(switches);
    accountHolder->setObjectName(QStringLiteral("dashAccountHolder"));
    auto *accountLine = new QHBoxLayout(accountHolder);
    accountLine->setContentsMargins(0, 0, 0, 0);
    m_controlFlow->addWidget(accountHolder);
    // The value is optional so that no period is marked while a single day is chosen; rebuild()
    // then sets it to none, and the callback ignores an empty value.
    m_periods = new TermSegmented<std::optional<CfPeriod>>(
        CfPeriod::day,
        {{CfPeriod::day, l10n.dashPeriodDay()},
         {CfPeriod::week, l10n.dashPeriodWeek()},
         {CfPeriod::month, l10n.dashPeriodMonth()},
         {CfPeriod::quarter, l10n.dashPeriodQuarter()},
         {CfPeriod::year, l10n.dashPeriodYear()}},
        [this](const std::optional<CfPeriod> &period) {
            if (period)
                m_dashboard.setPeriod(*period);
        },
        false, switches);
    m_periods->setObjectName(QStringLiteral("dashPeriods"));
    m_controlFlow->addWidget(m_periods);
    // One look per state: the plain button while no day is chosen, the primary one with the day.
    for (bool chosen : {false, true}) {
        auto *button =
            new TermButton(l10n.dashDayButton(), {.primary = chosen, .icon = shellIcon(ShellIcon::history)}, switches);
        button->setObjectName(chosen ? QStringLiteral("dashDayChosen") : QStringLiteral("dashDay"));
        button->setToolTip(l10n.dashDayTip());
        m_controlFlow->addWidget(button);
        (chosen ? m_dayChosen : m_day) = button;
    }
    controlLine->addWidget(switches, 1);
    m_refreshed = new StyledText(QString(), m_controls);
    m_refreshed->setObjectName(QStringLiteral("dashRefreshed"));
    m_refreshed->size(13).role(&Sem::muted);
    controlLine->addWidget(m_refreshed, 0, Qt::AlignTop | Qt::AlignRight);
    m_refresh = new TermButton(l10n.dashRefreshNow(), {.icon = shellIcon(ShellIcon::sync)}, m_controls);
    m_refresh->setObjectName(QStringLiteral("dashRefresh"));
    controlLine->addWidget(m_refresh, 0, Qt::AlignTop);
    // The text sits on the buttons' middle line.
    m_refreshed->setFixedHeight(m_refresh->sizeHint().height());
    m_column->addWidget(m_controls);

    auto *body = new ScrollBody;
    body->setObjectName(QStringLiteral("dashBody"));
    auto *bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->setSpacing(0);
    m_empty = new dashboard::EmptyDashboard(
        l10n, [this] { m_context.go(QUrl(CloudTab::addCloudflarePath)); }, body);
    bodyColumn->addWidget(m_empty);
    m_cardBox = new QWidget(body);
    m_cardBox->setObjectName(QStringLiteral("dashCards"));
    m_cardFlow = new FlowLayout(m_cardBox, kCardGap, kCardGap);
    m_cardFlow->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addWidget(m_cardBox);
    m_message = new StyledText(QString(), body);
    m_message->setObjectName(QStringLiteral("dashMessage"));
    m_message->size(13).role(&Sem::muted).align(Qt::AlignCenter).wrap();
    m_message->setContentsMargins(0, 48, 0, 48);
    bodyColumn->addWidget(m_message);
    // Takes up the spare height, so the notes sit at the bottom when the cards do not fill the
    // page.
    bodyColumn->addStretch(1);
    auto *notes = new PageNotes({l10n.dashNoteZonesOnly(), l10n.dashNoteEvery(), l10n.dashNoteTap()}, l10n.helpTitle(),
                                false, body);
    notes->setObjectName(QStringLiteral("dashNotes"));
    bodyColumn->addWidget(notes);
    m_scroll = verticalScroll(body, this);
    m_scroll->setObjectName(QStringLiteral("dashScroll"));
    m_column->addWidget(m_scroll, 1);

    const Services &services = context.services;
    // Notices go through m_rebuild instead of calling rebuild() directly, because rebuild() can
    // itself change the dashboard, by dropping the account filter or starting a refresh, and so
    // cause another notice while it is still running.
    services.watch<CloudflareConnection>(this, [this] { m_rebuild.schedule(); });
    services.watch<CfDashboard>(this, [this] { m_rebuild.schedule(); });
    services.watch<CfZoneBook>(this, [this] { m_rebuild.schedule(); });
    afterFirstShow(this, [this] { refresh(); });
    m_timer = m_clock.schedule(refreshEvery, [this] { tick(); });
    // Has to come after the widgets above are made, since rebuild() uses them without null checks.
    rebuild();
}

DashboardPage::~DashboardPage() = default;

bool DashboardPage::linked() const
{
    return !m_connection.links().empty();
}

// Does nothing without a linked account, so callers need not check first. A failure is logged
// under this page's category; nothing is shown from here.
void DashboardPage::refresh()
{
    if (!linked())
        return;
    runFor(this, m_dashboard.refresh(), lcDashboardPage(), QStringLiteral("대시보드 새로 고침 실패: "));
}

// A hidden page skips the request but still arms the next run. Returning early instead would end
// the periodic refresh after the first tick that found the page hidden.
void DashboardPage::tick()
{
    if (isVisible())
        refresh();
    m_timer = m_clock.schedule(refreshEvery, [this] { tick(); });
}

// The padding is chosen by the window's width, while the room for the empty view is measured from
// the page's own: with 24 on each side, a page 1000 wide leaves 952.
void DashboardPage::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    QMargins padding = pagePadding(window()->width());
    padding.setBottom(16);
    m_column->setContentsMargins(padding);
    m_empty->setAvailableWidth(width() - padding.left() - padding.right());
}

// Goes by the dashboard's day, the same test by which rebuild() decides which of the two buttons
// shows.
TermButton *DashboardPage::dayButton() const
{
    return m_dashboard.day() ? m_dayChosen : m_day;
}

// isHidden() reports an explicit hide, so the message still counts when the page itself is not on
// screen; isVisible() would be false then.
QString DashboardPage::bodyMessage() const
{
    return m_message->isHidden() ? QString() : m_message->text();
}

// A card deleted elsewhere leaves a null pointer in the list, which is skipped.
QList<dashboard::ZoneCard *> DashboardPage::cards() const
{
    QList<dashboard::ZoneCard *> out;
    for (const QPointer<dashboard::ZoneCard> &card : m_cards) {
        if (card)
            out << card.data();
    }
    return out;
}

// Without a known oldest day there is no range to offer. The picker's answer is applied only when
// it holds a day; an empty one leaves the current choice as it was.
void DashboardPage::chooseDay()
{
    const std::optional<QDate> oldest = m_dashboard.oldestDay();
    if (!oldest)
        return;
    const QDate today = localToday(m_clock);
    // Keeps the range from starting after its end: if the oldest day is the 11th while it is still
    // the 10th locally, the range starts on the 10th.
    const QDate first = std::min(*oldest, today);
    const QDate initial = m_dashboard.day().value_or(today);
    runFor(
        this, dashboard::pickDay(this, first, today, initial),
        [this](std::optional<QDate> day) {
            if (day)
                m_dashboard.setDay(*day);
        },
        lcDashboardPage(), QStringLiteral("날짜 고르기 실패: "));
}

// The order matters: the view without links and the reset of a stale account filter both return
// early, and the cards are rebuilt before the code asks whether there are any.
void DashboardPage::rebuild()
{
    // This run reads the current state, so one still pending would only repeat it.
    m_rebuild.cancel();
    const AppLocalizations &l10n = m_context.l10n;
    const std::vector<CloudflareLink> &links = m_connection.links();
    const bool empty = links.empty();
    m_empty->setVisible(empty);
    m_controls->setVisible(!empty);
    // With no links, rebuildCards() gets no targets and deletes the cards left from before.
    if (empty) {
        m_cardBox->hide();
        m_message->hide();
        rebuildCards(false);
        return;
    }
    // Three links show neither the account switch nor account names on the cards; a fourth brings
    // both.
    const bool many = links.size() > 3;
    // A filter on an account that is gone, or that the hidden switch could not undo, would hide
    // zones with nothing on screen saying so.
    if (const std::optional<QString> &account = m_dashboard.account()) {
        const bool known =
            std::any_of(links.begin(), links.end(), [&](const CloudflareLink &link) { return link.id == *account; });
        if (!many || !known) {
            m_dashboard.setAccount(std::nullopt);
            return; // it notifies; the next rebuild shows the unfiltered page
        }
    }
    // Must run before the next line, as the first call creates m_accounts. The parent being shown
    // or hidden there is the slot, so the empty slot leaves no gap in the row.
    rebuildAccounts(links);
    m_accounts->parentWidget()->setVisible(many);

    const std::optional<QDate> &day = m_dashboard.day();
    m_periods->setValue(day ? std::nullopt : std::optional<CfPeriod>(m_dashboard.period()));
    m_day->setVisible(!day);
    m_dayChosen->setVisible(day.has_value());
    if (day)
        m_dayChosen->setLabel(QLocale(QLocale::Korean).toString(*day, QStringLiteral("M월 d일 (ddd)")));
    // Until the oldest day is known the buttons get an empty handler. A later rebuild puts the
    // real one in.
    const bool canPick = m_dashboard.oldestDay().has_value();
    for (TermButton *button : {m_day, m_dayChosen})
        button->setOnPressed(canPick ? std::function<void()>([this] { chooseDay(); }) : std::function<void()>());

    if (const std::optional<Instant> &at = m_dashboard.updatedAt()) {
        m_refreshed->setText(l10n.dashRefreshed(at->toLocalText(QStringLiteral("HH:mm"))));
        m_refreshed->show();
    } else {
        m_refreshed->hide();
    }
    const bool loading = m_dashboard.loading();
    m_refresh->setBusy(loading);
    m_refresh->setOnPressed([this] { refresh(); });

    rebuildCards(many);
    const bool anyCard = !m_cards.isEmpty();
    m_cardBox->setVisible(anyCard);
    m_message->setVisible(!anyCard);
    // The condition groups as (loading || checking) ? ... : ..., so either one running reads as
    // loading. The text for no zones appears only when both are at rest.
    if (!anyCard)
        m_message->setText(loading || m_zones.checking() ? l10n.dashLoadingZones() : l10n.dashNoZones());

    // A dashboard that has never finished a refresh gets one as soon as none runs.
    if (isVisible() && !loading && !m_dashboard.updatedAt())
        refresh();
}

// The switch is remade only when its options differ from the last ones, for example after a link
// was added or its shown name changed; otherwise the same widget stays. The first option holds no
// id and stands for all accounts.
void DashboardPage::rebuildAccounts(const std::vector<CloudflareLink> &links)
{
    QList<std::pair<std::optional<QString>, QString>> options{{std::nullopt, m_context.l10n.dashAllAccounts()}};
    for (const CloudflareLink &link : links)
        options.append({link.id, link.shownName()});
    if (!m_accounts || options != m_accountOptions) {
        QWidget *holder = m_controls->findChild<QWidget *>(QStringLiteral("dashAccountHolder"));
        delete m_accounts;
        m_accountOptions = options;
        m_accounts = new TermSegmented<std::optional<QString>>(
            m_dashboard.account(), options, [this](const std::optional<QString> &id) { m_dashboard.setAccount(id); },
            false, holder);
        m_accounts->setObjectName(QStringLiteral("dashAccounts"));
        holder->layout()->addWidget(m_accounts);
    }
    // Also needed when the switch was kept, since the filter may have been changed by something
    // other than a press on it.
    m_accounts->setValue(m_dashboard.account());
}

// Works in two steps. The card widgets are kept if the zones are the same in the same order: a, b
// against a, b keeps both, while b, a deletes and remakes both. Then each card gets its new state,
// whether it was kept or not.
void DashboardPage::rebuildCards(bool manyAccounts)
{
    // Without links the dashboard is not asked, so zones it may still hold produce no cards.
    const std::vector<CfZoneTarget> targets =
        m_connection.links().empty() ? std::vector<CfZoneTarget>() : m_dashboard.cards();
    // The sizes are compared first, which keeps the index below in range; a card that has gone
    // counts as a difference.
    bool same = targets.size() == std::size_t(m_cards.size());
    for (std::size_t i = 0; same && i < targets.size(); ++i)
        same = m_cards[int(i)] && m_cards[int(i)]->zoneId() == targets[i].zone.id;
    if (!same) {
        // Deleting a widget also takes it out of its Qt layout, so m_cardFlow needs no separate
        // removal.
        for (const QPointer<dashboard::ZoneCard> &card : m_cards)
            delete card.data();
        m_cards.clear();
        for (const CfZoneTarget &target : targets) {
            // The press handler keeps its own copy of the id, because targets ends with this call
            // while the card lives on.
            const QString id = target.zone.id;
            auto *card = new dashboard::ZoneCard(
                m_context.l10n, id, [this, id] { m_context.go(QUrl(CloudTab::zonePath(id))); }, m_cardBox);
            m_cardFlow->addWidget(card);
            m_cardFlow->setAlignment(card, Qt::AlignTop);
            m_cards << card;
        }
    }
    // Here m_cards and targets have equal length and order, so one index serves both.
    for (std::size_t i = 0; i < targets.size(); ++i) {
        const CfZoneTarget &target = targets[i];
        const QString &id = target.zone.id;
        dashboard::ZoneCardState state;
        state.zoneName = target.zone.name;
        // With few accounts the name keeps its default value in the state.
        if (manyAccounts)
            state.accountName = target.account.shownName();
        state.underAttack = m_dashboard.underAttack(id);
        // A forbidden answer has its own text; other kinds carry their reason in the message. The
        // statistics are passed on below in either case.
        if (const std::optional<CloudflareFailure> failure = m_dashboard.errorOf(id)) {
            state.failure = failure->kind == CloudflareFailureKind::forbidden
                                ? m_context.l10n.dashForbidden()
                                : m_context.l10n.dashFailed(cfWhy(m_context.l10n, *failure));
        }
        state.allows = m_dashboard.allows(id);
        state.stats = m_dashboard.statsOf(id);
        m_cards[int(i)]->setState(state);
    }
    // A new state can change a card's height without a card being added, so the flow is told to
    // drop its stored sizes.
    m_cardFlow->invalidate();
}

} // namespace vt
