/*
 * Finds the terminal sessions an agent may use, works out the state to report for them and holds a
 * call back until a session can take input. Lookups filter the bridge's list by who opened a
 * session and who may see it. A closed session whose port request is pending is reported as
 * waiting for the person, and both the state and its reason rest on the same test so that they
 * agree. The input gate first waits out a connecting session, then asks the permission rules, then
 * looks at the state. Handles are shared pointers, so a session object outlives any suspension
 * here.
 */
#include "app/mcp/session_steps.h"

#include "app/agents/work_board.h"
#include "app/cloud/port_request_board.h"
#include "app/mcp/mcp_protocol.h"
#include "domain/ports/clock.h"

#include <QTimer>
#include <qcoro/qcorosignal.h>
#include <qcoro/qcorotimer.h>

#include <algorithm>

namespace vt::mcp {

namespace {

const QString kLocalHost = QStringLiteral("local");

} // namespace

std::vector<SessionHandle> mine(const McpTools &tools, const QString &aiId)
{
    std::vector<SessionHandle> out;
    if (!tools.sessions)
        return out;
    // Handles are moved out of the list, which requires all() to return a list of its own and not
    // a reference to the one the bridge keeps.
    for (SessionHandle &handle : tools.sessions->all()) {
        if (handle->openedBy() == aiId || handle->visibleTo(aiId))
            out.push_back(std::move(handle));
    }
    return out;
}

// An unknown id and a session the agent may not see both give null, so callers answer them alike.
// Sessions that are only visible are found too; a caller that needs ownership has to test openedBy
// itself.
SessionHandle findSession(const McpTools &tools, const QString &aiId, const Json &arguments)
{
    const QString id = reqStr(arguments, "session_id");
    for (SessionHandle &handle : mine(tools, aiId)) {
        if (handle->sessionId() == id)
            return std::move(handle);
    }
    return nullptr;
}

// Stricter than mine: sessions that are merely visible, sit on another host or are closed never
// become candidates.
SessionHandle sessionOn(const McpTools &tools, const QString &aiId, const QString &hostId, const Json &arguments)
{
    if (!tools.sessions)
        return nullptr;
    std::vector<SessionHandle> candidates;
    for (SessionHandle &handle : tools.sessions->all()) {
        if (handle->openedBy() == aiId && handle->hostId() == hostId && handle->state() != AiSessionState::closed)
            candidates.push_back(std::move(handle));
    }
    // A named session that is not a candidate gives null and does not fall back to another one, so
    // work cannot land in a session the agent did not name.
    if (const std::optional<QString> id = optStr(arguments, "session_id")) {
        const auto it = std::find_if(candidates.begin(), candidates.end(),
                                     [&](const SessionHandle &h) { return h->sessionId() == *id; });
        return it == candidates.end() ? nullptr : *it;
    }
    // If the person holds input in the first candidate and the agent in the second, the second is
    // taken. If the agent holds neither, the first is.
    const auto holding = std::find_if(candidates.begin(), candidates.end(), [&](const SessionHandle &h) {
        return h->inputOwnerFor(aiId) == InputOwner::thisAi;
    });
    if (holding != candidates.end())
        return *holding;
    return candidates.empty() ? nullptr : candidates.front();
}

QString hostKeyOf(const AiSessionHandle &handle)
{
    return handle.hostId().value_or(kLocalHost);
}

// A session without a host id never counts as using the AI account, whatever the handle says.
Target targetOf(const AiSessionHandle &handle)
{
    return Target{handle.grade(), handle.hostId() ? handle.viaAiAccount() : false};
}

std::optional<WorkMode> modeOf(const McpTools &tools, const QString &aiId, const AiSessionHandle &handle)
{
    return tools.work ? tools.work->workModeFor(aiId, hostKeyOf(handle)) : std::nullopt;
}

// The state is tested first, so a session that is open again no longer counts as waiting even if
// its request is still on the board.
bool portWaiting(const McpTools &tools, const AiSessionHandle &handle)
{
    if (handle.state() != AiSessionState::closed || !tools.parts.ports)
        return false;
    return tools.parts.ports->isWaiting(handle.sessionId());
}

AiSessionState stateOf(const McpTools &tools, const AiSessionHandle &handle)
{
    return portWaiting(tools, handle) ? AiSessionState::waitingForPerson : handle.state();
}

std::optional<QString> waitingForOf(const McpTools &tools, const AiSessionHandle &handle)
{
    return portWaiting(tools, handle) ? std::optional<QString>(QStringLiteral("port_closed")) : handle.waitingFor();
}

// Returns nothing about why it ended, so callers read the session's state again afterwards. The
// handle is held by value and keeps the session alive while this frame is suspended.
QCoro::Task<> until(SessionHandle handle, std::function<bool()> condition, std::chrono::milliseconds limit)
{
    if (condition())
        co_return;
    // `finish` fires once, from the event loop, when the condition holds or the limit passes; the
    // connections end with this frame.
    QTimer finish;
    finish.setSingleShot(true);
    QTimer tick;
    tick.setInterval(std::chrono::milliseconds(200));
    QTimer deadline;
    deadline.setSingleShot(true);
    // The isActive test keeps further changes from restarting a finish that is already due.
    const auto check = [&] {
        if (!finish.isActive() && condition())
            finish.start(0);
    };
    // Declared after the timers and so destroyed before them, which cuts the connections while
    // everything their lambdas refer to still exists.
    QObject context;
    QMetaObject::Connection changes = handle->watchChanges(&context, check);
    QObject::connect(&tick, &QTimer::timeout, &context, check);
    QObject::connect(&deadline, &QTimer::timeout, &context, [&] { finish.start(0); });
    tick.start();
    deadline.start(limit);
    // A timer fires only from the event loop, so finish cannot go off unnoticed between this line
    // and the co_await.
    auto finished = qCoro(&finish, &QTimer::timeout);
    co_await finished;
    QObject::disconnect(changes);
}

QCoro::Task<std::optional<Json>> inputGate(const McpTools &tools, QString aiId, SessionHandle handle, AiState state)
{
    if (!handle)
        co_return err(QStringLiteral("SESSION_NOT_FOUND"));
    if (handle->state() == AiSessionState::connecting) {
        // Gives a session that is still connecting up to ten seconds. If it has not settled by
        // then, it ends in the SESSION_CLOSED answer of the switch below.
        auto waiting = until(handle, [h = handle] { return h->state() != AiSessionState::connecting; },
                             std::chrono::seconds(10));
        co_await waiting;
    }
    DecideOptions options;
    options.target = targetOf(*handle);
    options.workMode = modeOf(tools, aiId, *handle);
    options.inputOwner = handle->inputOwnerFor(aiId);
    // Decided after the wait, so the time, the work mode and the input owner are those of the
    // moment of typing.
    const Verdict verdict = decide(AiAction::input, state, tools.clock().now(), options);
    if (!verdict.allowed())
        co_return tools.denied(*verdict.denial(), aiId, hostKeyOf(*handle));
    // Must come before the switch: the handle's own state is closed here, and the switch would
    // answer SESSION_CLOSED although the session can still come back.
    if (portWaiting(tools, *handle)) {
        co_return toolError(
            QStringLiteral("WAITING_FOR_PERSON"),
            QStringLiteral("SSH 포트가 닫혀 있어 사람이 「내 IP 로 열기」를 누르기를 기다려요."),
            QStringLiteral("사용자에게 velmar-term 의 카드를 봐 달라고 하고, list_sessions {session_id, wait_seconds: 50} 으로 "
                           "connected 까지 기다리세요."));
    }
    switch (handle->state()) {
    case AiSessionState::waitingForPerson:
        co_return err(QStringLiteral("WAITING_FOR_PERSON"));
    case AiSessionState::closed:
    case AiSessionState::connecting:
        co_return err(QStringLiteral("SESSION_CLOSED"));
    case AiSessionState::connected:
        break;
    }
    co_return std::nullopt;
}

} // namespace vt::mcp
