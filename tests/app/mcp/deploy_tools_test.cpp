// The deploy key tools over a signed-in app's host book and the real key tool; no server needed
// for creating and listing keys or for the checks made before any command runs.

#include "app/hosts/host_book.h"
#include "app/logs/work_log_book.h"
#include "app/mcp/mcp_protocol.h"
#include "app/mcp/mcp_tools.h"
#include "data/ssh/open_ssh_key_tool.h"
#include "support/app_instance.h"
#include "support/async.h"
#include "support/fake_clock.h"

#include <gtest/gtest.h>

namespace vt::deploy_tools_test {
namespace {

class DeployTools : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        app = std::make_unique<test::AppInstance>(service, browser, clock);
        app->signIn();
        app->createVault();
        app->waitRunning();
        Host host;
        host.id = QStringLiteral("h-a");
        host.name = QStringLiteral("alpha");
        host.address = QStringLiteral("127.0.0.1");
        host.username = QStringLiteral("deploy");
        test::await(app->hosts->saveHost(host));
        tools = std::make_unique<McpTools>(app->hosts.get());
        tools->parts.logs = app->logs.get();
        tools->parts.keyTool = &keyTool;
        tools->parts.clock = &clock;
        mcp::registerDeployTools(*tools);
    }
    void TearDown() override
    {
        tools.reset();
        app.reset();
    }
    Json call(const char *tool, Json arguments)
    {
        return test::await(tools->call(QStringLiteral("ai-1"), QString::fromLatin1(tool), std::move(arguments),
                                                      AiState{true, false, true},
                                                      QStringLiteral("Claude")))["structuredContent"];
    }

    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    std::unique_ptr<test::AppInstance> app;
    OpenSshKeyTool keyTool;
    std::unique_ptr<McpTools> tools;
};

TEST_F(DeployTools, OneKeyPerRepositoryWhateverItsSpellingAndNoSecretListed)
{
    const Json first =
        call("create_deploy_key", Json{{"host_id", "h-a"}, {"repository", "git@git.example.com:g/r.git"}});
    EXPECT_EQ(first["created"], true);
    const std::string publicKey = first["public_key"].get<std::string>();
    EXPECT_TRUE(publicKey.starts_with("ssh-ed25519 "));
    EXPECT_TRUE(publicKey.ends_with("velmar-deploy git-example-com-g-r"));
    const Json again =
        call("create_deploy_key", Json{{"host_id", "h-a"}, {"repository", "ssh://git@git.example.com:2222/g/r"}});
    EXPECT_EQ(again["key_id"], first["key_id"]);
    EXPECT_EQ(again["created"], false);
    EXPECT_EQ(again["repository"], "git@git.example.com:g/r.git");

    const Json listed = call("list_deploy_keys", Json{{"host_id", "h-a"}});
    ASSERT_EQ(listed["keys"].size(), 1u);
    const Json &row = listed["keys"][0];
    EXPECT_EQ(row["kind"], "ssh");
    EXPECT_EQ(row["public_key"], publicKey);
    EXPECT_TRUE(row["installed_at"].is_null());
    EXPECT_EQ(listed.dump().find("PRIVATE KEY"), std::string::npos);
    EXPECT_EQ(call("list_deploy_keys", Json{{"host_id", "h-none"}})["code"], "HOST_NOT_FOUND");
}

TEST_F(DeployTools, RefusesBadInputBeforeAnyCommand)
{
    const std::string repoRule = "입력이 맞지 않아요: repository(SSH 꼴 git@host:group/repo.git · "
                                 "ssh://git@host:port/path 또는 계정 · 토큰 없는 https://host/path)";
    const std::string userRule = "입력이 맞지 않아요: user(서비스 사용자 이름 — <앱>-<인스턴스>)";
    const struct {
        const char *tool;
        Json arguments;
        std::string error;
    } cases[] = {
        {"create_deploy_key", {{"host_id", "h-a"}, {"repository", "git@-fxyz.io:g/r"}}, repoRule},
        {"create_deploy_key",
         {{"host_id", "h-a"}, {"repository", "https://git.example.com/g/r"}},
         "입력이 맞지 않아요: repository — https 저장소는 배포 키가 아니라 배포 토큰(사람이 호스트 › 키 › 「배포 "
         "토큰」에 넣고 install_deploy_token)"},
        {"install_deploy_key",
         {{"host_id", "h-a"}, {"repository", "git@git.example.com:g/r"}, {"user", "Svc"}},
         userRule},
        {"install_deploy_key",
         {{"host_id", "h-a"}, {"repository", "git@git.example.com:g/r"}, {"user", std::string(33, 'a')}},
         userRule},
        {"install_deploy_token",
         {{"host_id", "h-a"}, {"repository", "git@git.example.com:g/r"}, {"user", "svc"}},
         "입력이 맞지 않아요: repository — SSH 저장소는 create_deploy_key · install_deploy_key 로 받아요"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(call(c.tool, c.arguments)["error"], c.error) << c.arguments.dump();
    EXPECT_EQ(call("install_deploy_key",
                   Json{{"host_id", "h-a"}, {"repository", "git@git.example.com:g/r"}, {"user", "svc"}})["code"],
              "KEY_NOT_FOUND");
    EXPECT_EQ(call("install_deploy_token",
                   Json{{"host_id", "h-a"}, {"repository", "https://git.example.com/g/r"}, {"user", "svc"}})["code"],
              "TOKEN_NOT_FOUND");
    EXPECT_TRUE(app->hosts->keys().isEmpty());
}

} // namespace
} // namespace vt::deploy_tools_test
