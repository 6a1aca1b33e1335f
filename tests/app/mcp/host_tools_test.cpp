// The host tools over a signed-in app's real host book and work log, a scripted session list, and
// the git host-key board under the fake clock.

#include "app/hosts/host_book.h"
#include "app/logs/work_log_book.h"
#include "app/mcp/mcp_protocol.h"
#include "app/mcp/mcp_tools.h"
#include "app/terminal/host_key_board.h"
#include "domain/ports/ai_sessions.h"
#include "domain/terminal/output_log.h"
#include "support/app_instance.h"
#include "support/async.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace vt::host_tools_test {
namespace {

// Decodes as UTF-8 because the tests hold Korean text and the "›" separator of group paths, which
// Latin-1 decoding would garble.
QString s(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// A pane as the session list shows it: only who opened it, its host and its state matter here.
class ScriptedSession final : public AiSessionHandle
{
public:
    // The id also serves as name and record id, so a test gives just the four values that decide
    // how a pane appears in a host's in_use_by list.
    ScriptedSession(QString id, std::optional<QString> host, std::optional<QString> opener, AiSessionState state)
        : m_id(std::move(id))
        , m_host(std::move(host))
        , m_opener(std::move(opener))
        , m_state(state)
    {
    }
    QString sessionId() const override { return m_id; }
    std::optional<QString> hostId() const override { return m_host; }
    std::optional<QString> openedBy() const override { return m_opener; }
    bool viaAiAccount() const override { return false; }
    AiSessionState state() const override { return m_state; }
    InputOwner inputOwnerFor(const QString &) const override { return InputOwner::person; }
    bool visibleTo(const QString &) const override { return true; }
    ServerGrade grade() const override { return ServerGrade::development; }
    QString name() const override { return m_id; }
    QString recordId() const override { return m_id; }
    // Hands out a reference, so the session has to own an OutputLog even though nothing is written
    // to it here.
    const OutputLog &log() const override { return m_log; }
    QString screenText() const override { return {}; }
    QMetaObject::Connection watchChanges(QObject *, std::function<void()>) const override { return {}; }
    bool write(const QString &) override { return false; }
    CommandChannel *commands() const override { return nullptr; }
    FileChannel *files() const override { return nullptr; }
    void showAiRun(const QString &, const QString &, std::optional<int>) override {}
    std::optional<QString> waitingFor() const override { return std::nullopt; }
    std::optional<QString> failureCode() const override { return std::nullopt; }
    std::optional<QString> failureDetail() const override { return std::nullopt; }
    bool unreachable() const override { return false; }
    QCoro::Task<> close() override { co_return; }

private:
    QString m_id;
    std::optional<QString> m_host;
    std::optional<QString> m_opener;
    AiSessionState m_state;
    OutputLog m_log;
};

// The session list the tools read. Tests replace `panes` between calls, and `all()` hands out a
// copy of the vector, so the next call sees the new set.
class ScriptedSessions final : public AiSessions
{
public:
    std::vector<std::shared_ptr<AiSessionHandle>> all() override { return panes; }
    std::shared_ptr<AiSessionHandle> open(const QString &, bool, const std::optional<QString> &, bool) override
    {
        return nullptr;
    }
    void grantInput(const QString &, const QStringList &) override {}

    std::vector<std::shared_ptr<AiSessionHandle>> panes;
};

// Returns a reference into its argument. When the argument is a temporary, the reference dies at
// the end of that statement, so callers that keep a payload copy it into a Json first.
const Json &payloadOf(const Json &result)
{
    return result["structuredContent"];
}

class HostTools : public ::testing::Test
{
protected:
    // The order matters: the service must be up before the app signs in, and the app must exist
    // before McpTools borrows raw pointers to its host book and work log. A failed start returns
    // from here, and gtest then skips the test body.
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        app = std::make_unique<test::AppInstance>(service, browser, clock);
        app->startWithNewVault();
        tools = std::make_unique<McpTools>(app->hosts.get(), &sessions);
        tools->parts.logs = app->logs.get();
        tools->parts.hostKeys = &hostKeys;
        tools->parts.clock = &clock;
        mcp::addHostCloudTools(*tools);
    }
    // The tools go first because they hold raw pointers into the app. The app goes next, while the
    // service, browser and clock it was built with still exist.
    void TearDown() override
    {
        tools.reset();
        app.reset();
    }

    // Runs a tool to its end and returns the whole result. The default caller is "ai-1", which is
    // why panes opened by "ai-1" count as the caller's own in the get_host test.
    Json call(const char *tool, Json arguments, const char *aiId = "ai-1")
    {
        return test::await(tools->call(s(aiId), QString::fromLatin1(tool), std::move(arguments),
                                       AiState{true, false, true}, s("Claude")));
    }
    // Waits until the book has saved the host, so the next call can rely on it. The port is left
    // at its default, and the grade is production unless given. The returned copy can be changed
    // and saved again under the same id, as the AI account test does.
    Host saveHost(const char *id, const char *name, const char *address, QStringList tags = {},
                  std::optional<QString> group = std::nullopt, ServerGrade grade = ServerGrade::production)
    {
        Host host;
        host.id = s(id);
        host.name = s(name);
        host.address = s(address);
        host.username = s("deploy");
        host.tags = std::move(tags);
        host.groupId = std::move(group);
        host.grade = grade;
        test::await(app->hosts->saveHost(host));
        return host;
    }
    // Syncs the log before reading, then drops other event types so that unrelated entries can't
    // upset the counts. Erasing keeps the order, so the result stays newest first. It looks at no
    // more than the 100 events it asks for.
    std::vector<WorkLogEvent> logged(WorkLogType type)
    {
        test::await(app->logs->syncNow());
        std::vector<WorkLogEvent> out = test::await(app->logs->events(100)).events;
        std::erase_if(out, [type](const WorkLogEvent &e) { return e.type != type; });
        return out;
    }

    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    std::unique_ptr<test::AppInstance> app;
    ScriptedSessions sessions;
    HostKeyBoard hostKeys;
    std::unique_ptr<McpTools> tools;
};

// Keeps the order of the answer, so comparing against a list checks the sorting as well as the
// selection.
QStringList idsOf(const Json &hosts)
{
    QStringList ids;
    for (const Json &row : hosts)
        ids << toQString(row["host_id"].get<std::string>());
    return ids;
}

// "api" sits below "web", while "webapp" is a separate top-level group whose name merely starts
// with "web". A group filter that compared prefixes would wrongly let charlie in.
TEST_F(HostTools, ListHostsFiltersByGradeGroupTagsAndWords)
{
    test::await(app->hosts->saveGroup(HostGroup{s("g-web"), s("web"), std::nullopt, 0}));
    test::await(app->hosts->saveGroup(HostGroup{s("g-api"), s("api"), s("g-web"), 0}));
    test::await(app->hosts->saveGroup(HostGroup{s("g-webapp"), s("webapp"), std::nullopt, 1}));
    saveHost("h-a", "alpha", "10.0.0.1", {s("db")}, s("g-web"), ServerGrade::staging);
    saveHost("h-b", "bravo", "seoul-1.example.com", {s("db")}, s("g-api"));
    saveHost("h-c", "charlie", "seoul-2.example.com", {s("web")}, s("g-webapp"), ServerGrade::development);
    saveHost("h-d", "delta", "10.0.0.4");

    // A grade that isn't a wire name gives an empty list, not an unfiltered one. Bravo and delta
    // match "prod" through the default of saveHost. Filters combine: alpha and bravo both carry
    // the tag "db", but only bravo's address contains "seoul".
    const struct {
        const char *label;
        Json arguments;
        QStringList ids;
    } cases[] = {
        {"everything, by name", Json::object(), {"h-a", "h-b", "h-c", "h-d"}},
        {"grade spelled out keeps nothing", {{"grade", "production"}}, {}},
        {"grade by its wire name", {{"grade", "prod"}}, {"h-b", "h-d"}},
        {"a group and the groups below it", {{"group", "web"}}, {"h-a", "h-b"}},
        {"a group path", {{"group", "web › api"}}, {"h-b"}},
        {"tags and words together", {{"tags", {"db"}}, {"query", "seoul"}}, {"h-b"}},
        {"a word in the group path", {{"query", "webapp"}}, {"h-c"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        const Json result = call("list_hosts", c.arguments);
        EXPECT_EQ(idsOf(payloadOf(result)["hosts"]), c.ids);
    }

    const Json row = payloadOf(call("list_hosts", {{"group", "web › api"}}))["hosts"][0];
    // The keys are compared as an ordered list, so a field that is added, lost or moved in the
    // answer fails here.
    const QStringList keys{"host_id", "name", "group",          "tags", "grade",
                           "address", "port", "has_ai_account", "memo", "kestrow"};
    QStringList got;
    for (auto it = row.begin(); it != row.end(); ++it)
        got << toQString(it.key());
    EXPECT_EQ(got, keys);
    EXPECT_EQ(row["group"], "web › api");
    EXPECT_EQ(row["grade"], "prod");
    EXPECT_EQ(row["port"], 22);
    // An unlinked host still carries the key, with null as its value. The key list above proves
    // that it is present.
    EXPECT_EQ(row["kestrow"], nullptr);
}

// A book of thousands answers with its first hundred, the count and how to narrow them; a
// narrowed search answers whole, as a small book always does.
TEST_F(HostTools, ABigBookAnswersWithTheFirstHundredAndTheCount)
{
    // Four-digit padding makes the names sort in number order and keeps the searches below exact.
    // The last host, i = 149, is web-0149 at 10.1.0.150. The temporary strings live until saveHost
    // returns, and it has made its own copies by then.
    for (int i = 0; i < 150; ++i)
        saveHost(QStringLiteral("h-%1").arg(i, 4, 10, QLatin1Char('0')).toStdString().c_str(),
                 QStringLiteral("web-%1").arg(i, 4, 10, QLatin1Char('0')).toStdString().c_str(),
                 QStringLiteral("10.1.%1.%2").arg(i / 200).arg(i % 200 + 1).toStdString().c_str());
    const Json all = payloadOf(call("list_hosts", Json::object()));
    EXPECT_EQ(all["hosts"].size(), 100u);
    EXPECT_EQ(all["total"], 150);
    EXPECT_TRUE(toQString(all["more"].get<std::string>()).startsWith(s("150개 중 100개만")));

    // "web-01" matches web-0100 to web-0149, which is 50 hosts. That is under the limit of 100, so
    // neither the total nor the advice on narrowing appears.
    const Json some = payloadOf(call("list_hosts", {{"query", "web-01"}}));
    EXPECT_EQ(some["hosts"].size(), 50u);
    EXPECT_FALSE(some.contains("total") || some.contains("more")) << some.dump();
    const Json one = payloadOf(call("list_hosts", {{"query", "web-0149"}}));
    ASSERT_EQ(one["hosts"].size(), 1u);
    EXPECT_EQ(one["hosts"][0]["host_id"], "h-0149");
}

TEST_F(HostTools, GetHostNamesTheAiAccountAndWhoUsesIt)
{
    Host host = saveHost("h-a", "alpha", "10.0.0.1");
    saveHost("h-b", "bravo", "10.0.0.2");
    using State = AiSessionState;
    // Four panes are on h-a, and the closed one must not count. A pane without an opener belongs
    // to the person, one opened by "ai-1" is the caller's, and one opened by "ai-2" is another
    // AI's. Pane-5 is on another host and pane-6 has none, so both stay out.
    sessions.panes = {
        std::make_shared<ScriptedSession>(s("pane-1"), s("h-a"), std::nullopt, State::connected),
        std::make_shared<ScriptedSession>(s("pane-2"), s("h-a"), s("ai-1"), State::connecting),
        std::make_shared<ScriptedSession>(s("pane-3"), s("h-a"), s("ai-2"), State::waitingForPerson),
        std::make_shared<ScriptedSession>(s("pane-4"), s("h-a"), s("ai-1"), State::closed),
        std::make_shared<ScriptedSession>(s("pane-5"), s("h-b"), s("ai-1"), State::connected),
        std::make_shared<ScriptedSession>(s("pane-6"), std::nullopt, std::nullopt, State::connected),
    };

    Json plain = payloadOf(call("get_host", {{"host_id", "h-a"}}));
    EXPECT_FALSE(plain.contains("ai_account_username"));
    // Only the caller's own pane shows its session id. A pane of the person or of another AI tells
    // that the host is in use and nothing more.
    EXPECT_EQ(plain["in_use_by"],
              (Json::array({Json{{"owner", "person"}}, Json{{"session_id", "pane-2"}, {"owner", "me"}},
                            Json{{"owner", "other_ai"}}})));

    host.aiAccount = AiAccount{s("claude"), HostAuth::password, std::nullopt, s("pw")};
    test::await(app->hosts->saveHost(host));
    // With no panes left, in_use_by must be an empty array, not a missing key.
    sessions.panes.clear();
    const Json withAccount = payloadOf(call("get_host", {{"host_id", "h-a"}}));
    EXPECT_EQ(withAccount["has_ai_account"], true);
    EXPECT_EQ(withAccount["ai_account_username"], "claude");
    EXPECT_EQ(withAccount["in_use_by"], Json::array());
    // Steps back from the end to read the last key: the added account name must not push in_use_by
    // from the last place.
    auto it = withAccount.end();
    --it;
    EXPECT_EQ(it.key(), "in_use_by");

    EXPECT_EQ(payloadOf(call("get_host", {{"host_id", "nope"}}))["code"], "HOST_NOT_FOUND");
}

TEST_F(HostTools, LinkKestrowSavesOnceAndLogsEachChange)
{
    saveHost("h-a", "alpha", "10.0.0.1");
    // Reads the link from the book at each call, so it shows what was really saved and not what
    // the tool answered. It dereferences the lookup, so "h-a" must be in the book.
    const auto linkOf = [this] { return app->hosts->host(s("h-a"))->kestrow; };

    // An empty project means "remove the link". Where there is none, the call still succeeds, but
    // it neither changes nor logs anything.
    const Json unchanged = payloadOf(call("link_host_kestrow", {{"host_id", "h-a"}, {"project", ""}}));
    EXPECT_EQ(unchanged, (Json{{"host_id", "h-a"}, {"kestrow", nullptr}}));
    EXPECT_TRUE(logged(WorkLogType::kestrowLink).empty());

    // A missing env and a malformed one ("ENV 1", with a space) get the same message, as do a
    // missing project and one that isn't text. "-p1" fails although "-" is an allowed character,
    // because it stands first.
    const struct {
        Json arguments;
        const char *error;
    } bad[] = {
        {{{"host_id", "h-a"}, {"project", "p1"}}, "입력이 맞지 않아요: env(환경 번호 ENV-n)"},
        {{{"host_id", "h-a"}, {"project", "p1"}, {"env", "ENV 1"}}, "입력이 맞지 않아요: env(환경 번호 ENV-n)"},
        {{{"host_id", "h-a"}, {"project", "-p1"}, {"env", "ENV-1"}},
         "입력이 맞지 않아요: project 꼴(글자 · 숫자 · - _ . · 64자까지)"},
        {{{"host_id", "h-a"}}, "입력이 맞지 않아요: project"},
        {{{"host_id", "h-a"}, {"project", 5}}, "입력이 맞지 않아요: project"},
    };
    for (const auto &c : bad) {
        SCOPED_TRACE(c.arguments.dump());
        EXPECT_EQ(payloadOf(call("link_host_kestrow", c.arguments))["error"], c.error);
    }
    // None of the rejected inputs may have saved a link on its way to the error.
    EXPECT_FALSE(linkOf());
    EXPECT_EQ(payloadOf(call("link_host_kestrow", {{"host_id", "h-x"}, {"project", ""}}))["code"], "HOST_NOT_FOUND");

    const Json linked = payloadOf(call("link_host_kestrow", {{"host_id", "h-a"}, {"project", "p1"}, {"env", "ENV-1"}}));
    EXPECT_EQ(linked, (Json{{"host_id", "h-a"}, {"kestrow", {{"project", "p1"}, {"env", "ENV-1"}}}}));
    EXPECT_EQ(linkOf(), (KestrowRef{s("p1"), s("ENV-1"), std::nullopt}));
    // Linking saves the host again, so its other fields have to survive that save.
    EXPECT_EQ(app->hosts->host(s("h-a"))->address, "10.0.0.1");
    // The same link again changes and logs nothing.
    call("link_host_kestrow", {{"host_id", "h-a"}, {"project", "p1"}, {"env", "ENV-1"}});
    call("link_host_kestrow", {{"host_id", "h-a"}, {"project", ""}});
    EXPECT_FALSE(linkOf());

    // Of the four accepted calls on h-a, only the one that set the link and the one that cleared
    // it changed something, hence two events. Index 1 is the older one.
    const std::vector<WorkLogEvent> events = logged(WorkLogType::kestrowLink); // newest first
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].summary, s("Kestrow 짝 p1 · ENV-1"));
    EXPECT_EQ(events[0].summary, s("Kestrow 짝 지움 (p1 · ENV-1)"));
    // The removal entry carries the link that was removed, since the host itself no longer shows
    // it.
    EXPECT_EQ(events[0].kestrow, (KestrowRef{s("p1"), s("ENV-1"), std::nullopt}));
    EXPECT_EQ(events[0].hostId, s("h-a"));
    EXPECT_EQ(events[0].hostName, s("alpha"));
    EXPECT_TRUE(events[0].actor.isAi);
}

TEST_F(HostTools, HostKeyStatusWaitsAtMostFiftySecondsForItsOwnRequest)
{
    const QStringList lines{
        s("git.example.com ssh-ed25519 AAAAC3NzaC1lZDI1NTE5AAAAIOMqqnkVzrm0SdG6UOoqKLsabgH5C9okWi0dh2l9GKJl")};
    const QString mine =
        hostKeys.submit(s("ai-1"), s("Claude"), s("git.example.com"), s("h-a"), s("alpha"), lines, 22).id;
    const QString theirs =
        hostKeys.submit(s("ai-2"), s("Other"), s("git.example.com"), s("h-a"), s("alpha"), lines, 22).id;
    // Calls the tool function directly and returns its task unfinished, since `call` would block
    // on the answer and leave no chance to move the fake clock. The caller is "ai-1", the owner of
    // `mine`.
    const auto status = [this](const QString &id, qint64 wait) {
        return mcp::hostKeyStatus(tools.get(), Json{{"request_id", toStd(id)}, {"wait_seconds", wait}}, s("ai-1"));
    };

    // Another AI's request answers exactly like an id that doesn't exist, so the caller can't
    // learn that it is there.
    EXPECT_EQ(payloadOf(test::await(status(theirs, 0)))["code"], "REQUEST_NOT_FOUND");
    EXPECT_EQ(payloadOf(test::await(status(s("hk-00000000"), 0)))["code"], "REQUEST_NOT_FOUND");
    EXPECT_EQ(payloadOf(test::await(status(mine, 0))), (Json{{"request_id", toStd(mine)}, {"state", "pending"}}));

    // 120 s asked: the answer comes after 50 s, still pending.
    std::optional<Json> answer;
    QCoro::Task<Json> waiting = status(mine, 120);
    // The callback writes into the local `answer`, which therefore has to outlive the wait.
    QCoro::connect(std::move(waiting), &hostKeys, [&answer](Json result) { answer = std::move(result); });
    clock.advance(std::chrono::seconds(49));
    test::drainEvents();
    EXPECT_FALSE(answer);
    hostKeys.approve(theirs); // another request's change does not end the wait
    test::drainEvents();
    EXPECT_FALSE(answer);
    // This makes 49 + 1 = 50 seconds, the longest wait, although 120 were asked for. The answer
    // arrives through the event loop, so the test spins until it is there.
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(payloadOf(*answer)["state"], "pending");

    // A decision while waiting answers at once.
    answer.reset();
    QCoro::Task<Json> deciding = status(mine, 30);
    QCoro::connect(std::move(deciding), &hostKeys, [&answer](Json result) { answer = std::move(result); });
    // The clock stands still from here on, so only the approval can end this 30-second wait.
    hostKeys.approve(mine);
    ASSERT_TRUE(test::spinUntil([&] { return answer.has_value(); }));
    EXPECT_EQ(payloadOf(*answer), (Json{{"request_id", toStd(mine)}, {"state", "ended"}, {"result", "trusted"}}));
}

} // namespace
} // namespace vt::host_tools_test
