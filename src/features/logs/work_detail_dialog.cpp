/*
 * Shows what happened during one piece of work, found by its request id, as a list of events with
 * links to the recorded output. The constructor draws the pending form and asks the log book; the
 * answer goes to loaded() or failed(), which set m_form and call draw(). That method empties the
 * body and builds it again for the current form. For the detail form it takes the events from
 * mergeWorkEvents(), and eventRow() turns each into a row using the texts from workEventDetail().
 */
#include "features/logs/work_detail_dialog.h"

#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "app/logs/output_recorder.h"
#include "app/logs/work_log_book.h"
#include "app/settings/app_settings.h"
#include "domain/async/detached.h"
#include "domain/ports/clock.h"
#include "features/logs/log_labels.h"
#include "features/logs/session_output_dialog.h"
#include "l10n/app_localizations.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/grade_badge.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/progress_spinner.h"
#include "ui/kit/scroll_body.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/text_link.h"
#include "ui/theme/term_theme.h"

#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QSet>
#include <QVBoxLayout>

#include <algorithm>

namespace vt {

namespace {

Q_LOGGING_CATEGORY(lcWorkDetail, "vt.features.workdetail")

const QString kDetailJoin = QStringLiteral(" · ");

// These four kinds can be logged outside a request and still affect the work under way, so
// mergeWorkEvents() looks for them among the surrounding events.
bool isAroundKind(WorkLogType type)
{
    return type == WorkLogType::stop || type == WorkLogType::resume || type == WorkLogType::takeover
           || type == WorkLogType::giveback;
}

} // namespace

// Puts the work's own events in order and adds the surrounding ones that fall within its time. For
// own events from 10:00 to an end at 10:20, a takeover on the same host at 10:05 is added and one
// at 10:30 is not. With no own events the result is empty, which also protects the front() below.
std::vector<WorkLogEvent> mergeWorkEvents(const WorkEvents &work, Instant now)
{
    if (work.mine.empty())
        return {};
    // The own events are expected newest first; reversing them makes front() the oldest, whose
    // time opens the range.
    std::vector<WorkLogEvent> list(work.mine.rbegin(), work.mine.rend());
    const Instant start = list.front().occurredAt;
    const bool ended =
        std::any_of(list.begin(), list.end(), [](const WorkLogEvent &e) { return e.type == WorkLogType::end; });
    // Finished work closes at the latest time among its own events, which need not be that of the
    // end event. Unfinished work is open up to now.
    const Instant end =
        ended
            ? std::max_element(list.begin(), list.end(),
                               [](const WorkLogEvent &a, const WorkLogEvent &b) { return a.occurredAt < b.occurredAt; })
                  ->occurredAt
            : now;
    // The ids keep an event present in both lists from appearing twice. The hosts are those the
    // work touched, and an event without a host adds an empty entry that matches other events
    // without one.
    QSet<QString> ids;
    std::vector<std::optional<QString>> hosts;
    for (const WorkLogEvent &e : list) {
        ids.insert(e.id);
        if (std::find(hosts.begin(), hosts.end(), e.hostId) == hosts.end())
            hosts.push_back(e.hostId);
    }
    const std::size_t own = list.size();
    for (const WorkLogEvent &e : work.around) {
        // An event that carries a request id is skipped even if it is of the right kind, because
        // it belongs to a request rather than to the surroundings. Both ends of the time range are
        // included.
        if (ids.contains(e.id) || e.requestId || e.occurredAt < start || e.occurredAt > end || !isAroundKind(e.type))
            continue;
        // Stop and resume count whatever host they name; takeover and giveback count only on a
        // host this work touched.
        const bool anyHost = e.type == WorkLogType::stop || e.type == WorkLogType::resume;
        if (anyHost || std::find(hosts.begin(), hosts.end(), e.hostId) != hosts.end())
            list.push_back(e);
    }
    // Sorting is needed only if something was added. Being stable, it leaves own events ahead of
    // added ones with the same time.
    if (list.size() > own)
        std::stable_sort(list.begin(), list.end(),
                         [](const WorkLogEvent &a, const WorkLogEvent &b) { return a.occurredAt < b.occurredAt; });
    return list;
}

// Splits an event into plain text and a command, which eventRow() draws in different fonts. Which
// fields are used depends on the kind, and missing ones become empty strings that the row leaves
// out.
WorkEventDetail workEventDetail(const AppLocalizations &l10n, const WorkLogEvent &event, bool otherMachine)
{
    const QString who = event.actor.isAi ? l10n.logsAiActor(event.actor.aiName.value_or(QStringLiteral("AI")))
                                         : (otherMachine ? l10n.logsMeOtherMachine() : l10n.logsMe());
    // Empty parts go before the join, so a request with minutes but no summary shows just the
    // minutes, without a leading " · ".
    const auto joined = [](QStringList parts) {
        parts.removeAll(QString());
        return parts.join(kDetailJoin);
    };
    const QString minutes = event.minutes ? l10n.workTabLeft(*event.minutes) : QString();
    WorkEventDetail out;
    switch (event.type) {
    case WorkLogType::request: {
        out.text = joined({event.summary.value_or(QString()), minutes});
        // A request's command may be long, so commandBelow asks for a line of its own. It is
        // trimmed, so a command of blanks alone counts as none and adds no empty line.
        const QString command = event.command.value_or(QString()).trimmed();
        out.command = command;
        out.commandBelow = true;
        break;
    }
    case WorkLogType::aiRun:
        out.command = event.command.value_or(QString());
        if (event.exitCode)
            out.text = l10n.logsExit(*event.exitCode);
        break;
    case WorkLogType::command:
        out.text = who;
        out.command = event.command.value_or(QString());
        break;
    case WorkLogType::approve:
    case WorkLogType::extend:
        out.text = joined({who, minutes});
        break;
    case WorkLogType::result:
    case WorkLogType::end:
        out.text = event.summary.value_or(QString());
        break;
    // Every other kind, among them stop, resume, takeover and giveback, tells who did it and the
    // summary if there is one.
    default:
        out.text = joined({who, event.summary.value_or(QString())});
        break;
    }
    return out;
}

namespace {

// One event: time, kind in bold, the detail and the session's output link; a hairline below.
class EventRow : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(QRectF(0, height() - 1, width(), 1), Tokens::c(this).line);
    }
};

// The layout under `root` that holds `widget`, or null.
QLayout *layoutHolding(QLayout *root, QWidget *widget)
{
    if (!root)
        return nullptr;
    if (root->indexOf(widget) >= 0)
        return root;
    for (int i = 0; i < root->count(); ++i) {
        if (QLayout *found = layoutHolding(root->itemAt(i)->layout(), widget))
            return found;
    }
    return nullptr;
}

} // namespace

// The pending form is drawn before the read starts, so there is something to show while it runs.
// The badge belongs to the base class's options and is looked up afterwards, as draw() needs
// m_grade through showGrade().
WorkDetailDialog::WorkDetailDialog(WorkDetailSources sources, const AppLocalizations &l10n, QString requestId,
                                   QWidget *parent)
    : TermDialog(
        l10n.workDetailPending(),
        Options{.actions = {new TermButton(l10n.dialogClose(), {.onPressed = [this] { DialogRoute::pop(this); }})},
                .leading = new GradeBadge(ServerGrade::staging),
                .content = new QWidget,
                .maxWidth = 760},
        parent)
    , m_sources(std::move(sources))
    , m_l10n(l10n)
    , m_requestId(std::move(requestId))
{
    Q_ASSERT(m_sources.clock);
    setObjectName(QStringLiteral("workDetailDialog"));
    m_grade = findChild<GradeBadge *>();
    m_grade->setObjectName(QStringLiteral("workDetailGrade"));
    content()->setMinimumWidth(600);
    m_body = new QVBoxLayout(content());
    m_body->setContentsMargins(0, 0, 0, 0);
    m_body->setSpacing(10);
    draw();
    if (!m_sources.book)
        return; // nothing to ask: pending for good
    runFor(
        this, m_sources.book->workEvents(m_requestId, m_sources.clock->now()),
        [this](WorkEvents work) { loaded(std::move(work)); },
        [this](std::exception_ptr error) {
            qCWarning(lcWorkDetail).noquote() << "작업 기록 읽기 실패: " + describeException(error);
            failed();
        });
}

QString WorkDetailDialog::subtitle() const
{
    return m_form == Form::detail ? m_l10n.workDetailSubtitle() : QString();
}

void WorkDetailDialog::loaded(WorkEvents work)
{
    // The form is chosen before the move, while `work` still holds its events. The detail form
    // therefore implies a stored m_work with at least one own event, and draw() relies on both.
    m_form = work.mine.empty() ? Form::missing : Form::detail;
    m_work = std::move(work);
    draw();
}

void WorkDetailDialog::failed()
{
    m_form = Form::failed;
    draw();
}

// The link pointer is cleared first because its widget is about to go. Layout items are deleted at
// once, while widgets wait for the event loop.
void WorkDetailDialog::clearBody()
{
    m_hostLink = nullptr;
    while (QLayoutItem *item = m_body->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            // Until deleteLater() takes effect the old widget is still a child of the content, so
            // without hiding it would show among the new ones.
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
}

// Rebuilds the dialog for m_form. Whatever an earlier form left behind, such as events, links and
// the badge, is reset before the switch, because three of the four forms return early.
void WorkDetailDialog::draw()
{
    clearBody();
    m_events.clear();
    m_outputLinks.clear();
    showGrade(std::nullopt);
    const bool pending = m_form == Form::pending;
    // While the read is pending, the row with the close button and the rule beside it are hidden;
    // every other form shows them.
    actionRow()->setVisible(!pending);
    actionRule()->setVisible(!pending);
    QWidget *host = content();

    const auto note = [&](const QString &text) {
        auto *t = new StyledText(text, host);
        t->size(13).role(&Sem::textSub).wrap();
        t->setObjectName(QStringLiteral("workDetailNote"));
        m_body->addWidget(t);
    };
    switch (m_form) {
    case Form::pending: {
        titleText()->setText(m_l10n.workDetailPending());
        auto *spinner = new ProgressSpinner(22, host);
        spinner->setObjectName(QStringLiteral("workDetailSpinner"));
        m_body->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    case Form::failed:
        titleText()->setText(m_l10n.logsUnreachableTitle());
        note(m_l10n.logsUnreachableHint());
        return;
    case Form::missing:
        titleText()->setText(m_l10n.workDetailMissingTitle());
        note(m_l10n.workDetailMissingBody());
        return;
    case Form::detail:
        break;
    }

    m_events = mergeWorkEvents(*m_work, m_sources.clock->now());
    // The request names the agent and the host. If the log holds none for this work, the agent is
    // called "AI" and the host comes from the oldest event; front() is valid because this form has
    // at least one event.
    const auto request = std::find_if(m_events.begin(), m_events.end(),
                                      [](const WorkLogEvent &e) { return e.type == WorkLogType::request; });
    const bool hasRequest = request != m_events.end();
    const QString agent = hasRequest ? request->actor.aiName.value_or(QStringLiteral("AI")) : QStringLiteral("AI");
    std::optional<QString> hostName = hasRequest ? request->hostName : std::nullopt;
    if (!hostName)
        hostName = m_events.front().hostName;
    const QString shownHost = hostName.value_or(m_l10n.logsNoValue());
    const std::optional<QString> hostId = hasRequest ? request->hostId : m_events.front().hostId;
    titleText()->setText(m_l10n.logsDetailTitle(agent, shownHost));

    showGrade(logHostGrade(m_sources.settings, m_sources.hosts, hostId));

    auto *sub = new StyledText(m_l10n.workDetailSubtitle(), host);
    sub->size(12).role(&Sem::muted).wrap();
    sub->setObjectName(QStringLiteral("workDetailSubtitle"));
    m_body->addWidget(sub);

    // The link appears only for a host that is not the local machine and is still found in the
    // host book, so it does not lead to an entry that is gone.
    if (hostId && *hostId != QLatin1String("local") && m_sources.hosts && m_sources.hosts->host(hostId)) {
        m_hostLink = new TextLink(m_l10n.logsOpenHost(shownHost), host, 13, 500, 0);
        m_hostLink->setObjectName(QStringLiteral("workDetailHostLink"));
        connect(m_hostLink, &QAbstractButton::clicked, this, [this, id = *hostId] {
            // The callback is copied before the dialog closes, and the id is captured by value, so
            // nothing after pop() reads this object. The id is percent-encoded because a character
            // such as "&" would otherwise end the query value: "a&b" becomes "a%26b".
            auto go = m_sources.go;
            DialogRoute::pop(this);
            if (go)
                go(QUrl(QStringLiteral("/hosts?host=") + QString::fromUtf8(QUrl::toPercentEncoding(id))));
        });
        m_body->addWidget(m_hostLink, 0, Qt::AlignLeft);
    }

    auto *list = new ScrollBody;
    list->setObjectName(QStringLiteral("workDetailList"));
    auto *rows = new QVBoxLayout(list);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(0);
    const bool canOpen = m_sources.recorder && m_sources.openOutput;
    // A session gets one link, on its first event. Events of sessions s1, s1, s2 give the links
    // s1, empty, s2.
    QSet<QString> seen;
    for (const WorkLogEvent &e : m_events) {
        QString link;
        if (e.sessionId && !seen.contains(*e.sessionId)) {
            seen.insert(*e.sessionId);
            if (canOpen)
                link = *e.sessionId;
        }
        // An entry is added for every event, empty or not, so that m_outputLinks keeps the same
        // indexes as m_events and openOutput() can use the row number.
        m_outputLinks << link;
        rows->addWidget(eventRow(e, !link.isEmpty()));
    }
    rows->addStretch(1);
    QScrollArea *scroll = verticalScroll(list, host);
    // Allows about 44 pixels a row up to a ceiling: 3 events ask for 132, while 8 would need 352
    // and get 320, and the rest scrolls.
    scroll->setMinimumHeight(std::min(int(m_events.size()) * 44, 320));
    m_body->addWidget(scroll, 1);
}

void WorkDetailDialog::showGrade(std::optional<ServerGrade> grade)
{
    if (grade)
        m_grade->setGrade(*grade);
    m_grade->setVisible(grade.has_value());
    // The head row keeps a gap after the badge; without the badge the title starts at the edge.
    if (QLayout *head = layoutHolding(layout(), m_grade)) {
        // The gap is the item right after the badge. If the badge is the last item, or a different
        // kind of item follows, there is nothing to adjust.
        const int at = head->indexOf(m_grade) + 1;
        if (QSpacerItem *gap = at < head->count() ? head->itemAt(at)->spacerItem() : nullptr) {
            gap->changeSize(grade ? 8 : 0, 0, QSizePolicy::Fixed, QSizePolicy::Minimum);
            // QSpacerItem does not tell its layout about a new size, so without this the old width
            // would stay in use.
            head->invalidate();
        }
    }
}

// Builds a row without a parent; draw() adds it to the list's layout, which gives it one. Pass
// outputLink only for an event that has a session id, as the link dereferences it.
QWidget *WorkDetailDialog::eventRow(const WorkLogEvent &event, bool outputLink)
{
    auto *row = new EventRow;
    row->setObjectName(QStringLiteral("workDetailRow"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 9, 0, 9);
    line->setSpacing(12);

    auto *time = new StyledText(logTime(event.occurredAt, m_sources.clock->now()), row);
    time->size(12).role(&Sem::muted).setFixedWidth(84);
    time->setObjectName(QStringLiteral("workDetailTime"));
    line->addWidget(time, 0, Qt::AlignTop);

    auto *column = new QVBoxLayout;
    column->setSpacing(3);
    const bool otherMachine = m_sources.book && m_sources.book->fromOtherMachine(event);
    const WorkEventDetail detail = workEventDetail(m_l10n, event, otherMachine);
    auto *head = new QHBoxLayout;
    head->setSpacing(8);
    auto *label = new StyledText(logTypeLabel(m_l10n, event.type), row);
    label->size(13).weight(600);
    label->setObjectName(QStringLiteral("workDetailLabel"));
    head->addWidget(label, 0, Qt::AlignTop);
    const auto text = [&](const QString &value, bool mono) {
        auto *t = new StyledText(value, row);
        t->size(mono ? 12 : 13).role(mono ? &Sem::text : &Sem::textSub).mono(mono).wrap();
        t->setObjectName(mono ? QStringLiteral("workDetailCommand") : QStringLiteral("workDetailText"));
        t->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        return t;
    };
    // Two arrangements: a request has its text beside the label and the command underneath, while
    // other kinds keep everything on one line.
    if (detail.commandBelow) {
        if (!detail.text.isEmpty())
            head->addWidget(text(detail.text, false), 1);
        else
            head->addStretch(1);
        column->addLayout(head);
        if (!detail.command.isEmpty())
            column->addWidget(text(detail.command, true));
    } else {
        if (!detail.command.isEmpty())
            head->addWidget(text(detail.command, true), 0, Qt::AlignTop);
        if (!detail.text.isEmpty()) {
            // A command comes first for a run (then its exit), last for the person's own command.
            StyledText *plain = text(detail.text, false);
            // The command, if present, is already in the line behind the label at index 0.
            // Inserting at 1 puts the person's name between the two; for an AI run the exit text
            // is simply appended.
            if (event.type == WorkLogType::command && !detail.command.isEmpty())
                head->insertWidget(1, plain, 0, Qt::AlignTop);
            else
                head->addWidget(plain, 0, Qt::AlignTop);
        }
        head->addStretch(1);
        column->addLayout(head);
    }
    line->addLayout(column, 1);

    if (outputLink) {
        auto *link = new TextLink(m_l10n.workDetailShowOutput(), row, 12);
        link->setObjectName(QStringLiteral("workDetailOutput"));
        // The id is copied into the handler, because `event` refers to an element of m_events,
        // which the next draw() clears.
        connect(link, &QAbstractButton::clicked, this, [this, id = *event.sessionId] {
            if (m_sources.openOutput)
                m_sources.openOutput(id);
        });
        line->addWidget(link, 0, Qt::AlignTop);
    }
    return row;
}

// Does the same as a click on the row's link, by row number. An index out of range, a row without
// a link or a missing callback does nothing.
void WorkDetailDialog::openOutput(int index)
{
    if (index < 0 || index >= m_outputLinks.size() || m_outputLinks[index].isEmpty() || !m_sources.openOutput)
        return;
    m_sources.openOutput(m_outputLinks[index]);
}

// Gathers the services and shows the dialog, finishing when the dialog has been closed. A null
// clock means the system clock.
QCoro::Task<> showWorkDetail(QWidget *context, const Services &services, QString requestId,
                             std::function<void(const QUrl &)> go, Clock *clock)
{
    const Services *provided = &services;
    // The output opens over the same window as the dialog, on top of it.
    const auto openOutput = [page = QPointer<QWidget>(context), provided](const QString &sessionId) {
        // The click handler cannot wait for a coroutine, so the output dialog runs detached, with
        // this file's log category passed along.
        if (page)
            detach(showSessionOutput(page, *provided, sessionId), lcWorkDetail());
    };
    WorkDetailSources sources{services.find<WorkLogBook>(),
                              services.find<OutputRecorder>(),
                              services.find<AppSettings>(),
                              services.find<HostBook>(),
                              clock ? clock : &SystemClock::instance(),
                              std::move(go),
                              openOutput};
    auto *dialog = new WorkDetailDialog(std::move(sources), AppLocalizations::of(context), std::move(requestId));
    auto showing = showTermDialog(context, dialog);
    co_await showing;
}

} // namespace vt
