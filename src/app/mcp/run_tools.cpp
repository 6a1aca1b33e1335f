// run_command: one command beside a pane's shell with exact streams and exit code, the table of
// runs that outlasted their call, and the emergency stop's kill of every unfinished run.
#include "app/mcp/mcp_protocol.h"
#include "app/mcp/mcp_tools.h"
#include "app/mcp/session_steps.h"
#include "domain/async/detached.h"
#include "domain/ports/clock.h"
#include "domain/ports/command_channel.h"

#include <QLoggingCategory>
#include <QStringDecoder>
#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>
#include <list>

namespace vt {

namespace {

Q_LOGGING_CATEGORY(lcRunTools, "vt.app.mcp.runs")

constexpr qsizetype kOutputCap = 40000;

// A stream's decoder that can tell whether it holds the start of a character at the end.
class Utf8Stream : public QStringDecoder
{
public:
    Utf8Stream()
        : QStringDecoder(QStringConverter::Utf8)
    {
    }
    // The start of a character cut off by the stream's end reads as one replacement character.
    QString finish() const { return state.remainingChars > 0 ? QString(QChar::ReplacementCharacter) : QString(); }
};

// One command run of an agent; lives while its watcher runs and while the table holds it.
struct Run {
    mcp::SessionHandle handle;
    QString command;
    std::shared_ptr<CommandRun> run;
    Instant start;
    QString out;
    QString err;
    bool truncated = false;
    bool finished = false;
    std::optional<int> exitCode;
    qint64 durationMs = 0;
    // Stateful, so a character split across chunks comes out whole.
    Utf8Stream outDecoder;
    Utf8Stream errDecoder;
    // Called once when the watcher has completed.
    std::list<std::function<void()>> onDone;

    void add(QString &buffer, const QString &piece)
    {
        const qsizetype room = kOutputCap - out.size() - err.size();
        if (piece.isEmpty())
            return;
        if (room <= 0) {
            truncated = true;
        } else if (piece.size() > room) {
            truncated = true;
            // Never leave half a surrogate pair at the cut.
            qsizetype keep = room;
            if (piece.at(keep - 1).isHighSurrogate())
                --keep;
            buffer += piece.left(keep);
        } else {
            buffer += piece;
        }
    }

    Json result() const
    {
        Json out_ = Json::object();
        out_["exit_code"] = exitCode ? Json(*exitCode) : Json(nullptr);
        out_["stdout"] = toJson(out);
        out_["stderr"] = toJson(err);
        out_["truncated"] = truncated;
        out_["duration_ms"] = durationMs;
        return out_;
    }
};

using RunPtr = std::shared_ptr<Run>;

Json runningAnswer(const QString &runId)
{
    Json answer = Json::object();
    answer["running"] = true;
    answer["run_id"] = toJson(runId);
    return toolOk(answer);
}

// Waits until the run's watcher completed or `limit` passed on `clock`.
QCoro::Task<> waitDone(RunPtr run, Clock &clock, std::chrono::milliseconds limit)
{
    if (run->finished)
        co_return;
    // `finish` fires once from the event loop, on the run's end or at the limit.
    QTimer finish;
    finish.setSingleShot(true);
    const auto fire = [&finish] {
        if (!finish.isActive())
            finish.start(0);
    };
    const auto waiter = run->onDone.insert(run->onDone.end(), fire);
    std::unique_ptr<ClockTimer> deadline = clock.schedule(limit, fire);
    auto finished = qCoro(&finish, &QTimer::timeout);
    co_await finished;
    run->onDone.erase(waiter);
}

} // namespace

struct McpTools::Runs {
    // Runs that outlasted their call, until fetched finished.
    std::map<QString, RunPtr> table;
    // Runs whose watcher has not completed.
    std::vector<RunPtr> live;
    int counter = 1;

    void drop(const RunPtr &run) { live.erase(std::remove(live.begin(), live.end(), run), live.end()); }

    // Decodes and caps both streams, then on the end shows the run in its pane, logs it and
    // wakes the waiters. `tools` outlives the runs it holds; `self` tells whether it still does.
    static QCoro::Task<> watch(RunPtr run, std::weak_ptr<Runs> self, McpTools *tools, WorkLogActor actor, QString aiId)
    {
        CommandRun *source = run->run.get();
        Run *raw = run.get();
        QObject::connect(source, &CommandRun::standardOutput, source,
                         [raw](const QByteArray &chunk) { raw->add(raw->out, raw->outDecoder.decode(chunk)); });
        QObject::connect(source, &CommandRun::standardError, source,
                         [raw](const QByteArray &chunk) { raw->add(raw->err, raw->errDecoder.decode(chunk)); });
        // The port completes this once the command and both of its streams have ended.
        QCoro::Task<std::optional<int>> ending = source->exitCode();
        run->exitCode = co_await ending;
        raw->add(raw->out, raw->outDecoder.finish());
        raw->add(raw->err, raw->errDecoder.finish());
        const auto still = self.lock();
        if (!still)
            co_return;
        run->durationMs = (tools->clock().now() - run->start).count() / 1000;
        run->finished = true;
        run->handle->showAiRun(run->command, run->out + run->err, run->exitCode);
        still->drop(run);
        tools->logSession(WorkLogType::aiRun, actor,
                          LoggedSession{run->handle->hostId(), run->handle->name(), run->handle->recordId()}, aiId,
                          run->command, run->exitCode ? std::optional<qint64>(*run->exitCode) : std::nullopt);
        const std::list<std::function<void()>> waiters = run->onDone;
        for (const std::function<void()> &wake : waiters)
            wake();
    }

    static QCoro::Task<Json> runCommand(McpTools *tools, Json arguments, QString aiId, AiState state,
                                        WorkLogActor actor)
    {
        mcp::SessionHandle handle = mcp::findSession(*tools, aiId, arguments);
        QCoro::Task<std::optional<Json>> gating = mcp::inputGate(*tools, aiId, handle, state);
        const std::optional<Json> refused = co_await gating;
        if (refused) {
            Json answer = *refused;
            co_return answer;
        }
        const QString command = mcp::reqStr(arguments, "command");
        CommandChannel *channel = handle->commands();
        if (!channel)
            co_return mcp::err(QStringLiteral("SESSION_CLOSED"));
        const std::chrono::milliseconds limit = mcp::timeLimit(arguments);
        Clock &clock = tools->clock();

        auto run = std::make_shared<Run>();
        run->handle = handle;
        run->command = command;
        run->start = clock.now();
        run->run = channel->run(command);
        Runs &runs = tools->runs();
        runs.live.push_back(run);
        detach(watch(run, tools->m_runs, tools, std::move(actor), aiId), lcRunTools());

        QCoro::Task<> waiting = waitDone(run, clock, limit);
        co_await waiting;
        if (run->finished)
            co_return toolOk(run->result());
        const QString runId = QStringLiteral("run-") + QString::number(runs.counter++);
        runs.table[runId] = run;
        co_return runningAnswer(runId);
    }

    // A plain wait_output for runs only, for builds without the session tools' own handler.
    static QCoro::Task<Json> waitOutput(McpTools *tools, Json arguments, QString aiId, AiState state)
    {
        mcp::SessionHandle handle = mcp::findSession(*tools, aiId, arguments);
        if (!handle)
            co_return mcp::err(QStringLiteral("SESSION_NOT_FOUND"));
        DecideOptions options;
        options.target = mcp::targetOf(*handle);
        options.workMode = mcp::modeOf(*tools, aiId, *handle);
        options.visibleToAi = handle->visibleTo(aiId);
        const Verdict verdict = decide(AiAction::readOutput, state, tools->clock().now(), options);
        if (!verdict.allowed())
            co_return tools->denied(*verdict.denial(), aiId, mcp::hostKeyOf(*handle));
        const std::chrono::milliseconds limit = mcp::timeLimit(arguments);
        const std::optional<QString> runId = mcp::optStr(arguments, "run_id");
        if (!runId)
            co_return mcp::invalid(QStringLiteral("run_id"));
        QCoro::Task<Json> waiting = tools->waitRun(handle, *runId, limit);
        Json answer = co_await waiting;
        co_return answer;
    }
};

McpTools::Runs &McpTools::runs()
{
    if (!m_runs)
        m_runs = std::make_shared<Runs>();
    return *m_runs;
}

void McpTools::addRunTools()
{
    handlers[QStringLiteral("run_command")] = [this](const Json &arguments, const QString &aiId, const AiState &state,
                                                     const WorkLogActor &actor, const QString &) {
        return Runs::runCommand(this, arguments, aiId, state, actor);
    };
    // The session tools register the full wait_output over this one; it calls `waitRun`.
    handlers.try_emplace(QStringLiteral("wait_output"), [this](const Json &arguments, const QString &aiId, const AiState &state, const WorkLogActor &,
                               const QString &) { return Runs::waitOutput(this, arguments, aiId, state); });
}

QCoro::Task<Json> McpTools::waitRun(std::shared_ptr<AiSessionHandle> session, QString runId,
                                    std::chrono::milliseconds limit)
{
    Runs &table = runs();
    const auto it = table.table.find(runId);
    if (it == table.table.end() || !session || it->second->handle->sessionId() != session->sessionId())
        co_return mcp::invalid(QStringLiteral("run_id ") + runId);
    RunPtr run = it->second;
    Clock &clock = this->clock();
    QCoro::Task<> waiting = waitDone(run, clock, limit);
    co_await waiting;
    if (!run->finished)
        co_return runningAnswer(runId);
    // Another call may have fetched it meanwhile; the first to see it finished takes it.
    if (table.table.erase(runId) == 0)
        co_return mcp::invalid(QStringLiteral("run_id ") + runId);
    co_return toolOk(run->result());
}

void McpTools::killRunning()
{
    ++m_kills;
    // Ending runs remove themselves from the live set.
    const std::vector<RunPtr> live = runs().live;
    for (const RunPtr &run : live)
        run->run->kill();
}

} // namespace vt
