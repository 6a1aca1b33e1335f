// A large pull from another machine into the host book: announced page by page, and the book ends
// as a whole rebuild would have built it.
#include "app/hosts/host_book.h"
#include "app/hosts/secret_book.h"

#include "data/crypto/aes_gcm_vault_cipher.h"
#include "data/local/sql_item_store.h"
#include "data/remote/term_items_client.h"
#include "domain/rules/vault_aad.h"
#include "support/app_instance.h"
#include "support/qt_printers.h"

#include <QSignalSpy>

#include <algorithm>

namespace vt::host_book_pull_test {
namespace {

QString hostId(int n)
{
    return QStringLiteral("h%1").arg(n, 5, 10, QLatin1Char('0'));
}

// Names repeat (in other letter cases too), so equal names must keep the item sync's order.
std::string nameOf(int n)
{
    const int shown = (n * 7919) % 1500;
    return (n % 3 == 0 ? "Web-" : "web-") + std::to_string(shown);
}

class HostBookPullTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        test::startTwoMachines(service, browser, clock, a, b);
    }
    void TearDown() override
    {
        b.reset();
        a.reset();
    }

    // Changes as another machine makes them: sealed with the vault key for their revision and
    // pushed in the service's batches by `b`, past its item sync.
    struct Change {
        QString id;
        std::int64_t base = 0;
        Json data;
        bool deleted = false;
    };
    void pushAsAnotherMachine(const std::vector<Change> &changes)
    {
        const SecretBytes &key = *b->vault->vaultKey();
        AesGcmVaultCipher &cipher = *b->sync.itemCipher;
        for (std::size_t at = 0; at < changes.size(); at += ItemSync::batchSize) {
            std::vector<PushChange> batch;
            for (std::size_t i = at; i < std::min(changes.size(), at + ItemSync::batchSize); ++i) {
                const Change &c = changes[i];
                const QString aad = itemAad(test::kAppAccount, QStringLiteral("host"), c.id, c.base + 1);
                batch.push_back(PushChange{c.id, ItemKind::host, c.base, cipher.sealNow(key.view(), dumpJson(c.data), aad),
                                           c.deleted, false, false});
            }
            const std::vector<PushResult> results = test::await(b->sync.itemsClient->push(std::move(batch)));
            for (const PushResult &r : results)
                ASSERT_TRUE(std::holds_alternative<PushAccepted>(r));
        }
    }

    // The book as a whole rebuild makes it: the live hosts, stably sorted by lower-case name.
    QStringList rebuiltOrder() const
    {
        std::vector<Host> hosts;
        for (const LiveItem &item : a->items->ofKind(ItemKind::host))
            if (item.data)
                hosts.push_back(Host::fromJson(item.id, *item.data));
        std::stable_sort(hosts.begin(), hosts.end(),
                         [](const Host &x, const Host &y) { return x.name.toLower() < y.name.toLower(); });
        QStringList ids;
        for (const Host &h : hosts)
            ids.append(h.id);
        return ids;
    }

    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    std::unique_ptr<test::AppInstance> a;
    std::unique_ptr<test::AppInstance> b;
};

TEST_F(HostBookPullTest, TwoThousandHostsArriveInFewChangesAndTheBookEndsAsARebuildWouldBuildIt)
{
    HostBook &book = *a->hosts;
    const auto host = [](const std::string &name) { return Json{{"name", name}, {"address", "10.0.0.1"}}; };

    // 100 hosts this machine already knows; one of them it changes while its upload fails.
    std::vector<Change> known;
    for (int n = 0; n < 100; ++n)
        known.push_back({hostId(n), 0, host(nameOf(n))});
    pushAsAnotherMachine(known);
    test::await(a->items->syncNow());
    ASSERT_EQ(book.hostCount(), 100);
    service.answerNext("POST", "/api/items/changes", {503, R"({"error":"UNAVAILABLE"})"});
    Host mine = *book.host(hostId(7));
    mine.name = QStringLiteral("mine");
    test::await(book.saveHost(mine));
    ASSERT_TRUE(test::spinUntil([&] { return a->items->pushFailed(); }));

    // Meanwhile the other machine adds 1,900 hosts, renames and deletes some known ones, adds and
    // deletes some of its own, and changes the host this machine changed.
    service.holdNext("GET", "/api/items");
    std::vector<Change> changes;
    for (int n = 100; n < 2000; ++n)
        changes.push_back({hostId(n), 0, host(nameOf(n))});
    QStringList renamed;
    QStringList gone;
    for (int n = 10; n < 40; ++n) {
        changes.push_back({hostId(n), 1, host("renamed-" + std::to_string(99 - n))});
        renamed.append(hostId(n));
    }
    for (int n = 40; n < 60; ++n) {
        changes.push_back({hostId(n), 1, Json::object(), true});
        gone.append(hostId(n));
    }
    for (int n = 1900; n < 1910; ++n) {
        changes.push_back({hostId(n), 1, Json::object(), true});
        gone.append(hostId(n));
    }
    changes.push_back({hostId(7), 1, host("theirs")});
    pushAsAnotherMachine(changes);

    // Their announcements wake one pull, held until every change is in: then it takes 2,000
    // items in pages of 500.
    ASSERT_TRUE(test::spinUntil([&] { return service.heldRequests() == 1; }));
    QSignalSpy bookChanges(&book, &HostBook::changed);
    QSignalSpy hostChanges(&book, &HostBook::hostsChanged);
    QSignalSpy announced(a->items.get(), &ItemSync::itemsChanged);
    QSignalSpy secretChanges(a->secrets.get(), &SecretBook::changed);
    service.releaseHeld();
    test::await(a->items->syncNow());
    ASSERT_TRUE(test::spinUntil([&] { return !a->items->busy() && !a->items->conflicts().empty(); }));

    // A page, or a slice of one on a slow machine, is one change: never one per item.
    EXPECT_LE(announced.count(), 40);
    EXPECT_LE(bookChanges.count(), announced.count() + 2);
    EXPECT_EQ(secretChanges.count(), 0);
    QSet<QString> told;
    for (const QList<QVariant> &args : hostChanges)
        for (const QString &id : args.at(0).toStringList())
            told.insert(id);
    EXPECT_TRUE(told.contains(hostId(1999)));
    EXPECT_TRUE(told.contains(hostId(45)));
    EXPECT_FALSE(told.contains(hostId(1905))) << "added and deleted before the pull: never in the book";

    // The book: every host once, in the order a whole rebuild gives, each found at its place.
    const QList<Host> hosts = book.hosts();
    EXPECT_EQ(hosts.size(), 2000 - gone.size());
    EXPECT_EQ(book.hostCount(), hosts.size());
    QStringList order;
    for (qsizetype i = 0; i < hosts.size(); ++i) {
        order.append(hosts[i].id);
        ASSERT_EQ(book.hostIndex(hosts[i].id), i);
        ASSERT_EQ(book.host(hosts[i].id), hosts[i]);
    }
    EXPECT_EQ(order, rebuiltOrder());
    // Each page went to the database whole: a row for every host (deleted ones too) and the
    // account's settings item.
    EXPECT_EQ(test::await(a->sync.itemStore->cached(test::kAppAccount)).size(), 2001u);
    for (const QString &id : gone) {
        EXPECT_EQ(book.host(id), std::nullopt) << id.toStdString();
        EXPECT_EQ(book.hostIndex(id), std::nullopt);
    }
    for (const QString &id : renamed)
        EXPECT_TRUE(book.host(id)->name.startsWith(QStringLiteral("renamed-"))) << id.toStdString();

    // The host both machines changed shows this machine's change until the person chooses.
    EXPECT_EQ(book.host(hostId(7))->name, QStringLiteral("mine"));
    ASSERT_EQ(a->items->conflicts().size(), 1u);
    EXPECT_EQ(a->items->conflicts()[0].id, hostId(7));
    EXPECT_EQ(a->items->conflicts()[0].remote->at("name"), "theirs");
    test::await(a->items->resolve(hostId(7), false));
    EXPECT_EQ(book.host(hostId(7))->name, QStringLiteral("theirs"));
    QStringList after;
    for (const Host &h : book.hosts())
        after.append(h.id);
    EXPECT_EQ(after, rebuiltOrder());
}

} // namespace
} // namespace vt::host_book_pull_test
