#include "app/mcp/mcp_tools.h"

#include "app/agents/work_board.h"
#include "app/hosts/host_book.h"
#include "app/hosts/secret_book.h"
#include "app/logs/work_log_book.h"
#include "app/mcp/mcp_protocol.h"
#include "domain/models/ai_policy.h"
#include "support/app_instance.h"
#include "support/async.h"
#include "support/fake_clock.h"
#include "support/platform_words.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

namespace vt::mcp_tools_test {

Json readVector(const char *name)
{
    QFile file(qEnvironmentVariable("VT_TEST_SOURCE_DIR")
               + QStringLiteral("/tests/vectors/agent/") + QLatin1String(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return parseJson(file.readAll());
}

QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << toQString(it.key());
    return keys;
}

Json callTool(McpTools &tools, const char *tool, Json arguments = Json::object(), AiState state = {true, false, true})
{
    return test::await(tools.call(QStringLiteral("ai-1"), QString::fromLatin1(tool), std::move(arguments), state,
                                                 QStringLiteral("Claude")));
}

// A handler that answers its arguments back, and counts its runs.
McpTools::Handler echo(int *runs = nullptr)
{
    return [runs](const Json &arguments, const QString &, const AiState &, const WorkLogActor &,
                  const QString &) -> QCoro::Task<Json> {
        if (runs)
            ++*runs;
        co_return toolOk(arguments);
    };
}

TEST(McpToolDefs, ListEveryToolInOrderWithItsSchemaShapeAndText)
{
    const Json &defs = mcp::toolDefs();
    ASSERT_EQ(defs.size(), 34u);
    const Json texts = readVector("tool_texts.json")["descriptions"];
    const QStringList noRequired{"get_status",     "list_hosts",   "list_sessions",       "open_session",
                                 "list_work_logs", "list_tunnels", "list_cloud_instances"};
    for (qsizetype i = 0; i < 34; ++i) {
        const Json &def = defs[i];
        const QString name = toQString(def["name"].get<std::string>());
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(name, mcp::toolNames()[i]);
        EXPECT_EQ(keysOf(def), (QStringList{"name", "description", "inputSchema"}));
        EXPECT_TRUE(mcp::actionOf(name).has_value());
        const Json &schema = def["inputSchema"];
        const QStringList expectedKeys = noRequired.contains(name)
                                             ? QStringList{"type", "properties", "additionalProperties"}
                                             : QStringList{"type", "properties", "required", "additionalProperties"};
        EXPECT_EQ(keysOf(schema), expectedKeys);
        EXPECT_EQ(schema["additionalProperties"], false);
        for (const Json &required : schema.value("required", Json::array()))
            EXPECT_TRUE(schema["properties"].contains(required.get<std::string>())) << required;
        if (name != QLatin1String("send_keys")) {
            EXPECT_EQ(def["description"], texts[toStd(name)]);
        }
    }
    EXPECT_EQ(defs[0]["inputSchema"]["properties"], Json::object());
    EXPECT_EQ(defs[29]["inputSchema"]["properties"], Json::object());

    const Json &files = defs[21]["inputSchema"]["properties"]["files"];
    EXPECT_EQ(keysOf(files), (QStringList{"type", "minItems", "items"}));
    EXPECT_EQ(keysOf(defs[21]["inputSchema"]["properties"]).last(), QStringLiteral("extract_to"));
    EXPECT_EQ(files["items"]["required"], Json::array({"local", "remote"}));
    const Json &hostIds = defs[12]["inputSchema"]["properties"]["host_ids"];
    EXPECT_EQ(keysOf(hostIds), (QStringList{"type", "items", "minItems"}));
    EXPECT_EQ(keysOf(defs[12]["inputSchema"]["properties"]["kestrow"]),
              (QStringList{"type", "properties", "required", "additionalProperties"}));
    EXPECT_EQ(keysOf(defs[33]["inputSchema"]["properties"]["period"]), (QStringList{"type", "enum"}));

    const Json &keys = defs[7]["inputSchema"]["properties"]["keys"]["items"]["enum"];
    ASSERT_EQ(keys.size(), 21u);
    EXPECT_EQ(keys[0], "enter");
    EXPECT_EQ(keys[20], "ctrl_r");
    QStringList names;
    for (const Json &k : keys)
        names << toQString(k.get<std::string>());
    EXPECT_EQ(toQString(defs[7]["description"].get<std::string>()),
              QStringLiteral("특수 키(vim · top 같은 화면 프로그램용): ") + names.join(QStringLiteral(" · ")));
}

TEST(McpToolsCall, ReadersTakeOrRefuseEachArgument)
{
    const Json args = parseJson(QStringLiteral(
        R"({"s":"x","empty":"","null":null,"n":5,"whole":5.0,"half":5.5,"big":1e300,"l":["a","b"],"mixed":["a",1]})"));
    EXPECT_EQ(mcp::reqStr(args, "s"), QStringLiteral("x"));
    EXPECT_EQ(mcp::optStr(args, "empty"), std::nullopt);
    EXPECT_EQ(mcp::optStr(args, "null"), std::nullopt);
    EXPECT_EQ(mcp::optInt(args, "n"), 5);
    EXPECT_EQ(mcp::optInt(args, "whole"), 5);
    EXPECT_EQ(mcp::optInt(args, "gone"), std::nullopt);
    EXPECT_EQ(mcp::list(args, "l"), (QStringList{"a", "b"}));
    EXPECT_EQ(mcp::list(args, "gone"), QStringList());

    const std::vector<std::pair<const char *, std::function<void()>>> refused{
        {"empty", [&] { mcp::reqStr(args, "empty"); }}, {"null", [&] { mcp::reqStr(args, "null"); }},
        {"n", [&] { mcp::reqStr(args, "n"); }},         {"n", [&] { mcp::optStr(args, "n"); }},
        {"half", [&] { mcp::optInt(args, "half"); }},   {"big", [&] { mcp::optInt(args, "big"); }},
        {"s", [&] { mcp::optInt(args, "s"); }},         {"mixed", [&] { mcp::list(args, "mixed"); }},
        {"s", [&] { mcp::list(args, "s"); }},
    };
    for (const auto &[key, read] : refused) {
        try {
            read();
            ADD_FAILURE() << "accepted " << key;
        } catch (const BadToolInput &bad) {
            EXPECT_EQ(bad.text(), QString::fromLatin1(key));
        }
    }
}

TEST(McpToolsCall, UnknownToolsBadInputAndDenialsAnswerInTheOneResultShape)
{
    McpTools tools; // every collaborator absent
    int runs = 0;
    tools.handlers[QStringLiteral("get_host")] = [](const Json &arguments, const QString &, const AiState &,
                                                    const WorkLogActor &, const QString &) -> QCoro::Task<Json> {
        co_return toolOk(Json{{"host", toStd(mcp::reqStr(arguments, "host_id"))}});
    };
    tools.handlers[QStringLiteral("generate_secret")] = echo(&runs);

    const auto errorOf = [](const Json &result) { return result["structuredContent"]; };
    EXPECT_EQ(errorOf(callTool(tools, "nope"))["error"], "입력이 맞지 않아요: 모르는 도구 nope");
    EXPECT_EQ(errorOf(callTool(tools, "get_status"))["error"], "입력이 맞지 않아요: 모르는 도구 get_status");
    EXPECT_EQ(errorOf(callTool(tools, "list_hosts"))["error"], "입력이 맞지 않아요: 모르는 도구 list_hosts");

    const Json bad = callTool(tools, "get_host", Json{{"host_id", ""}});
    EXPECT_EQ(bad["isError"], true);
    EXPECT_EQ(errorOf(bad), (Json{{"code", "INVALID_INPUT"},
                                  {"error", "입력이 맞지 않아요: host_id"},
                                  {"hint", "도구 설명의 입력 칸을 확인하세요."}}));
    EXPECT_EQ(errorOf(callTool(tools, "get_host", Json{{"host_id", "h1"}}))["host"], "h1");

    const Json stopped = callTool(tools, "generate_secret", Json{{"key", "a.b"}}, AiState{true, true, true});
    EXPECT_EQ(errorOf(stopped)["code"], "STOPPED");
    const Json unpaired = callTool(tools, "generate_secret", Json::object(), AiState{false, false, true});
    EXPECT_EQ(errorOf(unpaired)["code"], "NOT_PAIRED");
    EXPECT_EQ(runs, 0);
    callTool(tools, "generate_secret");
    EXPECT_EQ(runs, 1);
}

TEST(McpToolsCall, FailureTableAndEndedWorkModes)
{
    EXPECT_EQ(mcp::err(QStringLiteral("HOST_NOT_FOUND"))["structuredContent"]["error"], "그런 호스트가 없어요.");
    const Json other = mcp::err(QStringLiteral("TUNNEL_EXISTS"))["structuredContent"];
    EXPECT_EQ(other,
              (Json{{"code", "TUNNEL_EXISTS"}, {"error", "요청이 맞지 않아요."}, {"hint", "입력 칸을 확인하세요."}}));

    test::FakeClock clock;
    WorkBoard board(clock, [] { return 30; });
    McpTools tools(nullptr, nullptr, &board);
    const auto expired = [&](std::optional<QString> ai, std::optional<QString> host) {
        return tools.denied(Denial::workModeExpired, ai, host)["structuredContent"]["error"];
    };
    const auto hintOf = [&](std::optional<QString> ai, std::optional<QString> host) {
        return tools.denied(Denial::workModeExpired, ai, host)["structuredContent"]["hint"];
    };
    // Without both ids, the plain denial.
    EXPECT_EQ(hintOf(QStringLiteral("ai-1"), std::nullopt),
                     toolDenied(Denial::workModeExpired)["structuredContent"]["hint"]);
    EXPECT_EQ(expired(QStringLiteral("ai-1"), QStringLiteral("h1")), "작업 모드 시간이 끝났어요.");
    EXPECT_EQ(hintOf(QStringLiteral("ai-1"), QStringLiteral("h1")),
                     "끝난 신청은 늘릴 수 없어요 — 더 하려면 request_work 로 새로 신청하세요.");
    const QString reported =
        board.submit(QStringLiteral("ai-1"), QStringLiteral("A"), {QStringLiteral("h2")}, 10, QStringLiteral("p")).id;
    board.approve(reported);
    board.report(reported, std::nullopt, true, QStringLiteral("done"));
    EXPECT_EQ(expired(QStringLiteral("ai-1"), QStringLiteral("h2")), "결과 보고로 작업 모드를 끝냈어요.");
}

TEST(McpToolsMask, PrivateKeyBlocksAreHiddenApartAndToTheEnd)
{
    const QString hidden = QStringLiteral("-----PRIVATE KEY ••••-----");
    const QString two =
        QStringLiteral("a\n-----BEGIN OPENSSH PRIVATE KEY-----\nAAA\n-----END OPENSSH PRIVATE KEY-----\n"
                                       "mid\n-----BEGIN PRIVATE KEY-----\nBBB\n-----END PRIVATE KEY-----\nz");
    EXPECT_EQ(mcp::maskPrivateKeys(two), QStringLiteral("a\n") + hidden + QStringLiteral("\nmid\n") + hidden + "\nz");
    EXPECT_EQ(mcp::maskPrivateKeys(QStringLiteral("x -----BEGIN RSA PRIVATE KEY-----\nAAA\nBBB\n")),
                                   QStringLiteral("x ") + hidden);
    EXPECT_EQ(mcp::maskPrivateKeys(QStringLiteral("-----BEGIN public KEY-----")), "-----BEGIN public KEY-----");
}

class McpToolsBooks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        app = std::make_unique<test::AppInstance>(service, browser, clock);
        app->startWithNewVault();
    }
    void TearDown() override { app.reset(); }

    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    std::unique_ptr<test::AppInstance> app;
};

TEST_F(McpToolsBooks, ResultsAreMaskedInBothCopiesButKeysStay)
{
    const QString secret = QStringLiteral("Zq8-known-value-41");
    const SecretSet set = test::await(app->secrets->ensure(QStringLiteral("shop"), QStringLiteral("prod")));
    test::await(app->secrets->setValue(set.id, QStringLiteral("api.key"), secret));
    ASSERT_TRUE(test::spinUntil([&] { return app->secrets->maskValues().contains(secret); }));
    SshKey longToken{QStringLiteral("k8"), QStringLiteral("t8"), QStringLiteral("token"), QStringLiteral("tok12345")};
    SshKey shortToken{QStringLiteral("k7"), QStringLiteral("t7"), QStringLiteral("token"), QStringLiteral("tok1234")};
    test::await(app->hosts->saveKey(longToken));
    test::await(app->hosts->saveKey(shortToken));

    McpTools tools(app->hosts.get());
    tools.parts.secrets = app->secrets.get();
    tools.handlers[QStringLiteral("list_hosts")] = echo();
    const Json arguments{{toStd(secret), toStd(QStringLiteral("echo ") + secret)},
                          {"tokens", Json::array({"xtok12345x", "tok1234"})}, {"n", 5}};
    const Json result = callTool(tools, "list_hosts", arguments);
    const Json expected{{toStd(secret), "echo ••••"}, {"tokens", Json::array({"x••••x", "tok1234"})}, {"n", 5}};
    EXPECT_EQ(result["structuredContent"], expected);
    EXPECT_EQ(parseJson(toQString(result["content"][0]["text"].get<std::string>())), expected);
    EXPECT_FALSE(QString::fromUtf8(dumpJson(result["content"])).contains(QStringLiteral("tok12345")));
}

TEST_F(McpToolsBooks, ResourcesFollowTheSettingsAndTheHostBook)
{
    ServerGrade grade = ServerGrade::staging;
    QString rules;
    McpTools tools(
        app->hosts.get(), nullptr, nullptr, [&] { return grade; }, [&] { return rules; }, [] { return 45; });
    const QString head = QStringLiteral("# velmar-term 운영 수칙\n\n사람이 정한 수칙이에요. 안내이고, 실제로 막는 것은 "
                                        "권한(velmar-term://permissions)이에요.\n\n");
    EXPECT_EQ(tools.resourceText(mcp::rulesUri), head + AiPolicy::defaultRules() + "\n");
    rules = QStringLiteral("배포는 금요일에 하지 않는다.");
    EXPECT_EQ(tools.resourceText(mcp::rulesUri), head + rules + "\n");
    EXPECT_EQ(tools.resourceText(QStringLiteral("velmar-term://other")), QString());

    QString permissions = tools.resourceText(mcp::permissionsUri);
    EXPECT_TRUE(permissions.contains(QStringLiteral("시간을 적지 않으면 45분 · 최대 120분")));
    EXPECT_TRUE(permissions.contains(QStringLiteral("**스테이징**\n")));
    EXPECT_TRUE(permissions.contains(QStringLiteral("## AI 용 계정이 있는 호스트\n\n- 없음\n\n")));

    for (const auto &[id, name] : {std::pair{"h2", "web"}, std::pair{"h1", "api"}}) {
        Host host;
        host.id = QString::fromLatin1(id);
        host.name = QString::fromLatin1(name);
        host.address = QStringLiteral("10.0.0.1");
        host.aiAccount = AiAccount{QStringLiteral("agent"), HostAuth::password, std::nullopt, QStringLiteral("pw")};
        test::await(app->hosts->saveHost(host));
    }
    grade = ServerGrade::development;
    permissions = tools.resourceText(mcp::permissionsUri);
    EXPECT_TRUE(permissions.contains(QStringLiteral("**개발**\n")));
    EXPECT_TRUE(permissions.contains(QStringLiteral("\n\n- api (`h1`) — AI 용 계정 `agent`\n- web (`h2`) — AI 용 계정 "
                                                    "`agent`\n\n")));
    EXPECT_TRUE(permissions.endsWith(QStringLiteral("사람만.\n")));
    EXPECT_EQ(permissions.count(QLatin1Char('\n')), 33);
}

// Every text an agent reads: the tools' descriptions and schemas, the resources, and the fixed texts
// of the answers (the literals of the tool code). Wire keys are not texts and keep their names.
TEST(McpToolTexts, NoTextNamesAnotherPlatformsThings)
{
    QStringList texts;
    const std::function<void(const Json &)> walk = [&](const Json &value) {
        if (value.is_string())
            texts << toQString(value.get<std::string>());
        else if (value.is_structured())
            for (const Json &inner : value)
                walk(inner);
    };
    walk(mcp::toolDefs());
    const McpTools tools;
    for (const QString &uri : {mcp::rulesUri, mcp::guideUri, mcp::permissionsUri})
        texts << tools.resourceText(uri);
    const QString folder = QStringLiteral("src/app/mcp/");
    const QStringList sources =
        QDir(qEnvironmentVariable("VT_TEST_SOURCE_DIR") + QLatin1Char('/') + folder).entryList({QStringLiteral("*.cpp")});
    ASSERT_GT(sources.size(), 10) << "the tools' sources were not found under VT_TEST_SOURCE_DIR";
    for (const QString &file : sources)
        texts << test::literalTexts(test::projectSource(folder + file));
    for (const QString &text : texts)
        EXPECT_EQ(test::foreignPlatformWords(text), QStringList()) << text.toStdString();
    EXPECT_TRUE(texts.contains(QStringLiteral("이 기기 터널이 만든 레코드라 AI 는 바꿀 수 없어요.")));
}

TEST_F(McpToolsBooks, SessionEntriesNameTheHostAndTheAgentsActiveRequest)
{
    WorkBoard board(clock, [] { return 30; });
    McpTools tools(nullptr, nullptr, &board);
    const WorkLogActor actor = WorkLogActor::ai(QStringLiteral("ai-1"), QStringLiteral("Claude"));
    const LoggedSession local{std::nullopt, QStringLiteral("zsh"), QStringLiteral("rec-1")};
    tools.logSession(WorkLogType::sessionOpen, actor, local, QStringLiteral("ai-1")); // no work log: nothing

    tools.parts.logs = app->logs.get();
    const QString other =
        board.submit(QStringLiteral("ai-2"), QStringLiteral("B"), {QStringLiteral("h1")}, 10, QStringLiteral("p")).id;
    const QString mine = board.submit(QStringLiteral("ai-1"), QStringLiteral("Claude"), {QStringLiteral("h1")}, 10,
                                                                                         QStringLiteral("p")).id;
    board.approve(other);
    board.approve(mine);
    tools.logSession(WorkLogType::aiRun, actor,
                     {QStringLiteral("h1"), QStringLiteral("web"), QStringLiteral("rec-2")},
                                     QStringLiteral("ai-1"), QStringLiteral("uptime"), 0);
    tools.logSession(WorkLogType::sessionClose, actor, local, QStringLiteral("ai-1"));

    test::await(app->logs->syncNow());
    QList<WorkLogEvent> sessionEvents;
    for (const WorkLogEvent &event : test::await(app->logs->events(50)).events) {
        if (event.sessionId)
            sessionEvents << event;
    }
    ASSERT_EQ(sessionEvents.size(), 2);
    const WorkLogEvent &run =
        sessionEvents.last().type == WorkLogType::aiRun ? sessionEvents.last() : sessionEvents.first();
    const WorkLogEvent &close = &run == &sessionEvents.first() ? sessionEvents.last() : sessionEvents.first();
    EXPECT_EQ(run.hostId, QStringLiteral("h1"));
    EXPECT_EQ(run.hostName, QStringLiteral("web"));
    EXPECT_EQ(run.requestId, mine);
    EXPECT_EQ(run.command, QStringLiteral("uptime"));
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(close.hostId, QStringLiteral("local"));
    EXPECT_EQ(close.requestId, std::nullopt);
    EXPECT_EQ(close.sessionId, QStringLiteral("rec-1"));
}

TEST(McpToolsResources, TheGuideIsTheWrittenText)
{
    const Json texts = readVector("tool_texts.json");
    QStringList lines;
    for (const Json &line : texts["guide"])
        lines << toQString(line.get<std::string>());
    ASSERT_EQ(lines.size(), 78);
    EXPECT_EQ(mcp::toolGuide(), lines.join(QLatin1Char('\n')) + QLatin1Char('\n'));
    EXPECT_TRUE(lines[37].contains(QStringLiteral("`get_deploy_plan`")));
    EXPECT_TRUE(lines[49].contains(QStringLiteral("`record_deploy_round`")));
    EXPECT_EQ(McpTools().resourceText(mcp::guideUri), mcp::toolGuide());
}

} // namespace vt::mcp_tools_test
