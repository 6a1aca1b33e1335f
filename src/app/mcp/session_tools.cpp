/*
 * Carries out the agent's terminal calls: open, list, type, close, read and wait. Handlers start
 * coroutines that own copies of their arguments, find the session by id, pass the read or input
 * gate where they read or type, and answer in Json. Typing returns the log position from just
 * before the write; given to wait_output or read_output as the cursor, it lets the agent see
 * everything printed since. Opening and listing describe a session with the same row, so both
 * report the same state. Sessions and timers are used on the calling thread, and only pattern
 * matching moves to a worker.
 */
#include "app/mcp/session_tools.h"

#include "app/agents/work_board.h"
#include "app/cloud/port_request_board.h"
#include "app/hosts/host_book.h"
#include "app/mcp/mcp_protocol.h"
#include "domain/ports/clock.h"
#include "domain/terminal/output_log.h"
#include "l10n/app_localizations.h"

#include <QFutureWatcher>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <array>
#include <utility>

namespace vt::mcp {

namespace {

using namespace std::chrono_literals;

// Has to equal the key hostKeyOf gives for a session without a host. openSession looks up the work
// mode under this one and later calls under the other, so a difference would make them disagree.
const QString kLocal = QStringLiteral("local");
// No read or check covers more than this many characters after its cursor.
constexpr qint64 kReadLimit = 40000;

// A value the switch does not name comes out as "prod". There is no default label, so the compiler
// can warn when a grade is added.
QString gradeWire(ServerGrade grade)
{
    switch (grade) {
    case ServerGrade::development:
        return QStringLiteral("dev");
    case ServerGrade::staging:
        return QStringLiteral("staging");
    case ServerGrade::production:
        break;
    }
    return QStringLiteral("prod");
}

// Falls back to "person", so an unexpected owner is never reported as the agent itself.
QString ownerWire(InputOwner owner)
{
    switch (owner) {
    case InputOwner::thisAi:
        return QStringLiteral("me");
    case InputOwner::otherAi:
        return QStringLiteral("other_ai");
    case InputOwner::person:
        break;
    }
    return QStringLiteral("person");
}

LoggedSession loggedOf(const AiSessionHandle &handle)
{
    return LoggedSession{handle.hostId(), handle.name(), handle.recordId()};
}

// Built on first use and kept until the program ends. The locale is fixed to Korean, so texts
// written to the work log do not change with the system language.
const AppLocalizations &catalogue()
{
    static const std::unique_ptr<AppLocalizations> l10n = lookupAppLocalizations(QLocale(QLocale::Korean));
    return *l10n;
}

// Empty when there is nothing to wait for, and the caller then leaves the hint out. It goes by
// stateOf, so it agrees with the state shown in the row.
QString waitHint(const McpTools &tools, const AiSessionHandle &handle)
{
    switch (stateOf(tools, handle)) {
    case AiSessionState::connecting:
        return QStringLiteral("아직 붙는 중이에요 — list_sessions {session_id, wait_seconds: 50} 을 되풀이해 기다리세요 — "
                              "실패가 아니에요.");
    case AiSessionState::waitingForPerson: {
        const QString waiting = waitingForOf(tools, handle).value_or(QString());
        // Only these three reasons ask for a password; any other one gets the fingerprint text. A
        // closed port does not come this way from openSession, which answers that case with its
        // own hint first.
        if (waiting == QLatin1String("password") || waiting == QLatin1String("passphrase")
            || waiting == QLatin1String("moved_password")) {
            return QStringLiteral("사람이 velmar-term 에서 비밀번호를 넣어야 해요. 사용자에게 알리고 list_sessions "
                                  "{session_id, wait_seconds: 50} 을 되풀이해 기다리세요 — 실패가 아니에요.");
        }
        return QStringLiteral("사람이 velmar-term 에서 서버 지문을 확인해야 해요. 사용자에게 알리고 list_sessions "
                              "{session_id, wait_seconds: 50} 을 되풀이해 기다리세요 — 실패가 아니에요.");
    }
    case AiSessionState::connected:
    case AiSessionState::closed:
        break;
    }
    return {};
}

// ---- open_session

QCoro::Task<Json> openSession(McpTools *tools, Json arguments, QString aiId, AiState state, WorkLogActor actor,
                              QString aiName)
{
    const std::optional<QString> hostId = optStr(arguments, "host_id");
    // Only the JSON value true counts; the text "true" or the number 1 does not.
    const bool local = arguments.is_object() && arguments.value("local", Json()) == Json(true);
    // The two are equal when both or neither are given, and both cases are refused. A host_id
    // alone compares true with false and goes on.
    if (hostId.has_value() == local)
        co_return invalid(QStringLiteral("host_id 와 local: true 가운데 하나"));
    if (!tools->sessions)
        co_return err(QStringLiteral("SESSION_CLOSED"));

    const Instant now = tools->clock().now();
    // Starts out as the target for a local pane, with staging as the grade when no localGrade
    // function is set. A host id replaces it below.
    Target target{tools->localGrade ? tools->localGrade() : ServerGrade::staging, false};
    std::optional<Host> host;
    if (hostId) {
        host = tools->hosts ? tools->hosts->host(hostId) : std::nullopt;
        if (!host) {
            // An agent that may not read the host list gets that refusal and is not told that the
            // id is unknown.
            const Verdict verdict = decide(AiAction::readHosts, state, now);
            if (!verdict.allowed())
                co_return tools->denied(*verdict.denial());
            co_return err(QStringLiteral("HOST_NOT_FOUND"));
        }
        target = Target{host->grade, host->aiAccount.has_value()};
    }
    const QString key = hostId.value_or(kLocal);
    const std::optional<WorkMode> mode = tools->work ? tools->work->workModeFor(aiId, key) : std::nullopt;
    DecideOptions options;
    options.target = target;
    options.workMode = mode;
    const Verdict verdict = decide(AiAction::openSession, state, now, options);
    if (!verdict.allowed())
        co_return tools->denied(*verdict.denial(), aiId, key);

    // Opening and typing are decided separately, so a session can be opened for an agent that does
    // not get its input.
    const bool holdInput = canAiHoldInput(target, now, state.stopped, mode);
    SessionHandle handle = tools->sessions->open(aiId, holdInput, hostId, target.viaAiAccount);
    // Twenty seconds passing is not a failure: the session stays open, and its row goes back as
    // connecting with a hint to keep waiting. The raw pointer in the condition is covered by the
    // handle that until holds.
    QCoro::Task<> settling = until(
        handle, [h = handle.get()] { return h->state() != AiSessionState::connecting; }, 20s);
    co_await settling;

    const bool closed = handle->state() == AiSessionState::closed;
    // A closed port can be asked for only when the session failed as unreachable and its host has
    // a source. Local panes have no host and never get here.
    if (tools->parts.ports && closed && handle->unreachable() && host && host->source) {
        // Has to happen before the row is built. Only with the request on the board does stateOf
        // turn the closed session into one that waits for the person.
        tools->parts.ports->add(aiId, aiName, *hostId, handle->sessionId());
        tools->logSession(WorkLogType::sessionOpen, actor, loggedOf(*handle), aiId);
        Json row = sessionRow(*tools, aiId, *handle);
        row["hint"] = toStd(QStringLiteral(
            "SSH 포트가 이 기기의 IP 에 닫혀 있어요. 사람이 velmar-term 의 카드에서 「내 IP 로 열기」를 누르면 이 세션이 다시 "
            "접속해요 — 사용자에게 알리고 list_sessions {session_id, wait_seconds: 50} 을 되풀이해 기다리세요 — 실패가 "
            "아니에요(거절하면 closed)."));
        co_return toolOk(row);
    }
    if (closed) {
        // A connection failure with a code becomes a tool error and leaves no entry in the work
        // log. A closed session without a code goes on, is logged and comes back as an ordinary
        // row in state closed.
        if (const std::optional<QString> code = handle->failureCode()) {
            const QString hint = *code == QLatin1String("FINGERPRINT_CHANGED")
                ? QStringLiteral("사용자에게 알리세요 — AI 가 풀 수 없어요.")
                : QStringLiteral("원인을 사용자에게 알리고, 고친 뒤 다시 open_session.");
            co_return toolError(*code, handle->failureDetail().value_or(QStringLiteral("접속하지 못했어요.")), hint);
        }
    }
    tools->logSession(WorkLogType::sessionOpen, actor, loggedOf(*handle), aiId);
    Json row = sessionRow(*tools, aiId, *handle);
    const QString hint = waitHint(*tools, *handle);
    if (!hint.isEmpty())
        row["hint"] = toStd(hint);
    co_return toolOk(row);
}

// ---- list_sessions

QCoro::Task<Json> listSessions(McpTools *tools, Json arguments, QString aiId)
{
    const std::optional<QString> sessionId = optStr(arguments, "session_id");
    const std::optional<qint64> waitSeconds = optInt(arguments, "wait_seconds");
    // A wait needs one session to watch, so asking for one over the whole list is an error and is
    // not ignored.
    if (waitSeconds && !sessionId)
        throw BadToolInput(QStringLiteral("wait_seconds 는 session_id 와 함께"));
    Json rows = Json::array();
    if (!sessionId) {
        for (const SessionHandle &handle : mine(*tools, aiId))
            rows.push_back(sessionRow(*tools, aiId, *handle));
        co_return toolOk(Json{{"sessions", rows}});
    }
    SessionHandle handle = findSession(*tools, aiId, arguments);
    if (!handle)
        co_return err(QStringLiteral("SESSION_NOT_FOUND"));
    if (waitSeconds && *waitSeconds > 0) {
        // Waits at most 50 seconds per call, so 120 becomes 50 and the agent repeats the call.
        // Zero or a negative number skips the wait.
        const auto limit = std::chrono::seconds(std::clamp<qint64>(*waitSeconds, 1, 50));
        QCoro::Task<> settling = until(
            handle,
            [tools, h = handle.get()] {
                // Uses stateOf because the handle of a session waiting on a port is already
                // closed; its own state would end the wait at once. A request settled without a
                // session event is noticed by the 200 ms test in until.
                const AiSessionState s = stateOf(*tools, *h);
                return s != AiSessionState::connecting && s != AiSessionState::waitingForPerson;
            },
            limit);
        co_await settling;
    }
    // Built after the wait, so it shows the state at the end of it. Running out of time is no
    // error; the row then still says connecting or waiting.
    rows.push_back(sessionRow(*tools, aiId, *handle));
    co_return toolOk(Json{{"sessions", rows}});
}

// ---- send_input, send_keys

// Writes `text` and records `logged` as the command; the log's end before the write is the
// cursor the agent reads its answer from.
Json sendText(McpTools &tools, AiSessionHandle &handle, const QString &aiId, const WorkLogActor &actor,
              const QString &text, const QString &logged)
{
    const qint64 cursor = handle.log().end();
    // Logged only after the write went through, so a closed session leaves no command in the work
    // log.
    if (!handle.write(text))
        return err(QStringLiteral("SESSION_CLOSED"));
    tools.logSession(WorkLogType::command, actor, loggedOf(handle), aiId, logged);
    return toolOk(Json{{"sent", true}, {"output_cursor", cursor}});
}

QCoro::Task<Json> sendInput(McpTools *tools, Json arguments, QString aiId, AiState state, WorkLogActor actor)
{
    SessionHandle handle = findSession(*tools, aiId, arguments);
    // A null handle is passed on deliberately: the gate answers SESSION_NOT_FOUND for it. Once
    // there is no refusal, the handle can be dereferenced.
    QCoro::Task<std::optional<Json>> gating = inputGate(*tools, aiId, handle, state);
    const std::optional<Json> refusal = co_await gating;
    if (refusal)
        co_return *refusal;
    const Json text = arguments.value("text", Json());
    if (!text.is_string())
        throw BadToolInput(QStringLiteral("text"));
    const QString typed = toQString(text.get<std::string>());
    // Enter is pressed unless the argument is exactly false; a missing value or null still sends
    // it. It goes out as a carriage return, which is what a terminal sends for that key.
    const bool enter = arguments.value("enter", Json()) != Json(false);
    // Typing at a prompt that hides its input is a secret: the work log keeps only its length.
    const bool hidden = handle->readsHiddenInput() || asksForSecret(handle->log().pending());
    // Chosen before the write, while the prompt is still the pending line. The length is that of
    // the typed text without the Enter.
    const QString logged = hidden ? catalogue().aiHiddenInput(typed.size()) : typed;
    co_return sendText(*tools, *handle, aiId, actor, enter ? typed + QLatin1Char('\r') : typed, logged);
}

QCoro::Task<Json> sendKeys(McpTools *tools, Json arguments, QString aiId, AiState state, WorkLogActor actor)
{
    SessionHandle handle = findSession(*tools, aiId, arguments);
    QCoro::Task<std::optional<Json>> gating = inputGate(*tools, aiId, handle, state);
    const std::optional<Json> refusal = co_await gating;
    if (refusal)
        co_return *refusal;
    const QStringList names = list(arguments, "keys");
    // Throws on an unknown name before anything is written, so a list with one wrong key sends
    // none of them. The log gets the key names, since the bytes themselves are control characters.
    const QString bytes = keyBytes(names);
    co_return sendText(*tools, *handle, aiId, actor, bytes, QStringLiteral("[키] ") + names.join(QLatin1Char(' ')));
}

// ---- close_session

QCoro::Task<Json> closeSession(McpTools *tools, Json arguments, QString aiId, WorkLogActor actor)
{
    SessionHandle handle = findSession(*tools, aiId, arguments);
    // findSession also returns sessions the agent can merely see. Only the one that opened a
    // session may close it; others get the same answer as for an unknown id.
    if (!handle || handle->openedBy() != aiId)
        co_return err(QStringLiteral("SESSION_NOT_FOUND"));
    tools->logSession(WorkLogType::sessionClose, actor, loggedOf(*handle), aiId);
    QCoro::Task<> closing = handle->close();
    co_await closing;
    co_return toolOk(Json{{"closed", true}});
}

// ---- read_output

QCoro::Task<Json> readOutput(McpTools *tools, Json arguments, QString aiId, AiState state)
{
    SessionHandle handle = findSession(*tools, aiId, arguments);
    if (std::optional<Json> refusal = readGate(*tools, aiId, handle.get(), state))
        co_return *refusal;
    const qint64 limit = maxChars(arguments);
    const std::optional<qint64> cursor = optInt(arguments, "cursor");
    const std::optional<QString> view = optStr(arguments, "view");
    const QString stateText = aiSessionStateWireName(stateOf(*tools, *handle));
    const OutputLog &log = handle->log();
    // The screen is the default when neither cursor nor view is given. A cursor takes precedence,
    // even together with view "screen".
    if (!cursor && (!view || *view == QLatin1String("screen"))) {
        const QString screen = handle->screenText();
        const bool truncated = screen.size() > limit;
        // Cutting keeps the end of the screen, where the newest lines are: 30000 characters with a
        // limit of 20000 lose the first 10000. The cursor is the end of the log, so a later read
        // with it continues with new output only.
        co_return toolOk(Json{{"text", toStd(truncated ? screen.right(limit) : screen)},
                              {"next_cursor", log.end()},
                              {"truncated", truncated},
                              {"state", toStd(stateText)}});
    }
    // Without a cursor, any view other than "screen" reads from the oldest text the log still has.
    // The agent pages on by passing next_cursor back.
    const OutputRead read = log.read(cursor.value_or(log.start()), limit);
    Json out{{"text", toStd(read.text)}, {"next_cursor", read.nextCursor}, {"truncated", read.truncated}};
    // Present only when the log reports a loss, so a reader should take its absence as false.
    if (read.lost)
        out["lost"] = true;
    out["state"] = toStd(stateText);
    co_return toolOk(out);
}

// ---- wait_output

// One wait for output after a cursor: checks on every change of the session, an optional idle
// timer restarted by every change, and the time limit. A pattern is matched on a copy of the text
// off the UI thread, one match at a time; changes during a match fold into one more check.
class OutputWait
{
public:
    // Only prepares the timers and connections; nothing is watched before run. An object serves
    // one wait, because the reason is never cleared.
    OutputWait(SessionHandle handle, qint64 cursor, std::optional<QString> contains, std::optional<QString> pattern,
               std::optional<qint64> idleMs)
        : m_handle(std::move(handle))
        , m_cursor(cursor)
        , m_contains(std::move(contains))
        , m_pattern(std::move(pattern))
        , m_idleMs(idleMs)
    {
        m_finish.setSingleShot(true);
        m_idle.setSingleShot(true);
        m_deadline.setSingleShot(true);
        // A pane closed without a last change event is still seen.
        m_tick.setInterval(200ms);
        QObject::connect(&m_matching, &QFutureWatcher<bool>::finished, &m_context, [this] { matched(); });
        QObject::connect(&m_idle, &QTimer::timeout, &m_context, [this] { settle(QStringLiteral("idle")); });
        QObject::connect(&m_deadline, &QTimer::timeout, &m_context, [this] { settle(QStringLiteral("timeout")); });
        QObject::connect(&m_tick, &QTimer::timeout, &m_context, [this] {
            if (m_handle->state() == AiSessionState::closed)
                check();
        });
    }

    // The reason the wait ended: "contains", "regex", "closed", "idle" or "timeout".
    QCoro::Task<QString> run(std::chrono::seconds timeout)
    {
        // Order matters: check comes first, so a change that ends the wait no longer restarts the
        // idle timer.
        m_changes = m_handle->watchChanges(&m_context, [this] {
            check();
            restartIdle();
        });
        // Text already in the log after the cursor can end the wait at once, and then the idle,
        // limit and tick timers are never started. A pattern is still being matched at this point,
        // so that case goes on to wait.
        check();
        if (m_reason.isEmpty()) {
            restartIdle();
            m_deadline.start(timeout);
            m_tick.start();
            auto finished = qCoro(&m_finish, &QTimer::timeout);
            co_await finished;
        }
        QObject::disconnect(m_changes);
        m_idle.stop();
        m_deadline.stop();
        m_tick.stop();
        co_return m_reason;
    }

private:
    // Text is tested before the closed state, so a program that prints the awaited text and exits
    // is reported as "contains" and not as "closed". When both a text and a pattern are given, the
    // text is tried first.
    void check()
    {
        if (!m_reason.isEmpty())
            return;
        if (m_busy) {
            // One flag is enough: three changes during a match lead to one further check, which
            // reads everything that has arrived.
            m_again = true;
            return;
        }
        const QString text = m_handle->log().read(m_cursor, kReadLimit).text;
        if (m_contains && text.contains(*m_contains))
            return settle(QStringLiteral("contains"));
        if (m_pattern) {
            // PCRE2's match limit ends a runaway pattern; that reads as no match.
            m_busy = true;
            // The worker gets copies of the pattern and the text and touches no member, so the log
            // can grow meanwhile. Its result comes back through the watcher's finished signal to
            // matched.
            m_matching.setFuture(QtConcurrent::run([pattern = *m_pattern, text] {
                const QRegularExpression re(pattern, QRegularExpression::MultilineOption);
                return re.match(text).hasMatch();
            }));
            // The closed state is not looked at yet. matched does that once the result is known,
            // so that the last output of a closing session is still searched.
            return;
        }
        if (m_handle->state() == AiSessionState::closed)
            settle(QStringLiteral("closed"));
    }

    void matched()
    {
        // Cleared first, because the check below would otherwise only set m_again and start no new
        // match.
        m_busy = false;
        // The idle timer or the time limit may have ended the wait while the match ran; its result
        // then no longer counts.
        if (!m_reason.isEmpty())
            return;
        if (m_matching.result())
            return settle(QStringLiteral("regex"));
        // Output that came during the match is searched before a closed session ends the wait.
        if (m_again) {
            m_again = false;
            return check();
        }
        if (m_handle->state() == AiSessionState::closed)
            settle(QStringLiteral("closed"));
    }

    void restartIdle()
    {
        // Starting a running timer begins its interval anew, so with 500 ms the wait ends once
        // half a second passes without a change. A negative value is treated as zero.
        if (m_idleMs && m_reason.isEmpty())
            m_idle.start(std::chrono::milliseconds(std::max<qint64>(*m_idleMs, 0)));
    }

    // The first reason wins and later calls do nothing. The coroutine is woken through a zero
    // timer, so it resumes from the event loop and not inside the session's change callback or the
    // check that called this.
    void settle(const QString &reason)
    {
        if (!m_reason.isEmpty())
            return;
        m_reason = reason;
        m_finish.start(0);
    }

    // Keeps the session object alive for the whole wait.
    SessionHandle m_handle;
    const qint64 m_cursor;
    const std::optional<QString> m_contains;
    const std::optional<QString> m_pattern;
    const std::optional<qint64> m_idleMs;
    // Empty while the wait goes on; any other value means it is over, which is what the methods
    // test.
    QString m_reason;
    // Set when a change arrives during a match, cleared by matched just before it checks again.
    bool m_again = false;
    // True from the start of a match until matched runs, so no more than one is under way.
    bool m_busy = false;
    QTimer m_finish;
    QTimer m_idle;
    QTimer m_deadline;
    QTimer m_tick;
    // Reports the end of a match to this object. A worker can still be running when the object
    // goes, as it owns the copies it reads.
    QFutureWatcher<bool> m_matching;
    QMetaObject::Connection m_changes;
    // Declared last: its connections end first.
    QObject m_context;
};

QCoro::Task<Json> waitOutput(McpTools *tools, Json arguments, QString aiId, AiState state)
{
    SessionHandle handle = findSession(*tools, aiId, arguments);
    if (std::optional<Json> refusal = readGate(*tools, aiId, handle.get(), state))
        co_return *refusal;
    const std::chrono::seconds timeout = timeLimit(arguments);
    // With a run_id the call is handed over completely: contains, regex, idle_ms and cursor are
    // not looked at.
    if (const std::optional<QString> runId = optStr(arguments, "run_id")) {
        QCoro::Task<Json> waiting = tools->waitRun(handle, *runId, timeout);
        Json result = co_await waiting;
        co_return result;
    }
    const std::optional<QString> contains = optStr(arguments, "contains");
    const std::optional<QString> pattern = optStr(arguments, "regex");
    const std::optional<qint64> idleMs = optInt(arguments, "idle_ms");
    // At least one is required, though several may be given; whichever is met first ends the wait.
    if (!contains && !pattern && !idleMs)
        throw BadToolInput(QStringLiteral("contains · regex · idle_ms 가운데 하나"));
    // Tested here with the same option as in the worker, where an invalid expression would simply
    // never match and the agent would sit out the time limit.
    if (pattern && !QRegularExpression(*pattern, QRegularExpression::MultilineOption).isValid())
        throw BadToolInput(QStringLiteral("regex ") + *pattern);
    // Without a cursor only output from now on counts. After typing, the agent should pass
    // output_cursor, or an answer that has already arrived is not seen.
    const qint64 cursor = optInt(arguments, "cursor").value_or(handle->log().end());

    OutputWait wait(handle, cursor, contains, pattern, idleMs);
    QCoro::Task<QString> waiting = wait.run(timeout);
    const QString reason = co_await waiting;

    // Read again after the wait, so the text can hold more than what ended it.
    const OutputRead read = handle->log().read(cursor, kReadLimit);
    // Everything but a timeout counts as matched, including "idle" and "closed"; the reason tells
    // them apart.
    co_return toolOk(Json{{"matched", reason != QLatin1String("timeout")},
                          {"reason", toStd(reason)},
                          {"text", toStd(read.text)},
                          {"next_cursor", read.nextCursor},
                          {"truncated", read.truncated}});
}

} // namespace

Json sessionRow(const McpTools &tools, const QString &aiId, const AiSessionHandle &handle)
{
    Json row{
        {"session_id", toStd(handle.sessionId())},   {"record_id", toStd(handle.recordId())},
        {"host_id", toStd(hostKeyOf(handle))},       {"name", toStd(handle.name())},
        {"grade", toStd(gradeWire(handle.grade()))}, {"state", toStd(aiSessionStateWireName(stateOf(tools, handle)))}};
    // Left out when there is nothing to wait for, unlike work_mode_until, which is in every row.
    if (const std::optional<QString> waiting = waitingForOf(tools, handle))
        row["waiting_for"] = toStd(*waiting);
    row["input_owner"] = toStd(ownerWire(handle.inputOwnerFor(aiId)));
    // True for a session the agent may see but did not open, and which closeSession therefore
    // refuses to close.
    row["visible_only"] = handle.openedBy() != aiId;
    row["via_ai_account"] = handle.viaAiAccount();
    const std::optional<WorkMode> mode = modeOf(tools, aiId, handle);
    // Null both without a work mode and when the mode is no longer active, so an expired end time
    // is never shown.
    row["work_mode_until"] = mode && mode->activeAt(tools.clock().now()) ? Json(toStd(mode->until.toIso())) : Json();
    return row;
}

// Takes a pointer so that the null from findSession can be passed straight in. Visibility is
// handed to the permission rules, which make the decision; None means the read may go ahead.
std::optional<Json> readGate(const McpTools &tools, const QString &aiId, const AiSessionHandle *handle,
                             const AiState &state)
{
    if (!handle)
        return err(QStringLiteral("SESSION_NOT_FOUND"));
    DecideOptions options;
    options.target = targetOf(*handle);
    options.workMode = modeOf(tools, aiId, *handle);
    options.visibleToAi = handle->visibleTo(aiId);
    const Verdict verdict = decide(AiAction::readOutput, state, tools.clock().now(), options);
    if (!verdict.allowed())
        return tools.denied(*verdict.denial(), aiId, hostKeyOf(*handle));
    return std::nullopt;
}

// 20000 characters by default. A request for 90000 is quietly cut to 40000, while zero or less is
// an error.
qint64 maxChars(const Json &arguments)
{
    const qint64 value = optInt(arguments, "max_chars").value_or(20000);
    if (value < 1)
        throw BadToolInput(QStringLiteral("max_chars"));
    return std::min(value, kReadLimit);
}

QString keyBytes(const QStringList &names)
{
    // Names must match exactly, in lower case. A control key sends its letter's code with only the
    // low five bits kept: c is 0x63, which gives 0x03. The array size has to follow the list: too
    // small does not compile, too large leaves entries with null names.
    static const std::array<std::pair<const char *, const char *>, 21> keys{{
        {"enter", "\r"},       {"tab", "\t"},      {"esc", "\x1b"},        {"backspace", "\x7f"},
        {"up", "\x1b[A"},      {"down", "\x1b[B"}, {"right", "\x1b[C"},    {"left", "\x1b[D"},
        {"home", "\x1b[H"},    {"end", "\x1b[F"},  {"page_up", "\x1b[5~"}, {"page_down", "\x1b[6~"},
        {"delete", "\x1b[3~"}, {"ctrl_c", "\x03"}, {"ctrl_d", "\x04"},     {"ctrl_z", "\x1a"},
        {"ctrl_l", "\x0c"},    {"ctrl_a", "\x01"}, {"ctrl_e", "\x05"},     {"ctrl_u", "\x15"},
        {"ctrl_r", "\x12"},
    }};
    if (names.isEmpty())
        throw BadToolInput(QStringLiteral("keys 가 비었어요"));
    QString out;
    QStringList unknown;
    for (const QString &name : names) {
        const auto it =
            std::find_if(keys.begin(), keys.end(), [&](const auto &key) { return name == QLatin1String(key.first); });
        // Unknown names are gathered, so that one error lists them all; the bytes built so far are
        // then dropped by the throw.
        if (it == keys.end())
            unknown << name;
        else
            out += QLatin1String(it->second);
    }
    if (!unknown.isEmpty())
        throw BadToolInput(QStringLiteral("모르는 키 ") + unknown.join(QStringLiteral(", ")));
    return out;
}

// Guesses from the text of the last line, for prompts that readsHiddenInput does not report.
// "Password:" and "Enter passphrase for key '/k': " match, and so does a line ending in the bare
// word. "password changed" does not, because other text follows without a colon at the end.
bool asksForSecret(const QString &line)
{
    // The word, then at most a short tail such as " for bob" or " for key '/path'", then a colon.
    static const QRegularExpression prompt(QStringLiteral("(password|passphrase|암호|비밀번호)([^\\n]{0,200}[:：])?\\s*$"), QRegularExpression::CaseInsensitiveOption);
    return prompt.match(line).hasMatch();
}

// The handlers live in `tools` and keep a pointer to it, so it must neither move nor go away while
// one can run. Their arguments arrive as references, and the coroutines take copies because they
// continue after the handler has returned.
void addSessionTools(McpTools &tools)
{
    McpTools *t = &tools;
    // The only handler that uses the agent's name; a port request carries it.
    tools.handlers[QStringLiteral("open_session")] =
                       [t](const Json &arguments, const QString &aiId, const AiState &state, const WorkLogActor &actor,
                           const QString &aiName) { return openSession(t, arguments, aiId, state, actor, aiName); };
    tools.handlers[QStringLiteral("list_sessions")] = [t](const Json &arguments, const QString &aiId, const AiState &,
                                                          const WorkLogActor &,
                                                          const QString &) { return listSessions(t, arguments, aiId); };
    tools.handlers[QStringLiteral("send_input")] = [t](const Json &arguments, const QString &aiId, const AiState &state,
                                                       const WorkLogActor &actor, const QString &) {
        return sendInput(t, arguments, aiId, state, actor);
    };
    tools.handlers[QStringLiteral("send_keys")] = [t](const Json &arguments, const QString &aiId, const AiState &state,
                                                      const WorkLogActor &actor, const QString &) {
        return sendKeys(t, arguments, aiId, state, actor);
    };
    tools.handlers[QStringLiteral("close_session")] = [t](const Json &arguments, const QString &aiId, const AiState &,
                                                          const WorkLogActor &actor, const QString &) {
        return closeSession(t, arguments, aiId, actor);
    };
    tools.handlers[QStringLiteral("read_output")] = [t](const Json &arguments, const QString &aiId,
                                                        const AiState &state, const WorkLogActor &, const QString &) {
        return readOutput(t, arguments, aiId, state);
    };
    tools.handlers[QStringLiteral("wait_output")] = [t](const Json &arguments, const QString &aiId,
                                                        const AiState &state, const WorkLogActor &, const QString &) {
        return waitOutput(t, arguments, aiId, state);
    };
}

} // namespace vt::mcp
