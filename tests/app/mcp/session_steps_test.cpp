// The shared session steps over hand-made sessions: which sessions an agent names, the one a file
// or command tool works in, the count, and the input gate's answers for settled states.
#include "app/mcp/session_steps.h"

#include "app/mcp/mcp_protocol.h"
#include "domain/terminal/output_log.h"
#include "support/async.h"

#include <gtest/gtest.h>

namespace vt::session_steps_test {
namespace {

const QString kAi = QStringLiteral("ai-1");

// An in-memory session whose answers come from public fields, so a test moves it to another
// settled state by assigning to a field between two calls. Nothing runs behind it: there is no
// command or file channel, and `watchChanges` hands back an empty connection, so a step that
// waited here for a change would not be woken.
class Handle final : public AiSessionHandle
{
public:
    Handle(QString id, std::optional<QString> host, std::optional<QString> opener, AiSessionState state)
        : id(std::move(id))
        , host(std::move(host))
        , opener(std::move(opener))
        , current(state)
    {
    }
    QString sessionId() const override { return id; }
    std::optional<QString> hostId() const override { return host; }
    std::optional<QString> openedBy() const override { return opener; }
    bool viaAiAccount() const override { return false; }
    AiSessionState state() const override { return current; }
    InputOwner inputOwnerFor(const QString &ai) const override
    {
        // Reads as a chain of three cases: no holder gives `person`, a holder equal to `ai` gives
        // `thisAi`, and another holder gives `otherAi`. With `holder` set to "ai-2", asking for
        // "ai-1" gives `otherAi`.
        return !holder ? InputOwner::person : *holder == ai ? InputOwner::thisAi : InputOwner::otherAi;
    }
    bool visibleTo(const QString &ai) const override { return shownTo.contains(ai); }
    ServerGrade grade() const override { return ServerGrade::development; }
    QString name() const override { return id; }
    QString recordId() const override { return id; }
    const OutputLog &log() const override { return output; }
    QString screenText() const override { return {}; }
    QMetaObject::Connection watchChanges(QObject *, std::function<void()>) const override { return {}; }
    // The text is dropped. The result just says whether the session is connected.
    bool write(const QString &) override { return current == AiSessionState::connected; }
    CommandChannel *commands() const override { return nullptr; }
    FileChannel *files() const override { return nullptr; }
    void showAiRun(const QString &, const QString &, std::optional<int>) override {}
    std::optional<QString> waitingFor() const override { return waiting; }
    std::optional<QString> failureCode() const override { return std::nullopt; }
    std::optional<QString> failureDetail() const override { return std::nullopt; }
    bool unreachable() const override { return false; }
    QCoro::Task<> close() override { co_return; }

    QString id;
    std::optional<QString> host;
    std::optional<QString> opener;
    AiSessionState current;
    std::optional<QString> holder;
    QStringList shownTo;
    std::optional<QString> waiting;
    OutputLog output;
};

class Sessions final : public AiSessions
{
public:
    // The range constructor turns each `Handle` pointer into a base pointer. The result shares
    // ownership with `list` and keeps the order of the `add` calls.
    std::vector<std::shared_ptr<AiSessionHandle>> all() override { return {list.begin(), list.end()}; }
    std::shared_ptr<AiSessionHandle> open(const QString &, bool, const std::optional<QString> &, bool) override
    {
        return nullptr;
    }
    void grantInput(const QString &, const QStringList &) override {}
    // Hands back the concrete type, still shared with `list`, so a test can set `holder`,
    // `shownTo` or `current` after the session is already listed.
    std::shared_ptr<Handle> add(const QString &id, std::optional<QString> host, std::optional<QString> opener,
                                AiSessionState state = AiSessionState::connected)
    {
        list.push_back(std::make_shared<Handle>(id, std::move(host), std::move(opener), state));
        return list.back();
    }
    std::vector<std::shared_ptr<Handle>> list;
};

QString idOf(const mcp::SessionHandle &handle)
{
    // A null handle becomes the text "none", so a lookup that finds nothing is compared like an id
    // and not dereferenced.
    return handle ? handle->sessionId() : QStringLiteral("none");
}

TEST(SessionSteps, MineFindSessionOnAndCount)
{
    // Tools built without a sessions object answer with an empty list and a count of zero.
    EXPECT_TRUE(mcp::mine(McpTools(), kAi).empty());
    EXPECT_EQ(McpTools().mySessionCount(kAi), 0);

    Sessions sessions;
    McpTools tools(nullptr, &sessions);
    const QString h1 = QStringLiteral("h1");
    sessions.add(QStringLiteral("pane-1"), h1, QStringLiteral("ai-2"));       // another agent's
    sessions.add(QStringLiteral("pane-2"), h1, std::nullopt)->shownTo << kAi; // shown by a person
    sessions.add(QStringLiteral("pane-3"), h1, kAi, AiSessionState::closed);  // ended, pane open
    sessions.add(QStringLiteral("pane-4"), h1, kAi);
    sessions.add(QStringLiteral("pane-5"), h1, kAi)->holder = kAi;
    sessions.add(QStringLiteral("pane-6"), std::nullopt, kAi, AiSessionState::connecting); // this machine

    QStringList mine;
    for (const mcp::SessionHandle &handle : mcp::mine(tools, kAi))
        mine << handle->sessionId();
    // pane-1 is missing because "ai-2" opened it and it is not shown to this agent. Being closed
    // or still connecting does not take a session off this list.
    EXPECT_EQ(mine, (QStringList{"pane-2", "pane-3", "pane-4", "pane-5", "pane-6"}));
    EXPECT_EQ(idOf(mcp::findSession(tools, kAi, Json{{"session_id", "pane-2"}})), "pane-2");
    EXPECT_EQ(idOf(mcp::findSession(tools, kAi, Json{{"session_id", "pane-1"}})), "none");
    // A missing `session_id` is bad input and throws, while an id the agent may not see gives a
    // null handle.
    EXPECT_THROW(mcp::findSession(tools, kAi, Json::object()), BadToolInput);

    // The one it holds input in, a named one among its open ones, or none.
    EXPECT_EQ(idOf(mcp::sessionOn(tools, kAi, h1, Json::object())), "pane-5");
    EXPECT_EQ(idOf(mcp::sessionOn(tools, kAi, h1, Json{{"session_id", "pane-4"}})), "pane-4");
    // All three are in the agent's list above, yet none will do for work on h1: no agent opened
    // pane-2, pane-3 has ended, and pane-6 has no host id.
    for (const char *other : {"pane-2", "pane-3", "pane-6"})
        EXPECT_EQ(idOf(mcp::sessionOn(tools, kAi, h1, Json{{"session_id", other}})), "none") << other;
    // Index 4 is pane-5, the fifth one added. With its input released the agent holds none, and
    // pane-4, the earlier of its two connected sessions on h1, is picked.
    sessions.list[4]->holder.reset();
    EXPECT_EQ(idOf(mcp::sessionOn(tools, kAi, h1, Json::object())), "pane-4");
    EXPECT_EQ(idOf(mcp::sessionOn(tools, kAi, QStringLiteral("h2"), Json::object())), "none");

    // Counted are pane-4, pane-5 and pane-6: opened by this agent and not closed, with connecting
    // included. pane-2 is merely shown to it and pane-3 has ended.
    EXPECT_EQ(tools.mySessionCount(kAi), 3);
    EXPECT_EQ(tools.mySessionCount(QStringLiteral("ai-2")), 1);
    EXPECT_EQ(tools.mySessionCount(QString()), 0);
    EXPECT_EQ(mcp::hostKeyOf(*sessions.list[5]), "local");
}

TEST(SessionSteps, InputGateAnswersBySettledState)
{
    Sessions sessions;
    McpTools tools(nullptr, &sessions);
    const AiState paired{true, false, true};
    const auto gate = [&](mcp::SessionHandle handle) -> Json {
        // An empty answer from the gate means the call may go on, and the lambda turns it into a
        // null Json. A refusal is cut down to its `structuredContent`, the part that carries the
        // code.
        const std::optional<Json> answer = test::await(mcp::inputGate(tools, kAi, std::move(handle), paired));
        return answer ? (*answer)["structuredContent"] : Json();
    };
    EXPECT_EQ(gate(nullptr)["code"], "SESSION_NOT_FOUND");

    std::shared_ptr<Handle> open = sessions.add(QStringLiteral("pane-1"), std::nullopt, kAi);
    open->holder = kAi;
    EXPECT_TRUE(gate(open).is_null());
    open->current = AiSessionState::waitingForPerson;
    open->waiting = QStringLiteral("password");
    EXPECT_EQ(gate(open), mcp::err(QStringLiteral("WAITING_FOR_PERSON"))["structuredContent"]);
    EXPECT_EQ(mcp::stateOf(tools, *open), AiSessionState::waitingForPerson);
    EXPECT_EQ(mcp::waitingForOf(tools, *open), QStringLiteral("password"));
    // `waiting` still holds "password" here, so this also checks that a closed state wins over a
    // leftover waiting reason.
    open->current = AiSessionState::closed;
    EXPECT_EQ(gate(open)["code"], "SESSION_CLOSED");
    // No port board: a closed session is just closed.
    EXPECT_FALSE(mcp::portWaiting(tools, *open));

    // Another agent holds the keyboard: refused by the permission rules before the state counts.
    open->current = AiSessionState::connected;
    open->holder = QStringLiteral("ai-2");
    EXPECT_EQ(gate(open)["code"], toolDenied(Denial::inputHeld)["structuredContent"]["code"]);
}

} // namespace
} // namespace vt::session_steps_test
