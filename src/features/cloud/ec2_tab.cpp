/*
 * Shows EC2 instances with a filter sidebar, a search field and row actions, or an empty page
 * while no account is linked. The data lives in the books: a change in one schedules rebuild(),
 * which repairs the filters, updates the tools and has rebuildList() replace the whole list
 * widget. The selection is kept apart as instance ids, so applySelection() can restyle the rows in
 * place. Row actions start tasks, and follow-ups that open a page or another dialog first check
 * that the tab is still visible. A repeating tick() refreshes the book.
 */
#include "features/cloud/ec2_tab.h"

#include "app/cloud/aws_accounts.h"
#include "app/cloud/ssh_opening_book.h"
#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "app/terminal/terminal_workspace.h"
#include "domain/async/detached.h"
#include "domain/ports/clock.h"
#include "features/cloud/ec2_dialogs.h"
#include "features/cloud/ec2_tab_parts.h"
#include "features/hosts/host_batch_dialog.h"
#include "features/shell/shell_icons.h"
#include "l10n/app_localizations.h"
#include "ui/kit/after_first_show.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_check.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_selection_bar.h"
#include "ui/kit/term_text_input.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QScrollArea>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace vt {

// Tasks started through runFor() are given this category for their failures. Several of those
// failures appear only in the log and not in the tab.
Q_LOGGING_CATEGORY(lcEc2Tab, "vt.features.ec2tab")

namespace {

constexpr int kSidebarWidth = 200;
constexpr int kNarrowSidebarWidth = 150;
// Width classes of the list: 1000 and more is wide, 720 to 999 medium, below 720 narrow.
// kNarrowBelow also takes part in the sidebar's switch in resizeEvent().
constexpr int kWideFrom = 1000;
constexpr int kNarrowBelow = 720;

// A Clock registered in the services drives both the refresh timer and the time the rows are
// given; without one the system clock does. The tab keeps the reference, so the clock must outlive
// it.
Clock &clockOf(const Services &services)
{
    Clock *clock = services.find<Clock>();
    return clock ? *clock : SystemClock::instance();
}

} // namespace

Ec2Tab::Ec2Tab(const ShellContext &context, std::function<void()> toAccounts, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_toAccounts(std::move(toAccounts))
    , m_clock(clockOf(context.services))
{
    setObjectName(QStringLiteral("ec2Tab"));
    const AppLocalizations &l10n = context.l10n;
    // Two pages share the tab, the empty state and the body. rebuild() picks one on every run,
    // depending on whether the book has accounts.
    m_stack = new QStackedLayout(this);

    auto *emptyAction = new TermButton(l10n.ec2EmptyAction(), {.onPressed =
                                                                   [this] {
                                                                       if (m_toAccounts)
                                                                           m_toAccounts();
                                                                   },
                                                               .primary = true});
    emptyAction->setObjectName(QStringLiteral("ec2LinkAccount"));
    m_empty = new EmptyState(shellIcon(ShellIcon::cloud), l10n.ec2EmptyTitle(), l10n.ec2EmptyHint(), emptyAction);
    m_empty->setObjectName(QStringLiteral("ec2Empty"));
    m_stack->addWidget(m_empty);

    m_body = new QWidget;
    auto *bodyLine = new QHBoxLayout(m_body);
    bodyLine->setContentsMargins(0, 0, 0, 0);
    bodyLine->setSpacing(20);
    auto *sideScroll = m_sideScroll = new QScrollArea;
    sideScroll->setObjectName(QStringLiteral("ec2SidebarScroll"));
    sideScroll->setFrameShape(QFrame::NoFrame);
    sideScroll->setWidgetResizable(true);
    sideScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    sideScroll->viewport()->setAutoFillBackground(false);
    m_sidebar = new ec2tab::Sidebar;
    m_sidebar->setObjectName(QStringLiteral("ec2Sidebar"));
    sideScroll->setWidget(m_sidebar);
    // The fixed width is a starting value that resizeEvent() replaces. It sits on the scroll area,
    // so a long list of accounts scrolls without taking width from the instances.
    sideScroll->setFixedWidth(kSidebarWidth);
    bodyLine->addWidget(sideScroll);

    auto *main = new QWidget;
    auto *mainColumn = new QVBoxLayout(main);
    mainColumn->setContentsMargins(0, 0, 0, 0);
    mainColumn->setSpacing(12);
    auto *tools = new QHBoxLayout;
    tools->setSpacing(12);
    m_search = new TermTextInput({.hint = l10n.ec2SearchHint()});
    m_search->setObjectName(QStringLiteral("ec2Search"));
    m_search->setMaximumWidth(280);
    connect(m_search, &TermTextInput::textChanged, this, [this](const QString &text) { setSearch(text); });
    tools->addWidget(m_search, 1);
    tools->addStretch(0);
    m_refreshed = new StyledText;
    m_refreshed->setObjectName(QStringLiteral("ec2Refreshed"));
    m_refreshed->size(12).role(&Sem::muted);
    tools->addWidget(m_refreshed);
    m_refresh = new TermButton(l10n.ec2Refresh(), {.icon = shellIcon(ShellIcon::sync)});
    m_refresh->setObjectName(QStringLiteral("ec2Refresh"));
    tools->addWidget(m_refresh);
    mainColumn->addLayout(tools);

    m_errors = new TermNote({}, TermNoteKind::warn, shellIcon(ShellIcon::warning));
    m_errors->setObjectName(QStringLiteral("ec2Errors"));
    mainColumn->addWidget(m_errors);

    // The note and its close button share one row widget, so setNote() hides both by hiding the
    // row.
    m_infoRow = new QWidget;
    auto *infoLine = new QHBoxLayout(m_infoRow);
    infoLine->setContentsMargins(0, 0, 0, 0);
    infoLine->setSpacing(6);
    m_info = new TermNote({}, TermNoteKind::info);
    m_info->setObjectName(QStringLiteral("ec2Note"));
    infoLine->addWidget(m_info, 1);
    auto *closeNote =
        new ec2tab::IconButton(ShellIcon::close, &Sem::textSub, l10n.ec2NoteClose(), [this] { setNote(std::nullopt); });
    closeNote->setObjectName(QStringLiteral("ec2NoteClose"));
    infoLine->addWidget(closeNote, 0, Qt::AlignTop);
    mainColumn->addWidget(m_infoRow);

    m_scroll = new QScrollArea;
    m_scroll->setObjectName(QStringLiteral("ec2ListScroll"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->viewport()->setAutoFillBackground(false);
    mainColumn->addWidget(m_scroll, 1);
    bodyLine->addWidget(main, 1);
    m_stack->addWidget(m_body);

    const Services &services = context.services;
    // Any of the four books can change what a row shows. The callbacks schedule a rebuild and do
    // not run it inside the book's notification.
    services.watch<AwsAccounts>(this, [this] { m_rebuild.schedule(); });
    services.watch<Ec2Book>(this, [this] { m_rebuild.schedule(); });
    services.watch<HostBook>(this, [this] { m_rebuild.schedule(); });
    services.watch<SshOpeningBook>(this, [this] { m_rebuild.schedule(); });
    // The viewport is watched, not the tab, because its width is what the rows really get: the
    // sidebar's width and a vertical scroll bar change it too.
    m_scroll->viewport()->installEventFilter(this);
    // The first refresh after the first frame; then one every minute while the tab lives.
    afterFirstShow(this, [this] { tick(); });
    // Shows at once what the book already holds, before the first tick() asks for fresh data.
    rebuild();
}

Ec2Tab::~Ec2Tab() = default;

void Ec2Tab::tick()
{
    // A hidden tab skips the refresh but still arms the next tick, so the cycle goes on and picks
    // up again once the tab is visible. If the scheduling moved inside the condition, the first
    // hidden tick would end it.
    if (isVisible())
        refreshBook();
    m_timer = m_clock.schedule(refreshEvery, [this] { tick(); });
}

void Ec2Tab::refreshBook()
{
    Ec2Book *book = m_context.services.find<Ec2Book>();
    if (!book)
        return;
    runFor(
        this, book->refresh(), [] {}, lcEc2Tab(), QStringLiteral("EC2 목록 갱신 실패: "));
    // Scheduled right after the start, not on completion, so that the rebuild can show the busy
    // button from the book's loading(). The results arrive later through the watch on Ec2Book.
    m_rebuild.schedule();
}

void Ec2Tab::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The sidebar gives way on small windows.
    m_sideScroll->setFixedWidth(QWidget::width() < kNarrowBelow + kSidebarWidth ? kNarrowSidebarWidth : kSidebarWidth);
}

bool Ec2Tab::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == m_scroll->viewport() && e->type() == QEvent::Resize) {
        const Width w = widthFor(m_scroll->viewport()->width());
        // Only a change of class needs new rows. Going from 1010 to 990 turns wide into medium and
        // schedules a rebuild, while 990 to 800 stays medium and does nothing. Scheduling also
        // avoids swapping the list while its viewport is still handling the resize.
        if (w != m_width) {
            m_width = w;
            m_rebuild.schedule();
        }
    }
    // The event is passed on in every case, as the filter only observes the viewport's size.
    return QWidget::eventFilter(watched, e);
}

Ec2Tab::Width Ec2Tab::widthFor(int listWidth) const
{
    if (listWidth >= kWideFrom)
        return Width::wide;
    if (listWidth < kNarrowBelow)
        return Width::narrow;
    return Width::medium;
}

// An empty account or region means all of them. rebuild() may reset either one again if the book
// no longer knows it.
void Ec2Tab::setFilter(std::optional<QString> accountId, std::optional<QString> region)
{
    m_account = std::move(accountId);
    m_region = std::move(region);
    rebuild();
}

void Ec2Tab::setSearch(const QString &text)
{
    // For a call from code, setText() re-enters this method with the same text, and that inner
    // call stores the query and rebuilds. Back here the query already equals the text, so the
    // outer call returns and the list is built once.
    if (m_search->text() != text)
        m_search->setText(text); // comes back through textChanged
    if (text == m_query)
        return;
    m_query = text;
    rebuild();
}

void Ec2Tab::rebuild()
{
    // This run reads the current state of the books, so a rebuild still waiting would only repeat
    // the work.
    m_rebuild.cancel();
    const AppLocalizations &l10n = m_context.l10n;
    Ec2Book *book = m_context.services.find<Ec2Book>();
    if (!book || !book->hasAccounts()) {
        m_stack->setCurrentWidget(m_empty);
        // Clearing the rows makes showsRow() answer false, so a task that finishes after the last
        // account is gone opens no group picker for it.
        m_rows.clear();
        m_selected.clear();
        return;
    }
    m_stack->setCurrentWidget(m_body);

    // Filters that name what is gone fall back to all.
    const std::vector<AwsAccountLink> &accounts = book->accounts();
    if (m_account && std::none_of(accounts.begin(), accounts.end(), [this](const AwsAccountLink &a) {
            return a.id == *m_account;
        }))
        m_account.reset();
    // The account has to be settled first, since the regions are looked up under it. If the
    // account was just reset, the region is checked against the book's answer for no particular
    // account.
    if (m_region && !book->regionsOf(m_account).contains(*m_region))
        m_region.reset();

    m_sidebar->rebuild(l10n, *book, m_account, m_region, [this](std::optional<QString> a, std::optional<QString> r) {
        setFilter(std::move(a), std::move(r));
    });

    if (const auto &at = book->refreshedAt()) {
        m_refreshed->setText(l10n.ec2Refreshed(at->toLocalText(QStringLiteral("HH:mm"))));
        m_refreshed->show();
    } else {
        m_refreshed->hide();
    }
    m_refresh->setBusy(book->loading());
    // While the book is loading the button has no action, so a second press cannot start another
    // refresh on top of the first.
    m_refresh->setOnPressed(book->loading() ? std::function<void()>()
                                            : std::function<void()>([this] { refreshBook(); }));

    // One line covers all failures: it gives their number and the reason of the first in key
    // order. With two failed reads the text says 2 but explains one.
    const std::map<QString, AwsFailure> errors = book->errors();
    m_errors->setVisible(!errors.empty());
    if (!errors.empty())
        m_errors->setText(l10n.ec2ReadFailed(qint64(errors.size()), awsWhy(l10n, errors.begin()->second)));
    m_infoRow->setVisible(m_note.has_value());
    if (m_note)
        m_info->setText(*m_note);

    rebuildList();
}

void Ec2Tab::rebuildList()
{
    const AppLocalizations &l10n = m_context.l10n;
    // Dereferenced without a check, because rebuild() has already returned if there is no book.
    // Another caller would have to make sure of the same.
    const Ec2Book &book = *m_context.services.find<Ec2Book>();
    const HostBook *hosts = m_context.services.find<HostBook>();
    Q_UNUSED(hosts);
    const SshOpeningBook *openings = m_context.services.find<SshOpeningBook>();
    m_rows = book.rows(m_account, m_region, m_query);

    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("ec2List"));
    auto *column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Stretches of 1 above and 2 below put the message a third of the way down the free space: of
    // 300 spare pixels, 100 lie above it.
    auto showMessage = [&](const QString &text) {
        m_message = new StyledText(text, list);
        m_message->setObjectName(QStringLiteral("ec2ListMessage"));
        m_message->size(13).role(&Sem::muted).wrap().align(Qt::AlignCenter);
        column->addStretch(1);
        column->addWidget(m_message);
        column->addStretch(2);
    };

    // These point into the list that is about to be replaced. They are cleared before the
    // branches, because a list with only a message creates no bar or header and would leave them
    // dangling.
    m_message = nullptr;
    m_bar = nullptr;
    m_header = nullptr;
    bool anyRegion = false;
    for (const AwsAccountLink &a : book.accounts()) {
        // Looks only at accounts that pass the filter, so a chosen account without regions gets
        // the message about regions even when other accounts have some.
        if ((!m_account || a.id == *m_account) && !a.regions.isEmpty())
            anyRegion = true;
    }
    if (!anyRegion) {
        m_selected.clear();
        showMessage(l10n.ec2NoRegions());
    } else if (m_rows.isEmpty()) {
        m_selected.clear();
        // The loading text is for the first read only. Once a refresh has finished, an empty list
        // means either no instances or no match for the query.
        if (book.loading() && !book.refreshedAt())
            showMessage(l10n.ec2Loading());
        else
            showMessage(m_query.isEmpty() ? l10n.ec2NoneInRegions() : l10n.ec2NotFound());
    } else {
        // The selection keeps only connectable rows in view.
        QSet<QString> connectable;
        for (const Ec2Row &r : std::as_const(m_rows)) {
            if (r.instance.connectable())
                connectable.insert(r.instance.id);
        }
        // With a, b and c selected and b, c and d connectable in view, b and c remain. A row
        // hidden by a search therefore loses its selection and does not regain it when the search
        // is cleared.
        m_selected.intersect(connectable);

        auto *bar = new TermSelectionBar(
            l10n.ec2Selected(m_selected.size()), [this] { batchEdit(); }, [this] { selectAll(false); }, list);
        bar->setObjectName(QStringLiteral("ec2SelectionBar"));
        m_bar = bar;
        column->addWidget(bar);
        // With no connectable row there is nothing to select, so the header gets neither a check
        // value nor a callback. Otherwise it starts unchecked, and applySelection() below sets the
        // real state.
        m_header =
            new ec2tab::Header(l10n, m_width, connectable.isEmpty() ? std::nullopt : std::optional<bool>(false),
                               connectable.isEmpty() ? std::function<void(bool)>()
                                                     : std::function<void(bool)>([this](bool on) { selectAll(on); }),
                               list);
        column->addWidget(m_header);

        // Headings help only when rows of several accounts can be mixed, so a single account or an
        // account filter does without them.
        const bool headings = book.accounts().size() > 1 && !m_account;
        QString lastAccount;
        // Read once, so all rows of this list are measured against the same moment.
        const Instant now = m_clock.now();
        for (const Ec2Row &r : std::as_const(m_rows)) {
            // A heading is added where the account differs from the row before, which relies on
            // rows() keeping an account's rows together. Rows of A, A, B give A with 2 and B with
            // 1; the order A, B, A would repeat the heading of A.
            if (headings && r.account.id != lastAccount) {
                lastAccount = r.account.id;
                const int count = int(std::count_if(m_rows.cbegin(), m_rows.cend(),
                                                    [&](const Ec2Row &x) { return x.account.id == lastAccount; }));
                column->addWidget(new ec2tab::AccountHeader(r.account, count, l10n, list));
            }
            const QString id = r.instance.id;
            // The actions hold copies of the id and the row, because m_rows is replaced by the
            // next rebuild while a task or dialog may still need them. The selection is read at
            // the click, so the toggle works from the current state.
            ec2tab::Row::Actions actions{
                [this, id] { setSelected(id, !m_selected.contains(id)); },
                [this, r] { connectRow(r); },
                [this, r] { toggleMyIp(r); },
                [this, r] { showInfo(r); },
            };
            const std::optional<SshOpening> opening = openings ? openings->of(id) : std::nullopt;
            const bool busy = openings && openings->busy(id);
            column->addWidget(
                new ec2tab::Row(r, book, book.hostOf(r.instance), opening, busy, now, m_width, l10n, actions, list));
        }
        column->addStretch(1);
    }

    // setWidget() would delete the old list on the spot, so it is taken out first. deleteLater()
    // keeps it alive until control is back in the event loop, in case one of its widgets is still
    // in the middle of an event.
    QWidget *old = m_scroll->takeWidget();
    m_scroll->setWidget(list);
    m_list = list;
    if (old) {
        old->hide();
        old->deleteLater();
    }
    // The new rows and the header know nothing of the selection yet, and this call gives it to
    // them.
    applySelection();
}

void Ec2Tab::applySelection()
{
    if (!m_list)
        return;
    int connectable = 0;
    for (ec2tab::Row *row : rowViews()) {
        row->setSelected(m_selected.contains(row->instanceId()));
        connectable += row->connectable() ? 1 : 0;
    }
    if (m_bar) {
        m_bar->setVisible(!m_selected.isEmpty());
        // The cast holds because rebuildList() stores nothing but a TermSelectionBar or null in
        // m_bar.
        static_cast<TermSelectionBar *>(m_bar)->setText(m_context.l10n.ec2Selected(m_selected.size()));
    }
    if (m_header) {
        // Three states: nothing selected is false, everything is true, and a part is the empty
        // optional. With 3 connectable rows, 2 selected gives the empty optional and 3 gives true.
        // Comparing sizes is enough because m_selected holds only ids of connectable rows in the
        // list.
        std::optional<bool> all = false;
        if (!m_selected.isEmpty())
            all = m_selected.size() == connectable ? std::optional<bool>(true) : std::nullopt;
        m_header->setChecked(all);
    }
}

void Ec2Tab::setSelected(const QString &instanceId, bool on)
{
    // An id that is not listed or not connectable is never added; asking to select it removes it
    // instead. This keeps the rule that applySelection() counts on.
    const bool listed = std::any_of(m_rows.cbegin(), m_rows.cend(), [&](const Ec2Row &r) {
        return r.instance.id == instanceId && r.instance.connectable();
    });
    if (on && listed)
        m_selected.insert(instanceId);
    else
        m_selected.remove(instanceId);
    applySelection();
}

void Ec2Tab::selectAll(bool on)
{
    m_selected.clear();
    if (on) {
        for (const Ec2Row &r : std::as_const(m_rows)) {
            if (r.instance.connectable())
                m_selected.insert(r.instance.id);
        }
    }
    applySelection();
}

QList<Ec2Row> Ec2Tab::selectedRows() const
{
    QList<Ec2Row> out;
    // Walks the rows and not the id set, so the result has the order of the list, and a QSet would
    // give none.
    for (const Ec2Row &r : m_rows) {
        if (r.instance.connectable() && m_selected.contains(r.instance.id))
            out << r;
    }
    return out;
}

QList<ec2tab::Row *> Ec2Tab::rowViews() const
{
    // Rows are created as direct children of the list, so the search need not go into their own
    // contents. Before the first list exists the result is empty.
    return m_list ? m_list->findChildren<ec2tab::Row *>(Qt::FindDirectChildrenOnly) : QList<ec2tab::Row *>();
}

ec2tab::Row *Ec2Tab::rowView(const QString &instanceId) const
{
    for (ec2tab::Row *row : rowViews()) {
        if (row->instanceId() == instanceId)
            return row;
    }
    return nullptr;
}

QStringList Ec2Tab::accountHeadings() const
{
    QStringList out;
    if (m_list) {
        for (const ec2tab::AccountHeader *h : m_list->findChildren<ec2tab::AccountHeader *>())
            out << h->text();
    }
    return out;
}

bool Ec2Tab::showsRow(const QString &instanceId) const
{
    // Asks both whether the tab is on screen and whether the row passed the last filters.
    // openMyIp() uses it so that no picker appears for an instance the user no longer sees.
    return isVisible()
           && std::any_of(m_rows.cbegin(), m_rows.cend(), [&](const Ec2Row &r) { return r.instance.id == instanceId; });
}

void Ec2Tab::setNote(std::optional<QString> note)
{
    // The text is kept in m_note as well, so rebuild() can restore the row's visibility. It stays
    // until it is closed or replaced, or an opening succeeds.
    m_note = std::move(note);
    m_infoRow->setVisible(m_note.has_value());
    if (m_note)
        m_info->setText(*m_note);
}

void Ec2Tab::connectRow(const Ec2Row &row)
{
    const Ec2Book *book = m_context.services.find<Ec2Book>();
    if (!book || !row.instance.connectable())
        return;
    auto open = [this](const Host &host) {
        // The dialog may finish long after the click. If the user has gone to another page by
        // then, jumping to the terminal would pull them away, so nothing is opened.
        if (!isVisible())
            return;
        m_context.go(QUrl(QStringLiteral("/terminal")));
        if (auto *workspace = m_context.services.find<TerminalWorkspace>())
            workspace->openHost(host.id);
    };
    // An instance already saved as a host connects straight away. Otherwise the dialog collects
    // the missing details, and its saved host goes through the same `open`; a cancel ends the
    // attempt.
    if (const std::optional<Host> host = book->hostOf(row.instance)) {
        open(*host);
        return;
    }
    runFor(
        this, showEc2Info(this, m_context.services, row, true),
        [open](const std::optional<Host> &host) {
            if (host)
                open(*host);
        },
        lcEc2Tab());
}

void Ec2Tab::showInfo(const Ec2Row &row)
{
    // The returned host is not needed here, since the list follows changes through the watched
    // books.
    runFor(
        this, showEc2Info(this, m_context.services, row, false), [](const std::optional<Host> &) {}, lcEc2Tab());
}

void Ec2Tab::toggleMyIp(const Ec2Row &row)
{
    SshOpeningBook *openings = m_context.services.find<SshOpeningBook>();
    // While an opening or closing runs for this instance a further click is ignored, so the two
    // cannot overlap.
    if (!openings || openings->busy(row.instance.id))
        return;
    if (openings->of(row.instance.id)) {
        // A failed close keeps the opening and its chip; there is no note for it.
        runFor(
            this, openings->close(row.instance.id), [] {}, lcEc2Tab(), QStringLiteral("SSH 닫기 실패: "));
        return;
    }
    openMyIp(row, std::nullopt);
}

void Ec2Tab::openMyIp(const Ec2Row &row, std::optional<QString> groupId)
{
    SshOpeningBook &openings = *m_context.services.find<SshOpeningBook>();
    // Read before groupId is moved into open() below, because a moved-from optional is no longer a
    // reliable source.
    const bool retried = groupId.has_value();
    runFor(
        this, openings.open(row.account, row.instance, std::move(groupId)),
        [this, row, retried](const SshOpenResult &result) {
            const AppLocalizations &l10n = m_context.l10n;
            // The first call passes no group. If the book cannot decide, the user picks one and
            // the method runs again with it. On that second run `retried` is true, so another
            // needGroup ends in the note below and does not ask in a loop.
            if (result.outcome == SshOpenOutcome::needGroup && !retried) {
                if (!showsRow(row.instance.id))
                    return;
                runFor(
                    this, pickSecurityGroup(this, row.instance.shownName(), result.groups),
                    [this, row](const std::optional<QString> &picked) {
                        if (picked)
                            openMyIp(row, picked);
                    },
                    lcEc2Tab());
                return;
            }
            switch (result.outcome) {
            case SshOpenOutcome::opened:
                // A success also clears the note of an earlier failed attempt, which would
                // otherwise contradict the new state.
                setNote(std::nullopt);
                break;
            case SshOpenOutcome::alreadyOpen:
                setNote(l10n.ec2AlreadyOpen());
                break;
            case SshOpenOutcome::failed:
                setNote(l10n.ec2MyIpFailed(result.failure ? awsWhy(l10n, *result.failure) : QString()));
                break;
            case SshOpenOutcome::unavailable:
            case SshOpenOutcome::needGroup:
                setNote(l10n.ec2CannotOpen());
                break;
            }
        },
        lcEc2Tab(), QStringLiteral("SSH 열기 실패: "));
}

void Ec2Tab::batchEdit()
{
    // A snapshot taken before the dialog opens and captured by the continuation. A refresh or a
    // new selection in the meantime does not change which instances the batch is saved for, and
    // they stay in step with the names shown.
    const QList<Ec2Row> rows = selectedRows();
    if (rows.isEmpty())
        return;
    const AppLocalizations &l10n = m_context.l10n;
    QStringList names;
    for (const Ec2Row &r : rows)
        names << r.instance.shownName();
    const qint64 n = rows.size();
    runFor(
        this,
        showHostBatch(this, m_context.services, l10n.ec2BatchTitle(n), l10n.ec2BatchApply(n), l10n.ec2BatchNote(),
                      names, l10n.ec2BatchKeyHelp(), false),
        [this, rows](const std::optional<HostBatch> &batch) {
            Ec2Book *book = m_context.services.find<Ec2Book>();
            // Besides a cancel, a tab hidden in the meantime also drops the batch, and nothing is
            // saved.
            if (!batch || !book || !isVisible())
                return;
            runFor(
                this, book->saveMany(rows, *batch),
                [this] {
                    // The selection is cleared only after a successful save. A failure goes to the
                    // log and leaves the rows selected, so the edit can be repeated.
                    if (isVisible())
                        selectAll(false);
                },
                lcEc2Tab(), QStringLiteral("일괄 수정 실패: "));
        },
        lcEc2Tab());
}

} // namespace vt
