/*
 * Replays one session's recorded output in a terminal emulator and lets the reader search it or
 * jump to a command. The constructor builds the widgets first, then starts two separate reads:
 * load() for the output and loadCommands() for the work log. A finished output read goes through
 * loaded(), which has refresh() choose what is visible, fits the terminal and then writes the text
 * it has not written yet. Typing, Return and command taps end in mark(), which colours m_hits and
 * scrolls to m_current, so those two members must agree before it is called.
 */
#include "features/logs/session_output_dialog.h"

#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "app/logs/output_recorder.h"
#include "app/logs/work_log_book.h"
#include "app/settings/app_settings.h"
#include "domain/async/detached.h"
#include "domain/ports/clock.h"
#include "features/logs/log_labels.h"
#include "features/terminal/terminal_view.h"
#include "l10n/app_localizations.h"
#include "platform/terminal/terminal_emulator.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/grade_badge.h"
#include "ui/kit/scroll_body.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_text_input.h"
#include "ui/theme/painting.h"
#include "ui/theme/term_theme.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace vt {

namespace {

Q_LOGGING_CATEGORY(lcOutputDialog, "vt.features.output")

const QString kHideCursor = QStringLiteral("\x1b[?25l");

// Text without a line break comes back whole, because indexOf() gives -1 then; "make\ncd x" gives
// "make".
QString firstLine(const QString &text)
{
    const qsizetype end = text.indexOf(QLatin1Char('\n'));
    return end < 0 ? text : text.left(end);
}

// A boxed text with an optional bold title.
class NoticeBox : public QWidget
{
public:
    // Keeps the title and body joined by a line break in m_text, so that notice() can report in
    // one string what the two labels show.
    NoticeBox(const QString &title, const QString &text, QWidget *parent)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("outputNotice"));
        auto *box = new QVBoxLayout(this);
        box->setContentsMargins(16, 14, 16, 14);
        box->setSpacing(6);
        if (!title.isEmpty()) {
            auto *t = new StyledText(title, this);
            t->size(14).weight(700);
            box->addWidget(t);
        }
        auto *body = new StyledText(text, this);
        body->size(13).wrap().role(&Sem::textSub);
        box->addWidget(body);
        m_text = title.isEmpty() ? text : title + QLatin1Char('\n') + text;
    }
    const QString &text() const { return m_text; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Sem &sem = Tokens::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The half-pixel inset puts the centre of the one-pixel outline inside the widget, so it
        // is neither clipped nor smeared over two pixels.
        paintRoundedBox(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 10, sem.sunken, sem.line);
    }

private:
    QString m_text;
};

// A hairline around the terminal, so a terminal as dark as the dialog still reads as one box.
class TerminalFrame : public QWidget
{
public:
    explicit TerminalFrame(QWidget *parent)
        : QWidget(parent)
    {
        auto *box = new QVBoxLayout(this);
        // paintEvent() fills the whole rectangle, and the child covers all but this one-pixel
        // margin. The margin is what remains visible as the line.
        box->setContentsMargins(1, 1, 1, 1);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), Tokens::c(this).line);
    }
};

// One recorded command: its time, the agent's mark, its first line in the terminal font and its
// exit code, on at most two lines; a tap jumps to it in the output.
class CommandRow : public QWidget
{
public:
    CommandRow(const QString &time, const QString &command, std::function<void()> onTap, QWidget *parent)
        : QWidget(parent)
        , m_onTap(std::move(onTap))
    {
        setObjectName(QStringLiteral("outputCommand"));
        setCursor(Qt::PointingHandCursor);
        // Makes Qt repaint the row when the pointer enters or leaves; paintEvent() reads
        // underMouse() and would otherwise keep a stale background.
        setAttribute(Qt::WA_Hover);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(8, 6, 8, 6);
        row->setSpacing(0);
        auto *t = new StyledText(time, this);
        t->size(12).weight(700);
        row->addWidget(t, 0, Qt::AlignTop);
        auto *c = new StyledText(command, this);
        c->size(12).mono().wrap().maxLines(2);
        // Ignoring the width hint lets a long command wrap inside the fixed left column instead of
        // pushing the column's contents wider.
        c->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        row->addWidget(c, 1);
        setAccessibleName(time + command);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (!underMouse())
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintRoundedBox(p, QRectF(rect()), 6, Tokens::c(this).hover, Qt::transparent);
    }
    void mouseReleaseEvent(QMouseEvent *e) override
    {
        // A press that is dragged off the row and released outside it does not count as a tap.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) {
            auto tap = m_onTap; // the jump may rebuild the rows
            tap();
            return;
        }
        QWidget::mouseReleaseEvent(e);
    }

private:
    std::function<void()> m_onTap;
};

QColor withAlpha(QColor color, qreal alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

// The title starts with the "no value" text, since the host name is known only after the first
// read. The reads at the end of the body come last on purpose: without a recorder load() calls
// refresh() at once, and refresh() touches nearly every widget created here.
SessionOutputDialog::SessionOutputDialog(SessionOutputSources sources, const AppLocalizations &l10n, QString sessionId,
                                         QWidget *parent)
    : TermDialog(
        l10n.outputTitle(l10n.logsNoValue()),
        Options{.actions = {new TermButton(l10n.dialogClose(), {.onPressed = [this] { DialogRoute::pop(this); }})},
                .leading = new GradeBadge(ServerGrade::staging),
                .content = new QWidget,
                .maxWidth = 1000},
        parent)
    , m_sources(sources)
    , m_l10n(l10n)
    , m_sessionId(std::move(sessionId))
    , m_emulator(std::make_unique<TerminalEmulator>(keptLines))
    , m_controller(std::make_unique<TerminalController>())
{
    Q_ASSERT(m_sources.clock);
    setObjectName(QStringLiteral("sessionOutputDialog"));
    // The badge is created inside the base class's options, before any member of this class
    // exists, so its pointer has to be looked up afterwards. It stays hidden until refresh() has a
    // real grade, so the grade it was created with is not shown.
    m_grade = findChild<GradeBadge *>();
    m_grade->setObjectName(QStringLiteral("outputGrade"));
    m_grade->hide();

    QWidget *host = content();
    auto *column = new QVBoxLayout(host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto *sealed = new StyledText(l10n.outputSealedNote(), host);
    sealed->size(12).role(&Sem::muted);
    auto *secrets = new StyledText(l10n.outputSecretsNote(), host);
    secrets->size(12).role(&Sem::muted);
    auto *subtitle = new QVBoxLayout;
    subtitle->setSpacing(2);
    subtitle->addWidget(sealed);
    subtitle->addWidget(secrets);
    column->addLayout(subtitle);

    m_info = new StyledText(QString(), host);
    m_info->size(12).role(&Sem::textSub).setObjectName(QStringLiteral("outputInfo"));
    m_info->hide();
    column->addWidget(m_info);

    m_loadingText = new StyledText(l10n.outputLoading(), host);
    m_loadingText->size(13).role(&Sem::muted);
    column->addWidget(m_loadingText);

    // The replay: search and commands on the left, the terminal on the right.
    m_main = new QWidget(host);
    m_main->setObjectName(QStringLiteral("outputMain"));
    auto *split = new QHBoxLayout(m_main);
    split->setContentsMargins(0, 0, 0, 0);
    split->setSpacing(14);
    auto *left = new QWidget(m_main);
    left->setFixedWidth(280);
    auto *leftColumn = new QVBoxLayout(left);
    leftColumn->setContentsMargins(0, 0, 0, 0);
    leftColumn->setSpacing(6);
    m_search =
        new TermTextInput({.hint = l10n.outputFindHint(), .onSubmitted = [this](const QString &) { nextHit(); }}, left);
    m_search->setObjectName(QStringLiteral("outputSearch"));
    // The signal also fires when jumpTo() sets the text itself; onSearchEdited() tells the two
    // cases apart by m_jumping.
    connect(m_search->lineEdit(), &QLineEdit::textChanged, this,
            guarded(lcOutputDialog(), QString(), [this](const QString &text) { onSearchEdited(text); }));
    leftColumn->addWidget(m_search);
    m_status = new StyledText(QString(), left);
    m_status->size(12).role(&Sem::muted).setObjectName(QStringLiteral("outputStatus"));
    m_status->hide();
    leftColumn->addWidget(m_status);
    auto *rows = new ScrollBody;
    m_commandRows = new QVBoxLayout(rows);
    m_commandRows->setContentsMargins(0, 0, 0, 0);
    m_commandRows->setSpacing(2);
    leftColumn->addWidget(verticalScroll(rows, left), 1);
    split->addWidget(left);

    const TerminalLook look(m_sources.settings ? m_sources.settings->terminal() : TerminalPrefs());
    auto *frame = new TerminalFrame(m_main);
    m_view = new TerminalView(*m_emulator, m_controller.get(), look, frame);
    frame->layout()->addWidget(m_view);
    m_view->setObjectName(QStringLiteral("outputTerminal"));
    m_view->setInputEnabled(false);
    m_view->setCursorEnabled(false);
    m_view->setMinimumSize(600, 440);
    split->addWidget(frame, 1);
    column->addWidget(m_main, 1);
    m_main->hide();

    m_pruned = new TermNote(QString(), TermNoteKind::warn, {}, host);
    m_pruned->hide();
    column->addWidget(m_pruned);
    // m_none is declared as a plain QWidget, but notice() casts it back to NoticeBox, so it must
    // keep being created as one.
    m_none = new NoticeBox(l10n.outputNoneTitle(), l10n.outputNoneBody(), host);
    m_none->hide();
    column->addWidget(m_none);

    m_footer = new QVBoxLayout;
    m_footer->setSpacing(4);
    column->addLayout(m_footer);

    if (m_sources.settings)
        connect(m_sources.settings, &AppSettings::changed, this, [this] { applyLook(); });
    if (m_sources.recorder) {
        // The recorder announces updates for any session, so those with another id are dropped
        // here.
        connect(m_sources.recorder, &OutputRecorder::updates, this, [this](const QString &id) {
            if (id == m_sessionId)
                queueReload();
        });
    }
    load();
    loadCommands();
}

// The order matters. The timer goes first so that its callback cannot reach a half-destroyed
// dialog, and the marks are cleared while the controller still exists. The view is deleted by hand
// because child widgets are otherwise destroyed by the QWidget base, which runs after m_emulator
// is gone.
SessionOutputDialog::~SessionOutputDialog()
{
    m_reloadTimer.reset();
    m_marks.clear();
    delete m_view; // before the emulator it draws
    m_view = nullptr;
}

void SessionOutputDialog::applyLook()
{
    const TerminalLook look(m_sources.settings ? m_sources.settings->terminal() : TerminalPrefs());
    m_view->setLook(look);
}

// The first update starts the delay and later ones do not extend it, so steady output cannot
// postpone the reload forever. Updates at 0, 300 and 700 ms give one load at 800 ms; one at 900 ms
// starts a new delay that ends at 1700 ms.
void SessionOutputDialog::queueReload()
{
    if (m_reloadQueued)
        return;
    m_reloadQueued = true;
    m_reloadTimer = m_sources.clock->schedule(std::chrono::milliseconds(reloadDelayMs), [this] {
        // Cleared before load(), so an update that arrives while the read runs can queue the next
        // reload.
        m_reloadQueued = false;
        load();
    });
}

// Allows one read at a time. A call during a read only sets m_loadAgain, and however many such
// calls arrive, they lead to a single further read once the current one has succeeded. Without a
// recorder an empty replay is stored once, which moves the dialog from "loading" to the "none"
// notice.
void SessionOutputDialog::load()
{
    if (!m_sources.recorder) {
        // Nothing records output here (no account service): the session has none to show.
        if (!m_replay) {
            m_replay = OutputReplay{};
            refresh();
        }
        return;
    }
    if (m_loading) {
        // Output announced while a read runs may not be in it: read once more after it.
        m_loadAgain = true;
        return;
    }
    m_loading = true;
    // Reset as the read starts, so the flag speaks only of calls made during this read.
    m_loadAgain = false;
    ++m_reads;
    runFor(
        this, m_sources.recorder->read(m_sessionId),
        [this](OutputReplay replay) {
            m_loading = false;
            loaded(std::move(replay));
            if (m_loadAgain)
                load();
        },
        [this](std::exception_ptr error) {
            m_loading = false;
            qCWarning(lcOutputDialog).noquote() << "세션 출력 읽기 실패: " + describeException(error);
        });
}

// The steps depend on each other: refresh() makes the terminal visible, the layout then gives it
// its size, fitNow() passes that size on, and only then is text written. Writing earlier would
// wrap the lines at the wrong width.
void SessionOutputDialog::loaded(OutputReplay replay)
{
    m_replay = std::move(replay);
    refresh();
    // The view sizes the emulator as it is laid out; lines written before keep the old width.
    if (QLayout *layout = this->layout())
        layout->activate();
    m_view->fitNow();
    const OutputReplay &now = *m_replay;
    // m_written counts the characters of the replay text already sent, and relies on later replays
    // extending the same text. After 1000 characters, a replay of 1200 writes the last 200; one of
    // 1000 writes nothing. The appended cursor sequence is not part of the count. It is sent after
    // every piece because recorded output can switch the cursor back on.
    if (now.text.size() > m_written) {
        m_emulator->write(QStringView(now.text).mid(m_written).toString() + kHideCursor);
        m_written = now.text.size();
    }
    // The new lines may hold more hits, so the active query runs again, keeping the reader's place
    // in the hit list.
    if (!m_search->text().trimmed().isEmpty())
        search(m_search->text(), true);
}

// Runs once, from the constructor; output updates do not repeat it. Events without command text
// are left out, so showCommands() and jumpTo() can dereference `command` without a check.
void SessionOutputDialog::loadCommands()
{
    if (!m_sources.book)
        return;
    LogEventsOptions options{.kinds = {WorkLogType::aiRun, WorkLogType::command}, .sessionId = m_sessionId};
    runFor(
        this, m_sources.book->events(commandLimit, std::move(options)),
        [this](LogEventsResult result) {
            m_commands.clear();
            // Walks the result backwards to get the oldest-first order that commands() promises
            // and that jumpTo() counts by.
            for (auto it = result.events.rbegin(); it != result.events.rend(); ++it)
                if (it->command && !it->command->trimmed().isEmpty())
                    m_commands.push_back(*it);
            showCommands();
        },
        lcOutputDialog(), QStringLiteral("세션 명령 읽기 실패: "));
}

// Rebuilds all rows from m_commands. Each row captures its index rather than the event, so the
// rows must be rebuilt whenever m_commands changes.
void SessionOutputDialog::showCommands()
{
    // The trailing stretch has no widget; deleting the null pointer it gives is harmless.
    while (QLayoutItem *item = m_commandRows->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    QWidget *rows = m_commandRows->parentWidget();
    if (m_commands.empty()) {
        auto *empty = new StyledText(m_l10n.outputNoCommands(), rows);
        empty->size(12).wrap().role(&Sem::muted).setObjectName(QStringLiteral("outputNoCommands"));
        m_commandRows->addWidget(empty);
    }
    const Instant now = m_sources.clock->now();
    for (int i = 0; i < int(m_commands.size()); ++i) {
        const WorkLogEvent &e = m_commands[size_t(i)];
        // An AI run of "make" that ended with 2 reads "◆ make · 2". The exit code is tested for
        // presence, not value, so 0 is shown too.
        QString text = e.actor.isAi ? QStringLiteral("◆ ") : QString();
        text += firstLine(*e.command);
        if (e.exitCode)
            text += QStringLiteral(" · ") + QString::number(*e.exitCode);
        m_commandRows->addWidget(new CommandRow(
            logTime(e.occurredAt, now) + QLatin1Char(' '), text, [this, i] { jumpTo(i); }, rows));
    }
    m_commandRows->addStretch(1);
}

// Derives everything outside the terminal and the search from m_replay alone, so it can be called
// again after each read. With no replay yet, it shows the loading state.
void SessionOutputDialog::refresh()
{
    const OutputReplay *replay = m_replay ? &*m_replay : nullptr;
    const std::optional<OutputMeta> meta = replay ? replay->meta : std::nullopt;
    QString title = m_l10n.outputTitle(meta && !meta->hostName.isEmpty() ? meta->hostName : m_l10n.logsNoValue());
    if (meta && meta->openedBy.isAi)
        title += QStringLiteral(" · ") + m_l10n.logsAiActor(meta->openedBy.aiName.value_or(QStringLiteral("AI")));
    titleText()->setText(title);

    const std::optional<ServerGrade> grade =
        meta ? logHostGrade(m_sources.settings, m_sources.hosts, std::optional<QString>(meta->hostId)) : std::nullopt;
    if (grade)
        m_grade->setGrade(*grade);
    m_grade->setVisible(bool(grade));

    QStringList info;
    if (meta && meta->deviceName && !meta->deviceName->isEmpty())
        info << *meta->deviceName;
    if (replay && replay->startedAt) {
        const Instant now = m_sources.clock->now();
        QString span = logTime(*replay->startedAt, now);
        if (replay->endedAt) {
            // The end drops everything up to its last space, since the start already carries that
            // part: an end of "X 14:20" adds "~14:20". Without a space lastIndexOf() gives -1, and
            // mid(0) keeps the whole text.
            const QString end = logTime(*replay->endedAt, now);
            span += QLatin1Char('~') + end.mid(end.lastIndexOf(QLatin1Char(' ')) + 1);
        }
        info << span;
    }
    m_info->setText(info.join(QStringLiteral(" · ")));
    m_info->setVisible(!info.isEmpty());

    // Exactly one of four parts is visible afterwards: the loading text without a replay, the
    // "none" box when nothing was found, the pruned note when the output was removed, and
    // otherwise the terminal with its side column.
    const bool found = replay && replay->found;
    const bool pruned = found && replay->pruned != QLatin1String("none");
    m_loadingText->setVisible(!replay);
    m_main->setVisible(found && !pruned);
    m_pruned->setVisible(pruned);
    // "limit" has its own text; any other value except "none" is reported as removed by age.
    if (pruned)
        m_pruned->setText(replay->pruned == QLatin1String("limit") ? m_l10n.outputPrunedLimit()
                                                                   : m_l10n.outputPrunedAge());
    m_none->setVisible(replay && !found);

    while (QLayoutItem *item = m_footer->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const QString &line : footnotes()) {
        auto *t = new StyledText(line, content());
        t->size(12).role(&Sem::warn).setObjectName(QStringLiteral("outputFootnote"));
        m_footer->addWidget(t);
    }
}

QStringList SessionOutputDialog::footnotes() const
{
    QStringList out;
    if (!m_replay)
        return out;
    if (m_replay->missingChunks > 0)
        out << m_l10n.outputMissing(m_replay->missingChunks);
    if (m_replay->truncated)
        out << m_l10n.outputTruncated();
    if (m_replay->live)
        out << m_l10n.outputLive();
    return out;
}

// isVisibleTo() asks whether the part would show once the dialog does, so the answer is right even
// before the dialog is on screen. infoLine() and status() rely on the same call.
QString SessionOutputDialog::notice() const
{
    if (m_pruned->isVisibleTo(this))
        return m_pruned->text();
    if (m_none->isVisibleTo(this))
        return static_cast<NoticeBox *>(m_none)->text();
    return {};
}

QString SessionOutputDialog::infoLine() const
{
    return m_info->isVisibleTo(this) ? m_info->text() : QString();
}

QString SessionOutputDialog::status() const
{
    return m_status->isVisibleTo(this) ? m_status->text() : QString();
}

// The comparison with m_lastQuery keeps an unchanged text from starting the search again and
// sending the reader back to the first hit.
void SessionOutputDialog::onSearchEdited(const QString &text)
{
    if (m_jumping || text == m_lastQuery)
        return;
    m_lastQuery = text;
    search(text, false);
}

// Replaces m_hits and repaints the marks. A blank query clears both and hides the status line.
void SessionOutputDialog::search(const QString &text, bool keepCurrent)
{
    const QString query = text.trimmed();
    m_hits = query.isEmpty() ? std::vector<SearchHit>{} : searchTerminal(*m_emulator, query);
    // With keepCurrent the index survives as long as it is in range. At index 4, a result of 7
    // hits stays there and counts as the fifth, while a result of 3 hits goes back to index 0.
    if (!keepCurrent || m_current >= int(m_hits.size()))
        m_current = 0;
    mark();
    m_status->setVisible(!query.isEmpty());
    m_status->setText(m_hits.empty() ? m_l10n.outputFindNone()
                                     : m_l10n.findCount(m_current + 1, qint64(m_hits.size())));
}

// Clears and redraws all marks, since moving to another hit changes the colour of two of them.
// Hits beyond markLimit get no colour but are still counted and can be scrolled to.
void SessionOutputDialog::mark()
{
    m_marks.clear();
    const QColor warn = Tokens::c(this).warn;
    const quint32 current = withAlpha(warn, 0.75).rgba();
    const quint32 other = withAlpha(warn, 0.3).rgba();
    const int marked = std::min(int(m_hits.size()), markLimit);
    for (int i = 0; i < marked; ++i)
        m_marks.mark(*m_controller, *m_emulator, m_hits[size_t(i)], i == m_current ? current : other);
    if (!m_hits.empty())
        scrollToLine(m_hits[size_t(m_current)].row);
}

void SessionOutputDialog::scrollToLine(int line)
{
    const int lines = m_emulator->lineCount();
    if (lines <= 0)
        return;
    // The line near the middle of the view.
    const int rows = m_emulator->rows();
    const int first = line - rows / 2;
    m_view->setScrollOffset(std::max(0, lines - rows - first));
}

void SessionOutputDialog::nextHit()
{
    if (m_hits.empty())
        return;
    // The remainder wraps the index: with 5 hits, index 4 is followed by 0. The empty list has
    // returned above, so there is no division by zero.
    m_current = (m_current + 1) % int(m_hits.size());
    mark();
    m_status->setText(m_l10n.findCount(m_current + 1, qint64(m_hits.size())));
}

// Only the first line is used because the hits are looked up in terminal output, where the rest of
// a multi-line command stands on other lines.
QString SessionOutputDialog::jumpText(const QString &command)
{
    return firstLine(command).trimmed().left(jumpLength);
}

// Picks the hit by counting equal commands before this one. For "make", "ls", "make", a tap on
// index 2 finds one earlier "make" and so selects the second hit.
void SessionOutputDialog::jumpTo(int index)
{
    if (index < 0 || index >= int(m_commands.size()))
        return;
    const QString command = *m_commands[size_t(index)].command;
    const int occurrence = int(std::count_if(m_commands.begin(), m_commands.begin() + index,
                                             [&](const WorkLogEvent &e) { return e.command == command; }));
    const QString text = jumpText(command);
    // setText() emits textChanged at once; the flag makes onSearchEdited() ignore it, so the
    // search runs only once, below.
    m_jumping = true;
    m_search->setText(text);
    m_jumping = false;
    // onSearchEdited() returned early and did not store the text, so it is stored here.
    m_lastQuery = text;
    search(text, false);
    // search() has selected the first hit. The clamp falls back to the last one when the output
    // holds fewer hits than the log has runs, and mark() then colours and scrolls again.
    m_current = m_hits.empty() ? 0 : std::clamp(occurrence, 0, int(m_hits.size()) - 1);
    mark();
    if (!m_hits.empty())
        m_status->setText(m_l10n.findCount(m_current + 1, qint64(m_hits.size())));
}

// The session id is taken by value because a coroutine keeps its own copy across the wait.
// `services` is read only before co_await, but the dialog keeps the pointers found here, so the
// services themselves must outlive it.
QCoro::Task<> showSessionOutput(QWidget *context, const Services &services, QString sessionId)
{
    SessionOutputSources sources{services.find<OutputRecorder>(), services.find<WorkLogBook>(),
                                 services.find<AppSettings>(), services.find<HostBook>(), &SystemClock::instance()};
    auto *dialog = new SessionOutputDialog(sources, AppLocalizations::of(context), std::move(sessionId));
    auto showing = showTermDialog(context, dialog);
    co_await showing;
}

} // namespace vt
