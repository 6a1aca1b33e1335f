// The host book over a signed-in app instance on the local account service: real item sync, real
// sealing, real database.
#include "app/hosts/host_book.h"

#include "data/remote/term_items_client.h"
#include "support/app_instance.h"
#include "support/qt_printers.h"

#include <QSignalSpy>

namespace vt::host_book_test {
namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Every host made here has the same address, so a test that looks at address changes must set a
// new one itself.
Host hostNamed(const char *id, const char *name, std::optional<QString> group = std::nullopt)
{
    Host h;
    h.id = s(id);
    h.name = s(name);
    h.address = s("10.0.0.1");
    h.groupId = std::move(group);
    return h;
}

// Keeps the order of the records, so comparing the result checks how the book sorts as well as
// what it lists.
QStringList idsOf(const auto &records)
{
    QStringList out;
    for (const auto &r : records)
        out.append(r.id);
    return out;
}

// `a` is the machine most tests work on; `b` stays null until a test needs a second one. Both are
// built on the same service, browser and clock, so a change on one can reach the other and one
// clock moves time for both.
class HostBookTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        a = newApp();
        a->signIn();
        // Kept because the second machine opens this same vault with it.
        recovery = a->createVault();
        a->waitRunning();
    }
    void TearDown() override
    {
        // Both instances go while the service, browser and clock they were built on still exist.
        b.reset();
        a.reset();
    }

    std::unique_ptr<test::AppInstance> newApp() { return std::make_unique<test::AppInstance>(service, browser, clock); }
    HostBook &book() { return *a->hosts; }
    // The id must be known to the item sync, as the result is dereferenced unchecked. An item
    // without data gives a default Json.
    Json stored(const char *id) { return a->items->item(s(id))->data.value_or(Json()); }
    void save(const Host &h) { test::await(book().saveHost(h)); }
    void save(const HostGroup &g) { test::await(book().saveGroup(g)); }

    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    std::optional<RecoveryKey> recovery;
    std::unique_ptr<test::AppInstance> a;
    std::unique_ptr<test::AppInstance> b;
};

TEST_F(HostBookTest, AMovedAddressIsStampedOnceAndBatchesSkipDeletedHosts)
{
    ASSERT_TRUE(book().ready());
    Host web = hostNamed("h1", "web");
    web.addressChangedAt = Instant::fromMillis(5); // a first save keeps what it carries
    save(web);
    EXPECT_EQ(book().host(s("h1")), web);

    // Moves the clock a minute before each save, so a stamp made by this save differs from any
    // earlier one, and returns the stamp the book then holds.
    const auto savedAt = [&](Host h) {
        clock.advance(std::chrono::minutes(1));
        save(h);
        return book().host(h.id)->addressChangedAt;
    };
    web.address = s("10.0.0.2");
    // Worked out before the call, so it adds the minute that savedAt is about to pass.
    const Instant moved = clock.now() + std::chrono::minutes(1);
    EXPECT_EQ(savedAt(web), moved);
    EXPECT_EQ(stored("h1")["address_changed_at"], moved.toIso().toStdString());
    // Read back so that web carries the new stamp; until here it still held the 5 ms it was first
    // saved with.
    web = *book().host(s("h1"));
    web.memo = s("unchanged address");
    EXPECT_EQ(savedAt(web), moved);
    web.address = s("Web-a");
    const Instant renamed = clock.now() + std::chrono::minutes(1);
    EXPECT_EQ(savedAt(web), renamed);
    web.address = s("web-a"); // letter case counts
    // The first call saves the book's own copy, still at "Web-a", so the stamp stays although a
    // minute has passed. Only the second call brings in "web-a" and moves it.
    EXPECT_EQ(savedAt(*book().host(s("h1"))).value(), renamed);
    EXPECT_GT(savedAt(web).value(), renamed);

    // A batch over three hosts whose second was deleted meanwhile saves the first and the third.
    save(hostNamed("h2", "db"));
    save(hostNamed("h3", "cache"));
    test::await(book().deleteHost(s("h2")));
    EXPECT_EQ(book().host(s("h2")), std::nullopt);
    // A changed port counts as a moved address too: h3 was first saved without a stamp and gets
    // this one from the batch.
    const Instant batchAt = clock.now();
    test::await(book().saveMany({s("h1"), s("h2"), s("h3")}, HostBatch{.port = 2222}));
    EXPECT_EQ(book().host(s("h1"))->port, 2222);
    EXPECT_EQ(book().host(s("h3"))->port, 2222);
    EXPECT_EQ(book().host(s("h3"))->addressChangedAt, batchAt);
    // The batch must not bring h2 back by saving over its deletion.
    EXPECT_TRUE(a->items->item(s("h2"))->deleted);
    // Sorted by name, not by id: "cache" comes before "web".
    EXPECT_EQ(idsOf(book().hosts()), (QStringList{s("h3"), s("h1")}));
}

TEST_F(HostBookTest, DeletingAGroupRehomesItsMembers)
{
    save(HostGroup{s("P"), s("prod")});
    // The tree is prod › eu › fra, with h1 and h2 in eu and h3 in fra. The group in the middle is
    // the one deleted.
    save(HostGroup{s("A"), s("eu"), s("P"), 3});
    save(HostGroup{s("C"), s("fra"), s("A"), 1});
    save(hostNamed("h1", "web", s("A")));
    save(hostNamed("h2", "db", s("A")));
    save(hostNamed("h3", "cache", s("C")));

    // The answers to the saves above must all be in before counting starts.
    ASSERT_TRUE(test::spinUntil([&] { return !a->items->busy() && a->items->pendingCount() == 0; }));
    int saves = 0; // local changes only, not the service's answers to them
    QObject::connect(a->items.get(), &ItemSync::itemChanged, [&](const LiveItem &item) { saves += item.pending; });
    test::await(book().deleteGroup(s("nope")));
    EXPECT_EQ(saves, 0);

    test::await(book().deleteGroup(s("A")));
    // h1, h2, the subgroup C and the deletion of A itself make four.
    EXPECT_EQ(saves, 4);
    for (const char *id : {"h1", "h2"}) {
        SCOPED_TRACE(id);
        // Hosts directly in the deleted group end up with no group; they do not move to its parent
        // as the subgroup does.
        EXPECT_FALSE(stored(id).contains("group_id"));
        // Losing the group is no address change, so no stamp appears.
        EXPECT_FALSE(stored(id).contains("address_changed_at"));
    }
    EXPECT_EQ(book().host(s("h3"))->groupId, s("C"));
    // C moves up from A to P and keeps its name and number.
    EXPECT_EQ(book().group(s("C")), (HostGroup{s("C"), s("fra"), s("P"), 1}));
    EXPECT_EQ(book().group(s("A")), std::nullopt);
    EXPECT_TRUE(a->items->item(s("A"))->deleted);
    EXPECT_EQ(book().groupPath(s("C")), s("prod › fra"));
}

TEST_F(HostBookTest, ListsLookupsAndCounts)
{
    // Groups whose parents loop back: each name once, outermost first.
    save(HostGroup{s("g1"), s("one"), s("g3")});
    save(HostGroup{s("g2"), s("two"), s("g1")});
    save(HostGroup{s("g3"), s("three"), s("g2"), -1});
    // From g2 the parents run g1, g3 and then g2 again, where the walk stops. Turned round, that
    // gives three, one, two.
    EXPECT_EQ(book().groupPath(s("g2")), s("three › one › two"));
    EXPECT_EQ(book().groupPath(std::nullopt), QString());
    EXPECT_EQ(book().groupPath(s("gone")), QString());
    // The -1 puts g3 ahead of the two groups that have no number of their own.
    EXPECT_EQ(idsOf(book().groups()), (QStringList{s("g3"), s("g1"), s("g2")}));

    Host db = hostNamed("h1", "db");
    db.tags = QStringList{s("db"), s("web")};
    Host web = hostNamed("h2", "Web");
    web.tags = QStringList{s("web")};
    save(db);
    save(web);
    save(hostNamed("h3", "api"));
    // The tag used more often comes first, although "db" precedes "web" by letter.
    EXPECT_EQ(book().tagCounts(), (QList<TagCount>{{s("web"), 2}, {s("db"), 1}}));
    // Letter case does not count in the order; otherwise "Web" would come before "api".
    EXPECT_EQ(idsOf(book().hosts()), (QStringList{s("h3"), s("h1"), s("h2")}));

    test::await(book().saveKnownHost(KnownHost{s("k1"), s("host"), 22, s("ssh-ed25519"), s("SHA256:x")}));
    // The host name is matched in any letter case, the port exactly.
    EXPECT_EQ(book().knownFor(s("HOST"), 22)->id, s("k1"));
    EXPECT_EQ(book().knownFor(s("host"), 2222), std::nullopt);

    test::await(book().saveKey(SshKey{s("k-b"), s("b"), s("ed25519")}));
    test::await(book().saveKey(SshKey{s("k-a"), s("a"), s("token")}));
    EXPECT_EQ(idsOf(book().keys()), (QStringList{s("k-a"), s("k-b")}));
    test::await(book().deleteKey(s("k-b")));
    test::await(book().deleteKnownHost(s("k1")));
    EXPECT_EQ(idsOf(book().keys()), QStringList{s("k-a")});
    EXPECT_TRUE(book().knownHosts().isEmpty());

    // An item that does not open is left out, and the book, whose lists stay as they were, tells
    // of no change.
    QSignalSpy rebuilt(&book(), &HostBook::changed);
    // Pushed straight to the service, past the book and the cipher, so the next sync brings in an
    // item that cannot be opened.
    test::await(a->sync.itemsClient->push({PushChange{s("h-sealed"), ItemKind::host, 0, s("AAAA")}}));
    test::await(a->items->syncNow());
    ASSERT_TRUE(a->items->item(s("h-sealed")));
    EXPECT_EQ(a->items->item(s("h-sealed"))->data, std::nullopt);
    EXPECT_EQ(rebuilt.count(), 0);
    EXPECT_EQ(book().hosts().size(), 3);
    EXPECT_EQ(book().host(s("h-sealed")), std::nullopt);
}

TEST_F(HostBookTest, WritesNeedASignedInVaultAndReachTheOtherMachine)
{
    b = newApp();
    ASSERT_FALSE(b->hosts->ready());
    HostBook &out = *b->hosts;
    // Kept as functions so that each write begins inside the try below.
    const std::function<QCoro::Task<>()> writes[] = {
        [&] { return out.saveHost(hostNamed("h1", "web")); },
        [&] { return out.saveKey(SshKey{s("k1")}); },
        [&] { return out.saveKnownHost(KnownHost{s("n1")}); },
        [&] { return out.saveGroup(HostGroup{s("g1")}); },
        [&] { return out.deleteHost(s("h1")); },
        [&] { return out.deleteKey(s("k1")); },
        [&] { return out.deleteKnownHost(s("n1")); },
    };
    for (const auto &write : writes) {
        // Stays empty when a write does not throw, which then fails the comparison.
        QString refusal;
        try {
            test::await(write());
        } catch (const StateError &e) {
            refusal = e.message();
        }
        EXPECT_EQ(refusal, s("보관함이 열리지 않았다"));
    }

    b->signIn();
    // The vault made on the first machine is opened here with its recovery key, so this machine
    // can read what the first one seals.
    ASSERT_TRUE(test::await(b->vault->openWithRecovery(*recovery)));
    b->waitRunning();
    EXPECT_TRUE(b->hosts->ready());
    save(hostNamed("h1", "web"));
    // The host travels through the service, so its arrival has to be waited for.
    ASSERT_TRUE(test::spinUntil([&] { return b->hosts->host(s("h1")).has_value(); }));
    EXPECT_EQ(b->hosts->host(s("h1"))->name, s("web"));
}

} // namespace
} // namespace vt::host_book_test
