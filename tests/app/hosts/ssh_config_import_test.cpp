// The import of ~/.ssh/config's hosts: the plan against the book (real key tool, keys made by it),
// and the saving into the host book of a signed-in app instance on the local account service.
#include "app/hosts/ssh_config_import.h"

#include "data/ssh/open_ssh_key_tool.h"
#include "support/app_instance.h"
#include "support/qt_printers.h"

namespace vt::ssh_config_import_test {
namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

SshConfigHost entry(const char *alias, const char *address, QStringList keys = {})
{
    SshConfigHost h;
    h.alias = s(alias);
    h.hostName = s(address);
    h.identityFiles = std::move(keys);
    return h;
}

class SshConfigImportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        plain = test::await(tool.generateEd25519(s("plain")));
        locked = test::await(tool.generateEd25519(s("locked"), s("pass")));
        inBook = test::await(tool.generateEd25519(s("in-book")));
        found.path = s("/home/me/.ssh/config");
        found.exists = true;
        found.localUser = s("me");
        found.keyFiles[s("/k/id_ed25519")] = {plain.privateKey, QString()};
        found.keyFiles[s("/k/copy_of_plain")] = {plain.privateKey, QString()};
        found.keyFiles[s("/k/locked")] = {locked.privateKey, locked.publicKey};
        found.keyFiles[s("/k/locked_no_pub")] = {locked.privateKey, QString()};
        found.keyFiles[s("/k/in_book")] = {inBook.privateKey, QString()};
        found.keyFiles[s("/k/junk")] = {s("not a key"), QString()};
        found.defaultKeys = {s("/k/id_ed25519")};

        SshKey k;
        k.id = s("book-key");
        k.name = s("laptop");
        k.type = s("ed25519");
        k.privateKey = inBook.privateKey;
        k.publicKey = inBook.publicKey.section(u' ', 0, 1) + s(" other-comment");
        bookKeys << k;
        SshKey taken = k;
        taken.id = s("book-key-2");
        taken.name = s("id_ed25519"); // a file name the book already uses, for another key
        taken.publicKey = s("ssh-ed25519 AAAAsomethingelse");
        bookKeys << taken;
        Host existing;
        existing.id = s("h0");
        existing.name = s("old");
        existing.address = s("DB.example");
        existing.username = s("me");
        bookHosts << existing;
    }

    const OpenSshKeyTool tool;
    GeneratedKey plain, locked, inBook;
    SshConfigFound found;
    QList<SshKey> bookKeys;
    QList<Host> bookHosts;
};

TEST_F(SshConfigImportTest, PlansEachHostWithTheKeyItLogsInWith)
{
    SshConfigHost custom = entry("custom", "10.0.0.9", {s("/missing"), s("/k/locked")});
    custom.port = 2222;
    custom.user = s("deploy");
    SshConfigHost jump = entry("inner", "10.1.0.1");
    jump.viaProxy = true;
    found.hosts = {entry("web", "web.example"),          entry("db", "db.example"),
                   custom,                                 entry("again", "web.example"),
                   entry("laptop-key", "l.example", {s("/k/in_book")}),
                   entry("copy", "c.example", {s("/k/copy_of_plain")}),
                   entry("bad-keys", "b.example", {s("/k/junk"), s("/k/locked_no_pub")}),
                   jump,                                   entry("spaced", "a b.example")};
    const SshImportPlan plan = planSshImport(found, bookHosts, bookKeys, tool, s("box"));
    EXPECT_EQ(plan.path, found.path);
    ASSERT_EQ(plan.candidates.size(), 8); // an address with white space is left out
    const auto &c = plan.candidates;

    // No files named: ssh's default key, new to the book and named apart from the book's own.
    EXPECT_EQ(c[0].state, SshImportState::ready);
    EXPECT_EQ(c[0].host.name, s("web"));
    EXPECT_EQ(c[0].host.address, s("web.example"));
    EXPECT_EQ(c[0].host.port, 22);
    EXPECT_EQ(c[0].host.username, s("me"));
    EXPECT_EQ(c[0].host.auth, HostAuth::key);
    ASSERT_TRUE(c[0].newKey);
    EXPECT_EQ(c[0].host.keyId, c[0].newKey->id);
    EXPECT_EQ(c[0].newKey->name, s("id_ed25519 (box)"));
    EXPECT_EQ(c[0].newKey->type, s("ed25519"));
    EXPECT_EQ(c[0].newKey->privateKey, plain.privateKey.trimmed() + u'\n');
    EXPECT_EQ(c[0].keyPath, s("/k/id_ed25519"));
    EXPECT_EQ(c[1].state, SshImportState::present); // the book has it, its address in other letter case

    // The first file that reads; an encrypted one by its ".pub".
    EXPECT_EQ(c[2].state, SshImportState::ready);
    EXPECT_EQ(c[2].host.port, 2222);
    EXPECT_EQ(c[2].host.username, s("deploy"));
    ASSERT_TRUE(c[2].newKey);
    EXPECT_EQ(c[2].newKey->name, s("locked"));
    EXPECT_EQ(c[2].newKey->publicKey, locked.publicKey);
    EXPECT_FALSE(c[2].newKey->passphrase);

    EXPECT_EQ(c[3].state, SshImportState::present); // the same place as "web" above it
    // A key the book holds is used, not stored again; the same key in another file is one key.
    EXPECT_EQ(c[4].host.keyId, s("book-key"));
    EXPECT_EQ(c[4].keyName, s("laptop"));
    EXPECT_FALSE(c[4].newKey);
    EXPECT_EQ(c[5].host.keyId, c[0].host.keyId);
    ASSERT_TRUE(c[5].newKey); // still carried: stored with whichever of the two is chosen
    // Key files that do not read: the password is asked.
    EXPECT_EQ(c[6].host.auth, HostAuth::password);
    EXPECT_TRUE(c[6].keyUnreadable);
    EXPECT_FALSE(c[6].host.keyId);
    EXPECT_EQ(c[7].state, SshImportState::viaProxy);
    EXPECT_EQ(plan.readyCount(), 5);
}

class SshConfigImportSaveTest : public SshConfigImportTest
{
protected:
    void SetUp() override
    {
        SshConfigImportTest::SetUp();
        ASSERT_TRUE(service.start());
        app = std::make_unique<test::AppInstance>(service, browser, clock);
        app->signIn();
        app->createVault();
        app->waitRunning();
    }

    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    std::unique_ptr<test::AppInstance> app;
};

TEST_F(SshConfigImportSaveTest, StoresAKeyOnceAndTheReadyHostsWithTheGrade)
{
    HostBook &book = *app->hosts;
    found.hosts = {entry("web", "web.example"), entry("api", "api.example"),
                   entry("copy", "web.example")};
    const SshImportPlan plan = planSshImport(found, book.hosts(), book.keys(), tool, s("box"));
    ASSERT_EQ(plan.readyCount(), 2);
    QList<int> progress;
    test::await(importSshHosts(book, plan.candidates, ServerGrade::development, [&](int n) {
        progress << n;
        return true;
    }));
    EXPECT_EQ(progress, QList<int>({1, 2}));
    ASSERT_EQ(book.keys().size(), 1);
    EXPECT_EQ(book.keys()[0].name, s("id_ed25519"));
    ASSERT_EQ(book.hosts().size(), 2);
    for (const Host &h : book.hosts()) {
        EXPECT_EQ(h.grade, ServerGrade::development);
        EXPECT_EQ(h.keyId, book.keys()[0].id);
    }

    // Planned again, both are there now.
    EXPECT_EQ(planSshImport(found, book.hosts(), book.keys(), tool, s("box")).readyCount(), 0);

    // Stopped after the first host (the dialog closed): the rest is not stored.
    found.hosts = {entry("one", "one.example"), entry("two", "two.example")};
    test::await(importSshHosts(book, planSshImport(found, book.hosts(), book.keys(), tool, s("box")).candidates,
                               ServerGrade::production, [](int) { return false; }));
    EXPECT_EQ(book.hosts().size(), 3);
}

} // namespace
} // namespace vt::ssh_config_import_test
