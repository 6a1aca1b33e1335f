/*
 * Shows the work log as a filtered, paged table and keeps it in step with the log book. The
 * pickers and the search set filter fields and pass through changed(), which redraws and starts a
 * load. The answer lands in m_result; rebuildLines() joins it with the unsent events into m_lines,
 * fillRows() builds row widgets as they are needed, and render() derives what is visible from the
 * fields. A generation number discards the answers of overtaken loads. The earlier functions turn
 * events into lines and lines into texts, without any widget.
 */
#include "features/logs/logs_page.h"

#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "app/logs/output_recorder.h"
#include "app/logs/work_log_book.h"
#include "app/settings/app_settings.h"
#include "domain/async/detached.h"
#include "domain/ports/clock.h"
#include "features/logs/log_labels.h"
#include "features/logs/session_output_dialog.h"
#include "features/logs/work_detail_dialog.h"
#include "features/shell/shell_context.h"
#include "features/shell/shell_icons.h"
#include "l10n/app_localizations.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/grade_badge.h"
#include "ui/kit/kestrow_parts.h"
#include "ui/kit/page_header.h"
#include "ui/kit/page_notes.h"
#include "ui/kit/scroll_body.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_field_picker.h"
#include "ui/kit/term_text_input.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QDateTime>
#include <QHBoxLayout>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>

namespace vt {

// Without events there is no line, so a line that exists holds at least one event and its front
// may be read unchecked.
std::optional<LogLine> LogLine::from(LogLineEvents source)
{
    if (source.events.empty())
        return std::nullopt;
    LogLine line;
    line.m_events = std::move(source.events);
    // A work can mix a person's events with an AI's. One AI event is enough to make the whole line
    // the AI's; otherwise the front event's actor stands for it.
    const auto ai =
        std::find_if(line.m_events.begin(), line.m_events.end(), [](const WorkLogEvent &e) { return e.actor.isAi; });
    line.m_actor = ai != line.m_events.end() ? ai->actor : line.m_events.front().actor;
    line.m_workRequest = std::move(source.requestId);
    return line;
}

// Several events are always a work. A single event counts as one only when it carries a request id
// and an AI did it, so a person's lone event keeps its own label.
bool LogLine::isWork() const
{
    if (m_events.size() > 1)
        return true;
    if (!head().requestId)
        return false;
    return m_actor.isAi;
}

// Only events by the same kind of actor as the line shows are asked about. In an AI's line, a
// person's approval given on another machine does not mark the line.
bool fromOtherMachine(const LogLine &line, const std::function<bool(const WorkLogEvent &)> &otherMachine)
{
    const bool ai = line.actor().isAi;
    return std::any_of(line.events().begin(), line.events().end(),
                       [&](const WorkLogEvent &e) { return e.actor.isAi == ai && otherMachine(e); });
}

bool fromOtherMachine(const LogLine &line, const WorkLogBook &book)
{
    return fromOtherMachine(line, [&](const WorkLogEvent &e) { return book.fromOtherMachine(e); });
}

namespace {

const QString kJoin = QStringLiteral(" · ");

// A work with two different ends shows both, and the end loses its date: from 03-04 23:50 to 00:10
// today reads "03-04 23:50~00:10". When the end has no space, lastIndexOf gives -1 and mid(0)
// keeps the whole clock.
QString timeText(const LogLine &line, Instant now)
{
    if (!line.isWork() || line.first() == line.last())
        return logTime(line.head().occurredAt, now);
    const QString end = logTime(line.last(), now);
    return logTime(line.first(), now) + QLatin1Char('~') + end.mid(end.lastIndexOf(QLatin1Char(' ')) + 1);
}

bool isCommandKind(WorkLogType type)
{
    return type == WorkLogType::aiRun || type == WorkLogType::command;
}

// Whenever whatCommand is set it must be the tail of what, because LogRow finds the plain label by
// subtracting the two lengths.
void fillWhat(const AppLocalizations &l10n, const LogLine &line, LogRowTexts &out)
{
    const auto &events = line.events();
    if (line.isWork()) {
        // The oldest request: the last one in the list.
        const auto request = std::find_if(events.rbegin(), events.rend(),
                                          [](const WorkLogEvent &e) { return e.type == WorkLogType::request; });
        // Neither a work without a request nor a request without a summary leaves the title blank;
        // both show the no-value text.
        const QString summary = request != events.rend() && request->summary ? *request->summary : l10n.logsNoValue();
        QStringList parts{l10n.logsWork(summary)};
        const auto commands =
            std::count_if(events.begin(), events.end(), [](const WorkLogEvent &e) { return isCommandKind(e.type); });
        if (commands > 0)
            parts << l10n.logsWorkCommands(commands);
        out.what = parts.join(kJoin);
        return;
    }
    const WorkLogEvent &head = line.head();
    const QString label = logTypeLabel(l10n, head.type);
    // An AI run shows its bare command, or its label in plain type when it has none. A person's
    // command keeps the label in front.
    switch (head.type) {
    case WorkLogType::aiRun:
        out.what = head.command.value_or(label);
        out.whatCommand = head.command.value_or(QString());
        return;
    case WorkLogType::command:
        out.whatCommand = head.command.value_or(QString());
        out.what = label + kJoin + out.whatCommand;
        return;
    case WorkLogType::approve:
    case WorkLogType::extend:
        // Without minutes the switch is left, and the event is worded like the others below.
        if (head.minutes) {
            out.what = label + QStringLiteral(" (") + l10n.logsMinutes(*head.minutes) + QLatin1Char(')');
            return;
        }
        break;
    default:
        break;
    }
    // A result's summary belongs to the result column, where fillResult() puts it, so only the
    // label appears here.
    if (head.type != WorkLogType::result && head.summary)
        out.what = label + kJoin + *head.summary;
    else
        out.what = label;
}

// A work tells whether it ended and quotes a result; a single event shows its exit code or its
// result summary, and stays empty when it has neither.
void fillResult(const AppLocalizations &l10n, const LogLine &line, LogRowTexts &out)
{
    const auto &events = line.events();
    if (line.isWork()) {
        const bool ended =
            std::any_of(events.begin(), events.end(), [](const WorkLogEvent &e) { return e.type == WorkLogType::end; });
        QStringList parts{ended ? logTypeLabel(l10n, WorkLogType::end) : l10n.logsWorkRunning()};
        // The list runs from newest to oldest, so this finds the newest result. If that one has no
        // summary, no older result is tried.
        const auto result = std::find_if(events.begin(), events.end(),
                                         [](const WorkLogEvent &e) { return e.type == WorkLogType::result; });
        if (result != events.end() && result->summary)
            parts << l10n.logsQuoted(*result->summary);
        out.result = parts.join(kJoin);
        return;
    }
    const WorkLogEvent &head = line.head();
    // The exit code comes first: a result event that has both shows the code and not its summary.
    if (head.exitCode)
        out.result = l10n.logsExit(*head.exitCode);
    else if (head.type == WorkLogType::result)
        out.result = head.summary.value_or(QString());
}

} // namespace

LogRowTexts logRowTexts(const AppLocalizations &l10n, const LogLine &line, bool otherMachine, Instant now)
{
    LogRowTexts out;
    out.time = timeText(line, now);
    const WorkLogActor &actor = line.actor();
    out.whoIsAi = actor.isAi;
    // An AI that gave no name is shown as "AI"; a person is always "me" in the user's language, on
    // whichever machine it was.
    out.who = actor.isAi ? l10n.logsAiActor(actor.aiName.value_or(QStringLiteral("AI"))) : l10n.logsMe();
    if (otherMachine)
        out.whoOtherMachine = l10n.logsOtherMachine();
    out.host = line.hostName().value_or(l10n.logsNoValue());
    fillWhat(l10n, line, out);
    fillResult(l10n, line, out);
    return out;
}

namespace {

StyledText *cell(const QString &text, QWidget *parent)
{
    auto *t = new StyledText(text, parent);
    t->size(13).maxLines(1);
    // Ignoring the width hint lets a long text give way instead of widening its column. Callers
    // that need the natural width set another policy afterwards.
    t->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    return t;
}

// A width of 0 stands for the column that takes the free width. The layout made here is a
// QHBoxLayout, which the casts in LogRow rely on, and its right margin of 12 lies inside the fixed
// width.
QWidget *column(int width, QWidget *parent)
{
    auto *w = new QWidget(parent);
    if (width > 0)
        w->setFixedWidth(width);
    else
        w->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto *l = new QHBoxLayout(w);
    l->setContentsMargins(0, 0, 12, 0);
    l->setSpacing(6);
    return w;
}

} // namespace

// An empty `open` makes a row that only shows: no hand cursor, no hover colour and no reaction to
// a click.
LogRow::LogRow(const AppLocalizations &l10n, const LogLine &line, bool otherMachine, Instant now,
               std::optional<ServerGrade> grade, std::function<void()> open, QWidget *parent)
    : QWidget(parent)
    , m_texts(logRowTexts(l10n, line, otherMachine, now))
    , m_open(std::move(open))
{
    setObjectName(QStringLiteral("logRow"));
    setAttribute(Qt::WA_Hover);
    if (m_open)
        setCursor(Qt::PointingHandCursor);
    auto *row = new QHBoxLayout(this);
    // The same margins as in tableHead(), so that the cells stand under their headings; change
    // both together.
    row->setContentsMargins(16, 10, 4, 10);
    row->setSpacing(0);

    QWidget *time = column(timeWidth, this);
    StyledText *timeText = cell(m_texts.time, time);
    timeText->role(&Sem::muted).setObjectName(QStringLiteral("logTime"));
    time->layout()->addWidget(timeText);
    row->addWidget(time);

    QWidget *who = column(whoWidth, this);
    StyledText *whoText = cell(m_texts.who, who);
    whoText->setObjectName(QStringLiteral("logWho"));
    if (m_texts.whoIsAi)
        whoText->weight(600).role(&Sem::ai);
    // The name keeps its natural width here, and what is left of the column goes to the
    // other-machine note or to a stretch.
    whoText->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    static_cast<QHBoxLayout *>(who->layout())->addWidget(whoText, 0);
    if (!m_texts.whoOtherMachine.isEmpty()) {
        StyledText *other = cell(m_texts.whoOtherMachine, who);
        other->role(&Sem::muted).setObjectName(QStringLiteral("logOtherMachine"));
        who->layout()->addWidget(other);
        // The note follows the name without a gap, so any space between them has to come from the
        // text itself.
        static_cast<QHBoxLayout *>(who->layout())->setSpacing(0);
    } else {
        static_cast<QHBoxLayout *>(who->layout())->addStretch(1);
    }
    row->addWidget(who);

    QWidget *host = column(hostWidth, this);
    if (grade) {
        m_grade = new GradeBadge(*grade, true, host);
        m_grade->setObjectName(QStringLiteral("logGrade"));
        host->layout()->addWidget(m_grade);
    }
    StyledText *hostText = cell(m_texts.host, host);
    hostText->setObjectName(QStringLiteral("logHost"));
    host->layout()->addWidget(hostText);
    row->addWidget(host);

    QWidget *what = column(0, this);
    // The command is the tail of what, so the difference is the length of the label. For "run ·
    // ls" with the command "ls" it is 8 - 2 = 6, and left(6) gives "run · ".
    const qsizetype plain = m_texts.what.size() - m_texts.whatCommand.size();
    if (plain > 0) {
        StyledText *label = cell(m_texts.what.left(plain), what);
        label->setObjectName(QStringLiteral("logWhat"));
        // In front of a command the label keeps its natural width, and the command gets the rest.
        // Alone it may shrink with the column.
        label->setSizePolicy(m_texts.whatCommand.isEmpty() ? QSizePolicy::Ignored : QSizePolicy::Preferred,
                             QSizePolicy::Preferred);
        what->layout()->addWidget(label);
        static_cast<QHBoxLayout *>(what->layout())->setSpacing(0);
    }
    if (!m_texts.whatCommand.isEmpty()) {
        StyledText *command = cell(m_texts.whatCommand, what);
        command->mono().setObjectName(QStringLiteral("logCommand"));
        // The command takes the free width, so it sits right after its label.
        static_cast<QHBoxLayout *>(what->layout())->addWidget(command, 1);
    }
    row->addWidget(what, 1);

    QWidget *result = column(resultWidth, this);
    StyledText *resultText = cell(m_texts.result, result);
    resultText->role(&Sem::textSub).setObjectName(QStringLiteral("logResult"));
    result->layout()->addWidget(resultText);
    row->addWidget(result);
}

void LogRow::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const Sem &sem = Tokens::c(this);
    if (m_hovered)
        p.fillRect(rect(), sem.hover);
    // Drawn after the hover colour, so the line between rows stays visible on a hovered row.
    p.fillRect(QRectF(0, height() - 1, width(), 1), sem.line);
}

void LogRow::enterEvent(QEnterEvent *e)
{
    QWidget::enterEvent(e);
    // Only a row that opens something lights up under the pointer.
    if (m_open) {
        m_hovered = true;
        update();
    }
}

void LogRow::leaveEvent(QEvent *e)
{
    QWidget::leaveEvent(e);
    if (m_hovered) {
        m_hovered = false;
        update();
    }
}

// Opens on release, and only when the pointer is still inside the row, so a press can be called
// off by dragging away. After open() the row may be gone, hence the return without a call to the
// base class.
void LogRow::mouseReleaseEvent(QMouseEvent *e)
{
    if (m_open && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
        auto open = m_open; // the action may delete the row
        open();
        return;
    }
    QWidget::mouseReleaseEvent(e);
}

} // namespace vt

namespace vt {

namespace {

Q_LOGGING_CATEGORY(lcLogsPage, "vt.features.logs")

constexpr std::int64_t kDaySeconds = 24 * 60 * 60;

// The start of a day in local time; the filter's limits and the range picker count from here.
QDateTime localMidnight(QDate day)
{
    return QDateTime(day, QTime(0, 0), Qt::LocalTime);
}

Instant instantOf(const QDateTime &at)
{
    return Instant::fromMillis(at.toMSecsSinceEpoch());
}

QDate localDay(Instant at)
{
    return QDateTime::fromMSecsSinceEpoch(at.millis(), Qt::LocalTime).date();
}

// The 2-high strip under the table's head: a segment sliding across while a load runs.
class LoadingStrip : public QWidget
{
public:
    // The strip keeps its height of 2 while idle, so the rows below do not shift when a load
    // starts or ends. One pass takes 1200 ms and repeats until stopped.
    explicit LoadingStrip(QWidget *parent)
        : QWidget(parent)
    {
        setFixedHeight(2);
        m_slide = new QVariantAnimation(this);
        m_slide->setStartValue(0.0);
        m_slide->setEndValue(1.0);
        m_slide->setDuration(1200);
        m_slide->setLoopCount(-1);
        connect(m_slide, &QVariantAnimation::valueChanged, this, [this] { update(); });
    }
    // render() calls this on every pass, so an unchanged state returns at once and leaves a
    // running slide alone.
    void setRunning(bool on)
    {
        if (on == m_running)
            return;
        m_running = on;
        if (on)
            m_slide->start();
        else
            m_slide->stop();
        update();
    }
    bool isRunning() const { return m_running; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!m_running)
            return;
        QPainter p(this);
        const Sem &sem = Tokens::c(this);
        p.fillRect(rect(), sem.accentBg);
        const qreal segment = width() * 0.3;
        // The segment starts and ends just out of sight. At a width of 1000 it is 300 wide and x
        // runs from -300 to 1000, passing 350 halfway, where it is centred.
        const qreal x = -segment + (width() + segment) * m_slide->currentValue().toReal();
        p.fillRect(QRectF(x, 0, segment, height()), sem.accent);
    }

private:
    QVariantAnimation *m_slide = nullptr;
    bool m_running = false;
};

// The table's rounded frame; its children keep inside the 1-wide border.
class TableFrame : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Sem &sem = Tokens::c(this);
        paintRoundedBox(p, QRectF(rect()), 12, sem.surface, sem.line);
    }
};

// The head row, in the rows' columns.
QWidget *tableHead(const AppLocalizations &l10n, QWidget *parent)
{
    auto *head = new QWidget(parent);
    head->setObjectName(QStringLiteral("logsHead"));
    auto *line = new QHBoxLayout(head);
    line->setContentsMargins(16, 10, 4, 10);
    line->setSpacing(0);
    // The widths are LogRow's own constants, and 0 marks the column that takes the free width, as
    // in column().
    const std::pair<QString, int> cells[] = {{l10n.logsHeadTime(), LogRow::timeWidth},
                                             {l10n.logsHeadWho(), LogRow::whoWidth},
                                             {l10n.logsHeadHost(), LogRow::hostWidth},
                                             {l10n.logsHeadWhat(), 0},
                                             {l10n.logsHeadResult(), LogRow::resultWidth}};
    for (const auto &[text, width] : cells) {
        auto *cell = new StyledText(text, head);
        cell->size(12).weight(500).role(&Sem::muted);
        if (width > 0) {
            cell->setFixedWidth(width);
            line->addWidget(cell);
        } else {
            cell->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            line->addWidget(cell, 1);
        }
    }
    return head;
}

// noLogsAtAll is true only when the second, unfiltered question was asked and came back empty;
// false can also mean that it was not asked.
struct LoadedPage {
    LogLinesResult result;
    bool noLogsAtAll = false;
};

// One page of lines; on an empty first page with nothing unsent, one more question tells an
// account without any log from a filter that matches nothing.
QCoro::Task<LoadedPage> loadLogPage(WorkLogBook *book, LogFilter filter, std::optional<QString> cursor, bool firstPage)
{
    LoadedPage out;
    auto asked = book->lines(std::move(filter), LogsPage::pageSize, std::move(cursor));
    out.result = co_await asked;
    // The book is used again after the wait, so it has to outlive this task. Later pages and
    // unsent events already prove that there are logs, and need no second question.
    if (out.result.lines.empty() && firstPage && book->pendingCount() == 0) {
        // No filter and a limit of one line: whether anything comes back is all that matters.
        auto any = book->lines(LogFilter{}, 1);
        const LogLinesResult probe = co_await any;
        out.noLogsAtAll = probe.lines.empty();
    }
    co_return out;
}

} // namespace

// Builds the question for the book from the page's choices. A limit that is not set here stays
// open, as both do for the "all" period.
LogFilter logFilterFor(LogPeriod period, const std::optional<DayRange> &range, const std::optional<QString> &hostId,
                       LogWho who, const QString &text, Instant now)
{
    LogFilter filter;
    // Periods are counted from the start of the local day of `now`, not from `now` itself, so
    // "today" does not mean the last 24 hours.
    const Instant today = instantOf(localMidnight(localDay(now)));
    switch (period) {
    case LogPeriod::today:
        filter.since = today;
        break;
    case LogPeriod::week:
        // Today is one of the days, so a week goes back six: on 10 March it starts with 4 March.
        // The month goes back 29 days in the same way, for 30 in all.
        filter.since = today - std::chrono::seconds(6 * kDaySeconds);
        break;
    case LogPeriod::month:
        filter.since = today - std::chrono::seconds(29 * kDaySeconds);
        break;
    case LogPeriod::all:
        break;
    case LogPeriod::custom:
        if (range) {
            filter.since = instantOf(localMidnight(range->first));
            // The limit is the midnight that ends the last day, so that day is covered whole: 3/4
            // ~ 3/9 runs to the start of 3/10. A custom period without a range sets no limit.
            filter.until = instantOf(localMidnight(range->last.addDays(1)));
        }
        break;
    }
    filter.hostId = hostId;
    // LogWho::all sets no actor, which leaves both kinds in.
    if (who == LogWho::ai)
        filter.actor = QStringLiteral("ai");
    else if (who == LogWho::me)
        filter.actor = QStringLiteral("person");
    filter.text = text;
    return filter;
}

// The widgets have to exist before the calls at the end, which fill and show them. Lines not yet
// sent can appear right away, before any load has answered.
LogsPage::LogsPage(const ShellContext &context, std::optional<QString> request, Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
    , m_clock(clock)
    , m_request(std::move(request))
{
    setObjectName(QStringLiteral("logsPage"));
    const AppLocalizations &l10n = context.l10n;
    m_outer = new QVBoxLayout(this);
    m_outer->setSpacing(0);
    m_wholeEmpty =
        new EmptyState(shellIcon(ShellIcon::logs), l10n.logsEmptyTitle(), l10n.logsEmptyHint(), nullptr, this);
    m_wholeEmpty->setObjectName(QStringLiteral("logsWholeEmpty"));
    m_outer->addWidget(m_wholeEmpty, 1);
    buildContent();
    m_outer->addWidget(m_content, 1);

    // Without a book at this moment the page is not connected to its changes.
    if (WorkLogBook *logs = book())
        connect(logs, &WorkLogBook::changed, this, [this] { bookChanged(); });
    context.services.watch<HostBook>(this, [this] { refreshHostOptions(); });
    refreshHostOptions();
    rebuildLines();
    bookChanged();
    render();
    if (m_request) {
        // After the first frame, so the dialog opens over a drawn page.
        QTimer::singleShot(0, this, [this] {
            detach(showWorkDetail(this, m_context.services, *m_request, m_context.go, &m_clock), lcLogsPage());
        });
    }
}

LogsPage::~LogsPage()
{
    // Lets go of a search still waiting for its delay, so it does not start a load on a page being
    // destroyed.
    m_debounce.reset();
    ++m_generation; // loads still running change nothing
}

// Looked up anew on each call and possibly null; the callers in this file check for that.
WorkLogBook *LogsPage::book() const
{
    return m_context.services.find<WorkLogBook>();
}

// Builds the widgets once, from the filters down to the notes. Which of them are seen, and what
// the pager buttons do, is left to render().
void LogsPage::buildContent()
{
    const AppLocalizations &l10n = m_context.l10n;
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("logsContent"));
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_column->addWidget(new PageHeader(l10n.logsPageTitle(), l10n.logsPageSubtitle(), nullptr, m_content));
    m_column->addSpacing(20);

    // Filters.
    auto *bar = new QHBoxLayout;
    bar->setSpacing(8);
    // Typing goes through searchEdited() and waits for a pause; submitting goes to applySearch()
    // and loads at once.
    m_search = new TermTextInput(
        {.hint = l10n.logsSearchHint(), .onSubmitted = [this](const QString &) { applySearch(); }}, m_content);
    m_search->setObjectName(QStringLiteral("logsSearch"));
    m_search->setMinimumWidth(220);
    connect(m_search, &TermTextInput::textChanged, this, [this] { searchEdited(); });
    bar->addWidget(m_search, 1);

    // An empty option means all hosts. It is the only one until refreshHostOptions() adds this
    // machine and the hosts of the book.
    m_hostPicker = new TermFieldPicker<std::optional<QString>>(
        std::nullopt, {std::nullopt}, [this](const std::optional<QString> &host) { chooseHost(host); },
        [this](const std::optional<QString> &host) {
            // The name is looked up whenever the label is made, so a renamed host shows its new
            // name. An id the book does not know is shown as it is.
            const AppLocalizations &l10n = m_context.l10n;
            if (!host)
                return l10n.logsHost(l10n.logsAll());
            if (*host == QLatin1String("local"))
                return l10n.logsHost(l10n.logsThisMachine());
            const HostBook *hosts = m_context.services.find<HostBook>();
            const std::optional<Host> known = hosts ? hosts->host(host) : std::nullopt;
            return l10n.logsHost(known ? known->name : *host);
        },
        m_content);
    m_hostPicker->setObjectName(QStringLiteral("logsHostPicker"));
    bar->addWidget(m_hostPicker);

    m_whoPicker = new TermFieldPicker<LogWho>(
        m_who, {LogWho::all, LogWho::ai, LogWho::me}, [this](const LogWho &who) { chooseWho(who); },
        [this](const LogWho &who) {
            const AppLocalizations &l10n = m_context.l10n;
            return l10n.logsWho(who == LogWho::ai ? l10n.logsAi() : who == LogWho::me ? l10n.logsMe() : l10n.logsAll());
        },
        m_content);
    m_whoPicker->setObjectName(QStringLiteral("logsWhoPicker"));
    bar->addWidget(m_whoPicker);

    m_periodPicker = new TermFieldPicker<LogPeriod>(
        m_period, {LogPeriod::today, LogPeriod::week, LogPeriod::month, LogPeriod::all, LogPeriod::custom},
        [this](const LogPeriod &period) { choosePeriod(period); },
        [this](const LogPeriod &period) {
            const AppLocalizations &l10n = m_context.l10n;
            switch (period) {
            case LogPeriod::today:
                return l10n.logsToday();
            case LogPeriod::week:
                return l10n.logsWeek();
            case LogPeriod::month:
                return l10n.logsMonth();
            case LogPeriod::all:
                return l10n.logsAllTime();
            case LogPeriod::custom:
                break;
            }
            // The menu's entry reads "기간…"; the field shows the span once one is picked.
            return m_period == LogPeriod::custom && m_range ? dayRangeLabel(*m_range) : l10n.logsCustom();
        },
        m_content);
    m_periodPicker->setObjectName(QStringLiteral("logsPeriodPicker"));
    bar->addWidget(m_periodPicker);
    bar->addStretch(0);

    m_refresh = new TermButton(l10n.logsRefresh(),
                               {.onPressed = [this] { refresh(); }, .icon = shellIcon(ShellIcon::sync)}, m_content);
    m_refresh->setObjectName(QStringLiteral("logsRefresh"));
    bar->addWidget(m_refresh);
    m_column->addLayout(bar);
    m_column->addSpacing(14);

    // The table.
    auto *frame = new TableFrame(m_content);
    frame->setObjectName(QStringLiteral("logsTable"));
    auto *table = new QVBoxLayout(frame);
    table->setContentsMargins(1, 1, 1, 1);
    table->setSpacing(0);
    table->addWidget(tableHead(l10n, frame));
    table->addWidget(new HRule(frame));
    m_strip = new LoadingStrip(frame);
    m_strip->setObjectName(QStringLiteral("logsLoadingStrip"));
    table->addWidget(m_strip);

    // A plain body: rows keep their height, so the list scrolls instead of squeezing them.
    auto *body = new QWidget;
    body->setObjectName(QStringLiteral("logsRows"));
    m_rowsColumn = new QVBoxLayout(body);
    m_rowsColumn->setContentsMargins(0, 0, 0, 0);
    m_rowsColumn->setSpacing(0);
    // The stretch stays last and takes the spare height, so a few rows sit at the top. fillRows()
    // inserts in front of it.
    m_rowsColumn->addStretch(1);
    m_scroll = new QScrollArea(frame);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_scroll->setWidget(body);
    // Has to come after setWidget(), which turns the background filling of its widget on.
    body->setAutoFillBackground(false);
    m_scroll->setObjectName(QStringLiteral("logsScroll"));
    // Scrolling calls for more rows. So does a changed range, which follows from a resize and also
    // from the rows just added; fillRows() ends this once enough of them stand.
    connect(m_scroll->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { fillRows(); });
    connect(m_scroll->verticalScrollBar(), &QScrollBar::rangeChanged, this, [this] { fillRows(); });
    table->addWidget(m_scroll, 1);

    // This state, the no-match state and the scroll area share one place in the table, and
    // render() shows one of the three.
    m_errorState = new EmptyState(shellIcon(ShellIcon::syncOff), l10n.logsUnreachableTitle(),
                                  l10n.logsUnreachableHint(), nullptr, frame);
    m_errorState->setObjectName(QStringLiteral("logsUnreachable"));
    table->addWidget(m_errorState, 1);
    m_noMatch =
        new EmptyState(shellIcon(ShellIcon::search), l10n.logsNoMatchTitle(), l10n.logsNoMatchHint(), nullptr, frame);
    m_noMatch->setObjectName(QStringLiteral("logsNoMatch"));
    table->addWidget(m_noMatch, 1);
    frame->setMinimumHeight(260);
    m_column->addWidget(frame, 1);

    // The pager.
    m_pager = new QWidget(m_content);
    m_pager->setObjectName(QStringLiteral("logsPager"));
    auto *pager = new QHBoxLayout(m_pager);
    pager->setContentsMargins(4, 10, 0, 0);
    pager->setSpacing(8);
    m_pagerText = new StyledText(QString(), m_pager);
    m_pagerText->size(12).role(&Sem::muted);
    pager->addWidget(m_pagerText, 1);
    // Neither button has a callback yet; render() gives them one when there is a page to go to.
    m_previous = new TermButton(l10n.logsPrevious(), {.icon = sideChevron(false, Qt::black), .small = true}, m_pager);
    m_previous->setObjectName(QStringLiteral("logsPrevious"));
    m_next = new TermButton(l10n.logsNext(), {.icon = sideChevron(true, Qt::black), .small = true}, m_pager);
    m_next->setObjectName(QStringLiteral("logsNext"));
    pager->addWidget(m_previous);
    pager->addWidget(m_next);
    m_column->addWidget(m_pager);

    // Status lines.
    m_unreachable = new StyledText(l10n.logsUnreachableTitle(), m_content);
    m_unreachable->size(12).role(&Sem::warn).setObjectName(QStringLiteral("logsStatusUnreachable"));
    m_pending = new StyledText(QString(), m_content);
    m_pending->size(12).role(&Sem::warn).setObjectName(QStringLiteral("logsStatusPending"));
    m_column->addSpacing(8);
    m_column->addWidget(m_unreachable);
    m_column->addWidget(m_pending);

    auto *notes = new PageNotes({l10n.logsNoteOtherMacs(), l10n.logsNoteSecrets()}, l10n.helpTitle(), false, m_content);
    m_column->addWidget(notes);
}

void LogsPage::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    // The padding follows the width of the whole window, not that of the page.
    m_outer->setContentsMargins(pagePadding(window()->width()));
    QTimer::singleShot(0, this, [this] { fillRows(); }); // a taller view may show more rows
}

TermFieldPickerBase *LogsPage::hostPicker() const
{
    return m_hostPicker;
}

TermFieldPickerBase *LogsPage::whoPicker() const
{
    return m_whoPicker;
}

TermFieldPickerBase *LogsPage::periodPicker() const
{
    return m_periodPicker;
}

// Reads the search field and the clock at the time of the call, so a page left open past midnight
// asks for the new "today" on its next load.
LogFilter LogsPage::filter() const
{
    return logFilterFor(m_period, m_range, m_host, m_who, m_search->text(), m_clock.now());
}

// Rebuilds the choices in a fixed order: all hosts, this machine, then the hosts of the book. The
// filter in m_host is not touched.
void LogsPage::refreshHostOptions()
{
    QList<std::optional<QString>> options{std::nullopt, QStringLiteral("local")};
    if (const HostBook *hosts = m_context.services.find<HostBook>()) {
        for (const Host &host : hosts->hosts())
            options << std::optional<QString>(host.id);
    }
    m_hostPicker->setOptions(options);
    // A host that left the book shows as "전체" while the filter keeps it until another is chosen.
    m_hostPicker->setValue(options.contains(m_host) ? m_host : std::nullopt);
}

void LogsPage::chooseHost(const std::optional<QString> &hostId)
{
    m_host = hostId;
    changed();
}

void LogsPage::chooseWho(LogWho who)
{
    m_who = who;
    changed();
}

// Choosing the custom entry changes nothing by itself. The period is set only once a range has
// been picked, so cancelling keeps the earlier one.
void LogsPage::choosePeriod(LogPeriod period)
{
    if (period == LogPeriod::custom) {
        pickRange();
        return;
    }
    m_period = period;
    changed();
}

void LogsPage::pickRange()
{
    // The calendar reaches back as far as the book keeps logs, or by the default number of days
    // when there is no book.
    const int retention = book() ? book()->retentionDays() : WorkLogBook::defaultRetentionDays;
    const QDateTime todayStart = localMidnight(localDay(m_clock.now()));
    const QDate today = todayStart.date();
    // The product is made in 64 bits: 30 days are 2,592,000,000 ms, more than a 32-bit int holds.
    const QDate earliest =
        QDateTime::fromMSecsSinceEpoch(todayStart.toMSecsSinceEpoch() - std::int64_t(retention) * kDaySeconds * 1000,
                                       Qt::LocalTime)
            .date();
    // Opens with the last range picked, or else with the past seven days, cut off at the earliest
    // day. With three days of retention, today - 3 is later than today - 6 and wins.
    const DayRange initial = m_range.value_or(DayRange{std::max(today.addDays(-6), earliest), today});
    runFor(
        this, pickDayRange(this, earliest, today, initial),
        [this](std::optional<DayRange> picked) {
            if (!picked) {
                render(); // the picker field goes back to what was chosen
                return;
            }
            m_range = picked;
            m_period = LogPeriod::custom;
            changed();
        },
        logFailure(lcLogsPage()));
}

// Where every change of filter or page ends up. The former answer stays in m_result, so its lines
// remain on screen until the new one arrives.
void LogsPage::changed(bool keepPage)
{
    if (!keepPage) {
        m_page = 0;
        // m_cursors holds one entry for each page that can be reached, and page 0 has none to
        // send. Cursors found under another filter do not fit the new one, so they go.
        m_cursors.assign(1, std::nullopt);
    }
    rebuildLines();
    render();
    load();
}

void LogsPage::goToPage(int page)
{
    // Only pages with a cursor can be opened. With two entries in m_cursors these are pages 0 and
    // 1; page 2 becomes reachable when page 1 has answered with a next cursor.
    if (page < 0 || page >= int(m_cursors.size()))
        return;
    m_page = page;
    changed(true);
}

void LogsPage::searchEdited()
{
    // Each edit puts a new schedule in place of the one before, so the load waits until
    // searchDelay has passed since the last edit.
    m_debounce = m_clock.schedule(searchDelay, [this] {
        m_debounce.reset();
        changed();
    });
}

void LogsPage::applySearch()
{
    // Drops the waiting search, which would otherwise load the same filter a second time.
    m_debounce.reset();
    changed();
}

// Starts one load for the current filter and page. It does nothing until the book is started;
// bookChanged() calls again when the revision moves.
void LogsPage::load()
{
    WorkLogBook *logs = book();
    if (!logs || !logs->isStarted())
        return;
    // Each load gets its own number and only the newest may write its answer, so quick changes of
    // filter cannot end with an older result on screen.
    const int generation = ++m_generation;
    m_loading = true;
    render();
    const int page = m_page;
    runFor(
        this, loadLogPage(logs, filter(), m_cursors[std::size_t(page)], page == 0),
        [this, generation, page](LoadedPage loaded) {
            // An overtaken answer leaves m_loading alone as well, because the load that replaced
            // it is still under way or has already cleared it.
            if (generation != m_generation)
                return;
            // Cuts off the cursors beyond this page before adding the new one. After page 1 there
            // are two entries, or three when a next page exists, and render() reads from that
            // count whether "next" is possible.
            m_cursors.resize(std::size_t(page) + 1);
            if (loaded.result.nextCursor)
                m_cursors.push_back(loaded.result.nextCursor);
            m_result = std::move(loaded.result);
            m_noLogsAtAll = loaded.noLogsAtAll;
            m_error = false;
            m_loading = false;
            rebuildLines();
            render();
        },
        [this, generation](std::exception_ptr error) {
            if (generation != m_generation)
                return;
            qCWarning(lcLogsPage).noquote() << "기록 읽기 실패: " + describeException(error);
            // m_result is kept, so lines read earlier stay on screen, with a status line below to
            // tell of the failure.
            m_error = true;
            m_loading = false;
            render();
        });
}

void LogsPage::bookChanged()
{
    WorkLogBook *logs = book();
    // -1 stands for a book that is missing or not started, from which nothing can be read.
    const std::int64_t revision = logs && logs->isStarted() ? logs->revision() : -1;
    if (revision != m_lastRevision) {
        m_lastRevision = revision;
        // Loads on the next turn of the event loop, outside the book's own signal. A change that
        // leaves the revision as it was only redraws below.
        if (revision >= 0)
            QTimer::singleShot(0, this, [this] { load(); });
    }
    rebuildLines();
    render();
}

// Sends what is waiting, then reads again. While one run is going, further calls return at once.
void LogsPage::refresh()
{
    WorkLogBook *logs = book();
    if (!logs || m_syncing)
        return;
    m_syncing = true;
    render();
    runFor(
        this, logs->syncNow(),
        [this] {
            m_syncing = false;
            load();
            render();
        },
        [this](std::exception_ptr error) {
            qCWarning(lcLogsPage).noquote() << "기록 올리기 실패: " + describeException(error);
            // A failed upload ends like a successful one: the button is freed and the page is read
            // again, since reading may still work.
            m_syncing = false;
            load();
            render();
        });
}

// Decides what a click on a line opens. A request id leads to the work's detail; otherwise a
// session id leads to its output, if there is a recorder. An empty function makes the row
// unclickable.
std::function<void()> LogsPage::openerOf(const LogLine &line)
{
    if (line.workRequest()) {
        // The id is copied into the callback, because m_lines can be replaced while the row that
        // holds it still exists.
        return [this, id = *line.workRequest()] {
            detach(showWorkDetail(this, m_context.services, id, m_context.go, &m_clock), lcLogsPage());
        };
    }
    if (line.head().sessionId && m_context.services.find<OutputRecorder>()) {
        return [this, id = *line.head().sessionId] {
            detach(showSessionOutput(this, m_context.services, id), lcLogsPage());
        };
    }
    return {};
}

// The index counts lines, not widgets, so it also reaches a line whose row has not been built.
void LogsPage::openLine(int index)
{
    if (index < 0 || index >= int(m_lines.size()))
        return;
    if (const auto open = openerOf(m_lines[std::size_t(index)]))
        open();
}

// Joins the unsent events and the last answer into m_lines and drops the rows when something
// differs. Unsent events come first, and only on page 0.
void LogsPage::rebuildLines()
{
    std::vector<LogLine> lines;
    int unsent = 0;
    WorkLogBook *logs = book();
    if (m_page == 0 && logs) {
        for (WorkLogEvent &event : logs->unsent()) {
            // Each unsent event becomes a line of its own without a work request, so openerOf()
            // can offer at most its session output.
            if (auto line = LogLine::from(LogLineEvents{std::nullopt, {std::move(event)}})) {
                lines.push_back(std::move(*line));
                ++unsent;
            }
        }
    }
    if (m_result) {
        for (const LogLineEvents &source : m_result->lines) {
            // Works on a copy, since m_result is read again at the next rebuild.
            if (auto line = LogLine::from(source))
                lines.push_back(std::move(*line));
        }
    }
    // The book tells of every upload pass; unchanged lines keep their rows and the scroll position.
    const auto same = [](const LogLine &a, const LogLine &b) {
        return a.workRequest() == b.workRequest() && a.events() == b.events();
    };
    // With no rows built there is nothing worth keeping, so the rebuild goes on even when both
    // lists are equal.
    if (!m_rows.isEmpty() && std::equal(lines.begin(), lines.end(), m_lines.begin(), m_lines.end(), same))
        return;
    m_lines = std::move(lines);
    m_unsentLines = unsent;
    for (LogRow *row : std::as_const(m_rows)) {
        m_rowsColumn->removeWidget(row);
        // Deletion waits for the event loop; hiding takes the old row off the screen until then.
        row->hide();
        row->deleteLater();
    }
    m_rows.clear();
    fillRows();
}

// Adds rows from where the last call stopped. At scroll position 0 with a viewport 600 high,
// wanted is 0 + 1200 * 2 = 2400, and building stops once the body's height hint is above that.
void LogsPage::fillRows()
{
    if (!m_scroll || m_rows.size() >= qsizetype(m_lines.size()))
        return;
    // Rows are built as they come into view, with a screen's worth ahead.
    const int wanted = m_scroll->verticalScrollBar()->value() + std::max(m_scroll->viewport()->height(), 1200) * 2;
    WorkLogBook *logs = book();
    const Instant now = m_clock.now();
    while (m_rows.size() < qsizetype(m_lines.size())) {
        // Asked again on every turn, because each inserted row makes the body taller. The first
        // row is built whatever the height.
        const int built = m_rowsColumn->parentWidget()->sizeHint().height();
        if (!m_rows.isEmpty() && built > wanted)
            break;
        const LogLine &line = m_lines[std::size_t(m_rows.size())];
        const bool otherMachine = logs && fromOtherMachine(line, *logs);
        auto *row = new LogRow(m_context.l10n, line, otherMachine, now, logHostGrade(m_context.services, line.hostId()),
                               openerOf(line));
        // Placed after the rows built so far and before the stretch, so that m_rows[i] always
        // shows m_lines[i].
        m_rowsColumn->insertWidget(int(m_rows.size()), row);
        m_rows << row;
    }
}

QList<LogRow *> LogsPage::rows() const
{
    return m_rows;
}

// Tells whether the page is replaced as a whole by the empty state. That takes a missing book, a
// book not started with nothing unsent, or an answered first page for an account without any log.
bool LogsPage::isWholeEmpty() const
{
    WorkLogBook *logs = book();
    if (!logs)
        return true;
    const bool unsent = logs->pendingCount() > 0;
    if (!logs->isStarted() && !unsent)
        return true;
    // Empty lines are not enough: m_noLogsAtAll separates an empty log from a filter that matches
    // nothing, for which the table stays.
    return m_result && m_page == 0 && m_result->lines.empty() && !unsent && !m_error && m_noLogsAtAll;
}

// The message that takes the place of the rows. It is empty while there are lines, and also before
// the first answer; a failure goes before an empty result.
QString LogsPage::bodyNotice() const
{
    if (!m_lines.empty())
        return {};
    if (m_error)
        return m_context.l10n.logsUnreachableTitle();
    if (m_result)
        return m_context.l10n.logsNoMatchTitle();
    return {};
}

QString LogsPage::pagerText() const
{
    // Asks whether the pager would be seen if this page were, so the answer also holds while the
    // page itself is hidden.
    if (!m_pager->isVisibleTo(this))
        return {};
    return m_pagerText->text();
}

QStringList LogsPage::statusLines() const
{
    QStringList out;
    for (const StyledText *line : {m_unreachable, m_pending}) {
        if (line->isVisibleTo(this))
            out << line->text();
    }
    return out;
}

// Derives the widgets' state from the fields and keeps none of its own, so it may be called after
// any change and as often as needed.
void LogsPage::render()
{
    const bool whole = isWholeEmpty();
    m_wholeEmpty->setVisible(whole);
    m_content->setVisible(!whole);

    // Puts the pickers back to what is really chosen, for example after the range dialog was
    // cancelled.
    m_whoPicker->setValue(m_who);
    m_periodPicker->setValue(m_period);
    const QList<std::optional<QString>> &hosts = m_hostPicker->options();
    m_hostPicker->setValue(hosts.contains(m_host) ? m_host : std::nullopt);
    m_refresh->setBusy(m_syncing);
    // The callback is taken away during an upload and given back only if it is missing, so an
    // ordinary pass leaves the button as it is.
    if (m_syncing)
        m_refresh->setOnPressed({});
    else if (!m_refresh->hasCallback())
        m_refresh->setOnPressed([this] { refresh(); });
    static_cast<LoadingStrip *>(m_strip)->setRunning(m_loading);

    const QString notice = bodyNotice();
    m_scroll->setVisible(!m_lines.empty());
    m_errorState->setVisible(notice == m_context.l10n.logsUnreachableTitle());
    m_noMatch->setVisible(!m_error && notice == m_context.l10n.logsNoMatchTitle());
    if (m_lines.empty() && notice.isEmpty())
        m_scroll->setVisible(true); // before the first answer: an empty body

    // A cursor past the current page means there is a next one: on page 1 with three entries, 3 >
    // 2 holds.
    const bool nextKnown = int(m_cursors.size()) > m_page + 1;
    m_pager->setVisible(m_page > 0 || nextKnown);
    const int shown = m_result ? int(m_result->lines.size()) : 0;
    // Counts the lines of the answer and leaves out the unsent ones. If pageSize were 50, page 1
    // with 20 lines would give 51 and 70.
    m_pagerText->setText(
        m_context.l10n.logsPageRange(qint64(m_page) * pageSize + 1, qint64(m_page) * pageSize + shown));
    m_previous->setOnPressed(m_page > 0 ? std::function<void()>([this] { goToPage(m_page - 1); }) : nullptr);
    m_next->setOnPressed(nextKnown ? std::function<void()>([this] { goToPage(m_page + 1); }) : nullptr);

    WorkLogBook *logs = book();
    const int pending = logs ? logs->pendingCount() : 0;
    // Shown only beside lines that are still there; with an empty table the error state already
    // says the same.
    m_unreachable->setVisible(m_error && !m_lines.empty());
    m_pending->setVisible(pending > 0);
    m_pending->setText(m_context.l10n.logsPending(pending));
}

} // namespace vt
