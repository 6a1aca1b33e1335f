#include "app/terminal/terminal_session.h"

#include "domain/async/detached.h"
#include "domain/ports/clock.h"
#include "domain/rules/identifiers.h"
#include "domain/terminal/terminal_controller.h"
#include "domain/terminal/terminal_text.h"
#include "l10n/app_localizations.h"
#include "platform/system/idle_call.h"
#include "platform/terminal/pty_reader.h"
#include "platform/terminal/terminal_emulator.h"

#include <QElapsedTimer>
#include <QLoggingCategory>
#include <QStringList>
#include <QTimer>

#include <chrono>

namespace vt {

namespace {

Q_LOGGING_CATEGORY(lcTerminalSession, "vt.app.terminal.session")

constexpr std::chrono::milliseconds sessionStartDelay{300};
constexpr qsizetype aiRunShownLines = 200;
// A flood is fed in slices of this size, and gives the event loop back after a turn of this long
// (sooner when another session's echo waits), so a key and its echo elsewhere never wait behind a
// whole chunk of it. Shorter turns measured no better under a flood; each slice costs a call into
// the emulator, the log and the tap.
constexpr qsizetype feedSlice = 8 * 1024;
constexpr qint64 feedTurnNs = 500'000;

// A flood's turns are a nap apart while a person types in another session (up to a second after
// the last key): the UI thread then sleeps between them, and a key wakes it at once. A thread that
// never sleeps waits for a core behind the flooding program, up to a whole time slice of its. The
// flood goes on at about a third of its pace meanwhile; a session typed into itself never naps.
constexpr std::chrono::milliseconds typingNap{1};
constexpr qint64 typingLastsMs = 1000;

struct LastTyped {
    const TerminalSession *session = nullptr;
    QElapsedTimer at;
};
LastTyped lastTyped;

// Where a slice from `at` ends: at most `feedSlice` on, never inside a UTF-8 sequence.
qsizetype sliceEnd(const QByteArray &bytes, qsizetype at)
{
    if (bytes.size() - at <= feedSlice)
        return bytes.size();
    qsizetype end = at + feedSlice;
    for (int back = 0; back < 3 && (quint8(bytes[end]) & 0xC0) == 0x80; ++back)
        --end;
    return end;
}

QCoro::Task<> terminateProcess(std::unique_ptr<PtyProcess> process)
{
    QCoro::Task<> stopping = process->terminate();
    co_await stopping;
}

} // namespace

TerminalSession::TerminalSession(QString sessionId, int scrollback, const TerminalSessionSupport &support,
                                 QObject *parent)
    : QObject(parent)
    , m_sessionId(std::move(sessionId))
    , m_recordId(newUuidV4())
    , m_support(support)
    , m_terminal(new TerminalEmulator(scrollback, 80, 24, this))
    , m_controller(new TerminalController(this))
{
    // The setting counts the lines above the screen, as other terminals do: with the screen's rows
    // counted in, a scrollback of N lost the first of N printed lines (and more on a taller screen).
    m_terminal->setScrollbackLines(scrollback);
}

TerminalSession::~TerminalSession()
{
    m_life.end();
    // The hooks point into this session; the emulator, a child, goes after it.
    m_terminal->onOutput = nullptr;
    m_terminal->onResize = nullptr;
    m_terminal->onBell = nullptr;
    m_terminal->onNotice = nullptr;
    m_terminal->onProgress = nullptr;
    if (lastTyped.session == this)
        lastTyped.session = nullptr; // a later session at the same address was never typed into
}

void TerminalSession::hookTerminal()
{
    m_terminal->onBell = [this] {
        if (onBell)
            onBell();
    };
    m_terminal->onNotice = [this](const ProgramNotice &notice) {
        if (onNotice)
            onNotice(notice);
    };
    m_terminal->onProgress = [this](const ProgramProgress &progress) {
        if (onProgress)
            onProgress(progress);
    };
}

void TerminalSession::start(std::optional<QString> workingDirectory)
{
    m_workingDirectory = std::move(workingDirectory);
    hookTerminal();
    // The first size a view gives decides the shell's size; without a view it starts at 80 × 24.
    m_terminal->onResize = [this](int columns, int rows) {
        if (m_process || m_closed || m_state == SessionState::ended)
            return;
        m_startTimer.reset();
        spawn(columns, rows);
    };
    m_startTimer = m_support.clock.schedule(sessionStartDelay, [this] {
        if (m_process || m_closed || m_state == SessionState::ended)
            return;
        spawn(m_terminal->columns(), m_terminal->rows());
    });
}

void TerminalSession::spawn(int columns, int rows)
{
    std::unique_ptr<PtyProcess> process;
    try {
        process = m_support.startLocalShell(columns, rows, m_workingDirectory);
        if (!process)
            throw std::runtime_error("no shell process");
    } catch (...) {
        const QString error = describeException(std::current_exception());
        qCWarning(lcTerminalSession).noquote()
            << QStringLiteral("session ") + m_sessionId + QStringLiteral(" start error: ") + error;
        // Without a shell the session ends at once, with no exit code, and says why on its screen,
        // so that its pane offers to connect again.
        m_terminal->write(QStringLiteral("\x1b[31m") + m_support.l10n.shellStartFailed(error)
                                         + QStringLiteral("\x1b[0m\r\n"));
        m_state = SessionState::ended;
        endRecord();
        emitChanges();
        notify();
        activity();
        return;
    }
    attach(std::move(process));
}

void TerminalSession::startRemote(Connect connect, std::function<void()> cancel)
{
    m_isRemote = true;
    m_state = SessionState::connecting;
    m_connectLog.clear();
    m_connectStartedAt = m_support.clock.now();
    m_connect = std::move(connect);
    m_cancelConnect = std::move(cancel);
    hookTerminal();
    m_terminal->onResize = [this](int columns, int rows) { go(std::make_pair(columns, rows)); };
    m_startTimer = m_support.clock.schedule(sessionStartDelay, [this] { go(std::nullopt); });
}

void TerminalSession::go(std::optional<std::pair<int, int>> size)
{
    // Only the first call counts: the remote side keeps that size until its shell has opened. A
    // cancelled session starts no attempt of its own afterwards.
    if (m_goRan || m_closed || m_state == SessionState::ended)
        return;
    m_goRan = true;
    if (size)
        m_startTimer.reset(); // from a resize; the timer's own call leaves it be
    const int columns = size ? size->first : m_terminal->columns();
    const int rows = size ? size->second : m_terminal->rows();
    QMetaObject::invokeMethod(
        this,
        [this, columns, rows] {
            detach(runConnect(columns, rows), lcTerminalSession(), QStringLiteral("session connect: "));
        },
        Qt::QueuedConnection);
}

QCoro::Task<> TerminalSession::runConnect(int columns, int rows)
{
    const RunToken run = m_life.token();
    const Connect connect = m_connect;
    std::unique_ptr<PtyProcess> process;
    std::exception_ptr error;
    try {
        QCoro::Task<std::unique_ptr<PtyProcess>> connecting = connect(columns, rows);
        process = co_await connecting;
        if (!process)
            throw std::runtime_error("no shell process");
    } catch (...) {
        error = std::current_exception();
    }
    if (!run) {
        // The session is gone: a shell that still opened must not outlive it.
        if (process) {
            QCoro::Task<> stopping = terminateProcess(std::move(process));
            co_await stopping;
        }
        co_return;
    }
    if (error)
        connectFailed(error);
    else
        connected(std::move(process), columns, rows);
}

void TerminalSession::connected(std::unique_ptr<PtyProcess> process, int columns, int rows)
{
    if (m_closed || m_state == SessionState::ended) {
        detach(terminateProcess(std::move(process)), lcTerminalSession(),
               QStringLiteral("session ") + m_sessionId + QStringLiteral(" stop: "));
        return;
    }
    m_state = SessionState::running;
    attach(std::move(process));
    // The remote pty opened at the size the attempt started with; a view may have sized the
    // terminal since, while the connection was still being made.
    if (m_terminal->columns() != columns || m_terminal->rows() != rows)
        m_process->resize(m_terminal->columns(), m_terminal->rows());
    emitChanges();
    notify();
}

void TerminalSession::connectFailed(std::exception_ptr error)
{
    if (m_state == SessionState::ended)
        return;
    try {
        std::rethrow_exception(error);
    } catch (const SshError &e) {
        m_failure = e.failure;
    } catch (...) {
        m_failure = SshFailure::unreachable;
        qCDebug(lcTerminalSession).noquote()
            << QStringLiteral("session ") + m_sessionId + QStringLiteral(" ssh: ") + describeException(error);
    }
    m_state = SessionState::ended;
    endRecord();
    emitChanges();
    notify();
    activity();
}

void TerminalSession::cancel()
{
    if (m_state != SessionState::connecting)
        return;
    if (m_cancelConnect)
        m_cancelConnect();
    m_startTimer.reset();
    m_failure = SshFailure::cancelled;
    m_state = SessionState::ended;
    endRecord();
    emitChanges();
    notify();
}

void TerminalSession::attach(std::unique_ptr<PtyProcess> process)
{
    m_process = std::move(process);
    PtyProcess *p = m_process.get();
    m_outputConnections = {
        connect(p, &PtyProcess::output, this, &TerminalSession::onOutput),
        connect(p, &PtyProcess::outputFailed, this,
                [this](const QString &error) {
                    qCDebug(lcTerminalSession).noquote()
                        << QStringLiteral("session ") + m_sessionId + QStringLiteral(" output error: ") + error;
                }),
    };
    // The exit is followed past a close: the process may still report it while it goes down.
    connect(p, &PtyProcess::exited, this, &TerminalSession::onExit);
    m_terminal->onOutput = [this](const QByteArray &typed) {
        if (!m_process)
            return;
        m_inputSinceOutput = true;
        lastTyped.session = this;
        lastTyped.at.start();
        m_process->writeBytes(typed);
    };
    m_terminal->onResize = [this](int columns, int rows) {
        if (m_process)
            m_process->resize(columns, rows);
    };
    if (m_outputHeld)
        p->holdOutput(true);
    emitChanges();
    if (const auto code = p->exitCode()) {
        // Ended before it was attached: no signal will come any more.
        const int value = *code;
        QMetaObject::invokeMethod(
            this, [this, value] { onExit(value); }, Qt::QueuedConnection);
    }
}

void TerminalSession::onOutput(const QByteArray &chunk)
{
    if (std::exchange(m_inputSinceOutput, false))
        m_echoDue = true;
    const QByteArray held = m_decoder.held().toByteArray();
    if (const std::optional<qsizetype> whole = m_decoder.passWellFormed(chunk)) {
        if (*whole == 0)
            return; // the start of a character whose rest comes with the next chunk
        // Well-formed: the emulator, the log and the tap take the bytes as they came, from what
        // the decoder held before to what it holds now, never made into text on the way.
        m_unfed.push_back(
            {held.isEmpty() && *whole == chunk.size() ? chunk : held + QByteArrayView(chunk).first(*whole), {}, false});
    } else {
        QString text = m_decoder.decode(chunk);
        if (text.isEmpty())
            return;
        m_unfed.push_back({{}, std::move(text), true});
    }
    if (!m_feedPosted)
        feed();
}

void TerminalSession::feed(bool all)
{
    m_feedPosted = false;
    QElapsedTimer spent;
    spent.start();
    bool fed = false;
    while (!m_unfed.empty()) {
        if (fed && !all
            && (spent.nsecsElapsed() >= feedTurnNs || (!m_inputSinceOutput && PtyReader::echoWaiting()))) {
            m_feedPosted = true;
            if (lastTyped.session && lastTyped.session != this && lastTyped.at.elapsed() < typingLastsMs)
                QTimer::singleShot(typingNap, Qt::PreciseTimer, this, [this] { feed(); });
            else
                callWhenIdle(this, [this] { feed(); });
            break;
        }
        fed = true;
        // Taken off the queue before it is handed on: a listener may feed again from inside.
        Unfed &front = m_unfed.front();
        if (front.isText) {
            const QString text = std::move(front.text);
            m_unfed.pop_front();
            m_terminal->write(text);
            m_echoDue = false;
            m_outputLog.add(text);
            if (outputTap)
                outputTap(text.toUtf8());
        } else {
            QByteArray piece;
            if (m_unfedAt == 0 && sliceEnd(front.bytes, 0) == front.bytes.size()) {
                piece = std::move(front.bytes);
                m_unfed.pop_front();
            } else {
                const qsizetype end = sliceEnd(front.bytes, m_unfedAt);
                piece = front.bytes.sliced(m_unfedAt, end - m_unfedAt);
                m_unfedAt = end;
                if (end == front.bytes.size()) {
                    m_unfed.pop_front();
                    m_unfedAt = 0;
                }
            }
            m_terminal->writeUnsettled(QByteArrayView(piece));
            // The output after input (a key's echo) shows before the log and the recorder take it.
            if (std::exchange(m_echoDue, false))
                m_terminal->settle();
            m_outputLog.add(QByteArrayView(piece));
            if (outputTap)
                outputTap(piece);
        }
    }
    if (fed) {
        m_terminal->settle(); // once a turn, not per slice
        emitChanges();
        activity();
    }
    applyHold();
    if (m_unfed.empty() && m_exitAfterFeed)
        onExit(*std::exchange(m_exitAfterFeed, std::nullopt));
}

void TerminalSession::applyHold()
{
    if (!m_process)
        return;
    // Output still being fed only stops the hand-over: the source is read on meanwhile (an SSH
    // link keeps its window open), bounded by the process's queue.
    m_process->holdOutput(m_outputHeld);
    m_process->pauseOutput(!m_unfed.empty());
}

void TerminalSession::onExit(int code)
{
    if (m_exitCode)
        return;
    if (!m_unfed.empty()) {
        m_exitAfterFeed = code; // what the process wrote before it ended is fed first
        return;
    }
    m_exitCode = code;
    if (m_isRemote && code < 0)
        m_dropped = true;
    m_state = SessionState::ended;
    // A program that died with its shell never ends its progress itself.
    m_terminal->clearProgress();
    endRecord();
    emitChanges();
    notify();
    activity();
}

void TerminalSession::holdOutput(bool held)
{
    if (m_outputHeld == held)
        return;
    m_outputHeld = held;
    applyHold();
}

QCoro::Task<> TerminalSession::close()
{
    m_closed = true;
    endRecord();
    if (m_state == SessionState::connecting && m_cancelConnect)
        m_cancelConnect();
    m_startTimer.reset();
    for (const QMetaObject::Connection &c : m_outputConnections)
        disconnect(c);
    m_outputConnections.clear();
    m_unfed.clear();
    m_unfedAt = 0;
    if (m_exitAfterFeed)
        onExit(*std::exchange(m_exitAfterFeed, std::nullopt));
    std::unique_ptr<PtyProcess> process = std::move(m_process);
    if (!process)
        co_return;
    QCoro::Task<> stopping = terminateProcess(std::move(process));
    co_await stopping;
}

std::optional<ForegroundProgram> TerminalSession::foregroundProgram() const
{
    if (m_closed || m_state != SessionState::running || !m_process)
        return std::nullopt;
    return m_process->foregroundProgram();
}

void TerminalSession::dispose()
{
    // The emulator and the controller stay until the session is deleted: a view may still hold them.
    m_disposed = true;
    m_startTimer.reset();
    onActivity = nullptr;
    onBell = nullptr;
    onNotice = nullptr;
    onProgress = nullptr;
}

void TerminalSession::logConnect(const SshProgress &progress)
{
    if (m_state != SessionState::connecting || m_disposed)
        return;
    m_connectLog.push_back(ConnectLogEntry{m_support.clock.now(), progress});
    notify();
}

void TerminalSession::setWaitingFor(std::optional<QString> prompt)
{
    if (prompt == m_waitingFor)
        return;
    m_waitingFor = std::move(prompt);
    emitChanges();
    notify();
}

void TerminalSession::setBellCount(int count)
{
    if (count == m_bellCount)
        return;
    m_bellCount = count;
    if (!m_disposed)
        Q_EMIT bellCountChanged(count);
}

void TerminalSession::showAiRun(const QString &command, const QString &output, std::optional<int> exitCode)
{
    feed(true); // the block goes after everything the process wrote before it
    TerminalEmulator &t = *m_terminal;
    if (t.isAltScreen())
        return;
    const int column = t.cursorColumn();
    const QString prompt = withoutTrailingSpace(lineText(t.line(t.lineCount() - t.rows() + t.cursorRow())).text);

    QStringList lines = QString(output).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).split(u'\n');
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    const qsizetype cut = std::max<qsizetype>(0, lines.size() - aiRunShownLines);
    lines.resize(lines.size() - cut);

    QString block =
        QStringLiteral("\r\x1b[2K\x1b[1;35m◆ AI 실행\x1b[0m \x1b[1m") + command + QStringLiteral("\x1b[0m\r\n");
    for (const QString &line : lines)
        block += QStringLiteral("\x1b[2m│\x1b[0m ") + line + QStringLiteral("\r\n");
    if (cut > 0)
        block += QStringLiteral("\x1b[2m│ … ") + QString::number(cut) + QStringLiteral("줄 더\x1b[0m\r\n");
    block += QStringLiteral("\x1b[2m└ 종료 코드 ")
                            + (exitCode ? QString::number(*exitCode) : QStringLiteral("모름"))
                                   + QStringLiteral("\x1b[0m\r\n");
    block += prompt.leftJustified(column, u' ') + u'\r';
    if (column > 0)
        block += QStringLiteral("\x1b[") + QString::number(column) + u'C';

    t.write(block);
    if (outputTap)
        outputTap(block.toUtf8());
}

void TerminalSession::clearKeepingPrompt()
{
    feed(true);
    if (m_terminal->isAltScreen())
        return;
    m_controller->clearSelection();
    std::vector<quint64> ids;
    for (const TerminalHighlight &highlight : m_controller->highlights())
        ids.push_back(highlight.id);
    if (!ids.empty())
        m_controller->removeHighlights(ids);
    m_terminal->clearKeepingCursorLine();
}

QString TerminalSession::screenText() const
{
    return vt::screenText(*m_terminal, m_terminal->rows());
}

void TerminalSession::endRecord()
{
    if (m_recordEnded)
        return;
    m_recordEnded = true;
    if (onRecordEnd)
        onRecordEnd();
}

void TerminalSession::notify()
{
    if (!m_disposed)
        Q_EMIT changed();
}

void TerminalSession::emitChanges()
{
    if (!m_disposed)
        Q_EMIT changes();
}

void TerminalSession::activity()
{
    if (onActivity)
        onActivity();
}

} // namespace vt
