// Syncing a host book from another machine: N hosts (1,000 / 10,000 / 50,000) already on the local
// account service (in this process, on loopback), pulled by a machine that has none.
//
//   ours: a fresh app instance's item sync (real database file, real cipher, the items client over
//         HTTP) with a host book and a secret book over it: from `ItemSync::start` until the book
//         lists all N hosts and the pull has ended. Counters: hosts_per_s; ui_max_ms, the longest
//         stretch in which a 1 ms timer of the UI thread could not fire; heap_per_host_b, the heap
//         the pulled state holds per host beyond the item cache (measured once, on the last
//         iteration: the heap in use after the pull, minus before, minus what the same N cached
//         copies alone take); live_item_b, what one more copy of the live hosts takes per host
//         (the opened JSON objects, the larger part of the former).
//   fetch: the pages alone, fetched with the same items client: the share of the service (which
//         compresses every answer) and the transport in both of the others.
//   ref:  the bare work of the same sync, once each, on the main thread: the same pages fetched
//         with the same items client, every value opened (`openNow`), parsed and read as a Host,
//         one stable sort by lower-case name, and the N rows upserted into "items_cache" of a file
//         with the same schema in one transaction with raw SQLite (prepare / bind / step).
//
// Crossing threads (database thread, HTTP server): real time. Setting up the service and the
// instances is outside the timed region.
#include "app/hosts/host_book.h"
#include "app/hosts/secret_book.h"
#include "app/sync/item_sync.h"
#include "data/crypto/aes_gcm_vault_cipher.h"
#include "data/local/local_database.h"
#include "data/local/sql_item_store.h"
#include "data/remote/term_items_client.h"
#include "data/secure/secret_service_session_store.h"
#include "domain/ports/session_store.h"
#include "domain/rules/vault_aad.h"
#include "main/account_services.h"
#include "main/foundation.h"
#include "main/sync_services.h"
#include "qt_bench_main.h"
#include "support/async.h"
#include "support/fake_browser.h"
#include "support/fake_clock.h"
#include "support/local_account_service.h"
#include "support/memory_secure_storage.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <malloc.h>
#include <memory>
#include <random>
#include <sqlite3.h>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

using namespace vt;

const QString kAccount = QStringLiteral("acct-0001");
const QString kVault = QStringLiteral("vault-bench");

SecretBytes vaultKey()
{
    return SecretBytes(QByteArray(32, '\x42'));
}

// One app instance as start-up wires its sync area, on its own support folder and device.
struct Instance {
    Instance(test::LocalAccountService &service, test::FakeBrowser &browser, test::FakeClock &clock)
        : deviceId(QUuid::createUuid().toString(QUuid::WithoutBraces))
        , foundation(clock, originsOf(service))
        , account(foundation)
        , areas(foundation, account, SyncServices::Options{std::chrono::hours(24)})
    {
        auto storage = std::make_unique<test::MemorySecureStorage>();
        storage->items[SecretServiceSessionStore::deviceIdKey] = deviceId;
        foundation.useSecureStorage(std::move(storage));
        foundation.hostName = QStringLiteral("bench");
        foundation.supportDir = dir.path();
        account.buildSessionStore();
        account.buildLogin(browser);
        account.buildClients();
        const auto t = service.signInDirectly();
        test::await(account.sessionStore->write(Session{QString::fromStdString(t.access),
                                                        QString::fromStdString(t.refresh), accountOf()}));
        foundation.buildDatabase(dir.path());
        test::await(foundation.database->open());
        areas.buildItemSync();
        hosts = std::make_unique<HostBook>(*areas.items, clock);
        secrets = std::make_unique<SecretBook>(*areas.items, [](void *out, std::size_t size) {
            std::memset(out, 7, size);
        });
    }
    ~Instance()
    {
        test::await(areas.items->stop());
        secrets.reset();
        hosts.reset();
        areas.items.reset();
        test::drainEvents();
        test::await(foundation.database->close());
    }
    static ServiceOrigins originsOf(test::LocalAccountService &service)
    {
        const QUrl origin(QString::fromStdString(service.origin()));
        return ServiceOrigins{origin, origin, origin};
    }
    static Account accountOf() { return Account{kAccount, QStringLiteral("dev@velmar.local"), std::nullopt}; }
    QString dbFile() const { return dir.filePath(QStringLiteral("velmar_term.sqlite")); }

    QTemporaryDir dir;
    QString deviceId;
    Foundation foundation;
    AccountServices account;
    SyncServices areas;
    std::unique_ptr<HostBook> hosts;
    std::unique_ptr<SecretBook> secrets;
};

// A host as a person's book holds it: a few fields, some tags, a memo.
Json hostJson(std::mt19937 &rng, int n)
{
    static const char *const words[] = {"web", "db", "cache", "api", "batch", "edge", "vpn", "mail"};
    Json tags = Json::array();
    for (int t = 0; t < 2; ++t)
        tags.push_back(words[rng() % 8]);
    return Json{{"name", std::string(words[rng() % 8]) + "-" + std::to_string(rng() % 100000)},
                {"address", "10." + std::to_string(n / 65536 % 256) + "." + std::to_string(n / 256 % 256) + "." +
                                std::to_string(n % 256)},
                {"port", 22},
                {"username", "ubuntu"},
                {"auth", "key"},
                {"key_id", "key-1"},
                {"grade", (n % 3) ? "dev" : "prod"},
                {"tags", tags},
                {"memo", "rack " + std::to_string(n % 40)}};
}

// The service with N hosts on it, pushed by a machine of their own.
struct Seeded {
    explicit Seeded(int count)
        : n(count)
    {
        if (!service.start())
            throw std::runtime_error("the local account service did not start");
        seeder = std::make_unique<Instance>(service, browser, clock);
        AesGcmVaultCipher &cipher = *seeder->areas.itemCipher;
        const SecretBytes key = vaultKey();
        std::mt19937 rng(20261216);
        for (int at = 0; at < n; at += ItemSync::batchSize) {
            std::vector<PushChange> batch;
            for (int i = at; i < std::min(n, at + ItemSync::batchSize); ++i) {
                const QString id = QStringLiteral("host-%1").arg(i);
                batch.push_back(PushChange{id, ItemKind::host, 0,
                                           cipher.sealNow(key.view(), dumpJson(hostJson(rng, i)),
                                                          itemAad(kAccount, QStringLiteral("host"), id, 1)),
                                           false, false, false});
            }
            test::await(seeder->areas.itemsClient->push(std::move(batch)));
        }
    }

    int n;
    test::LocalAccountService service;
    test::FakeBrowser browser;
    test::FakeClock clock;
    std::unique_ptr<Instance> seeder;
};

// Kept until the benchmarks end, while the application still runs.
std::map<int, std::unique_ptr<Seeded>> allSeeded;

Seeded &seeded(int n)
{
    auto &slot = allSeeded[n];
    if (!slot)
        slot = std::make_unique<Seeded>(n);
    return *slot;
}

std::size_t heapInUse()
{
    malloc_trim(0);
    return mallinfo2().uordblks;
}

void hostSync_ours(benchmark::State &state)
{
    Seeded &s = seeded(int(state.range(0)));
    double uiMax = 0;
    double perHost = 0;
    double liveCopy = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::size_t heapBefore = heapInUse();
        auto receiver = std::make_unique<Instance>(s.service, s.browser, s.clock);
        ItemSync &items = *receiver->areas.items;
        // The longest time the UI thread let a 1 ms timer wait.
        QElapsedTimer sinceTick;
        qint64 longest = 0;
        QTimer ticker;
        ticker.setInterval(1);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longest = std::max(longest, sinceTick.restart());
        });
        state.ResumeTiming();

        sinceTick.start();
        ticker.start();
        test::await(items.start(Instance::accountOf(), vaultKey(), receiver->deviceId, kVault));
        const bool done = test::spinUntil(
            [&] { return receiver->hosts->hostCount() == s.n && items.syncedAt() && !items.busy(); },
            std::chrono::minutes(10));
        ticker.stop();

        state.PauseTiming();
        if (!done)
            state.SkipWithError("the book did not fill");
        uiMax = std::max(uiMax, double(longest));
        // What the pulled state holds beyond the cached copies themselves.
        const std::size_t heapAfter = heapInUse();
        std::vector<RemoteItem> cacheAlone = test::await(receiver->areas.itemStore->cached(kAccount));
        const std::size_t heapWithCopy = heapInUse();
        const double cacheBytes = double(heapWithCopy) - double(heapAfter);
        cacheAlone.clear();
        cacheAlone.shrink_to_fit();
        perHost = (double(heapAfter) - double(heapBefore) - cacheBytes) / s.n;
        // Of that, the opened items themselves: copies of the live hosts (their JSON objects).
        {
            const std::size_t heapBeforeCopy = heapInUse();
            const std::vector<LiveItem> live = items.ofKind(ItemKind::host);
            liveCopy = (double(heapInUse()) - double(heapBeforeCopy)) / s.n;
        }
        receiver.reset();
        state.ResumeTiming();
    }
    state.counters["hosts_per_s"] = benchmark::Counter(double(s.n), benchmark::Counter::kIsIterationInvariantRate);
    state.counters["ui_max_ms"] = uiMax;
    state.counters["heap_per_host_b"] = perHost;
    state.counters["live_item_b"] = liveCopy;
}

// The pages alone, as the items client fetches them: what the service and the transport cost.
std::vector<RemoteItem> fetchAll(TermItemsClient &client)
{
    std::vector<RemoteItem> items;
    std::int64_t after = 0;
    for (;;) {
        PullPage page = test::await(client.pull(after));
        after = page.lastSeq;
        const bool more = page.hasMore && !page.items.empty();
        std::move(page.items.begin(), page.items.end(), std::back_inserter(items));
        if (!more)
            break;
    }
    return items;
}

void hostSync_fetch(benchmark::State &state)
{
    Seeded &s = seeded(int(state.range(0)));
    for (auto _ : state) {
        std::vector<RemoteItem> items = fetchAll(*s.seeder->areas.itemsClient);
        if (int(items.size()) != s.n)
            state.SkipWithError("not every host came");
    }
    state.counters["hosts_per_s"] = benchmark::Counter(double(s.n), benchmark::Counter::kIsIterationInvariantRate);
}

void check(int rc, sqlite3 *db, int want = SQLITE_OK)
{
    if (rc != want)
        throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
}

void hostSync_ref(benchmark::State &state)
{
    Seeded &s = seeded(int(state.range(0)));
    AesGcmVaultCipher &cipher = *s.seeder->areas.itemCipher;
    TermItemsClient &client = *s.seeder->areas.itemsClient;
    const SecretBytes key = vaultKey();
    for (auto _ : state) {
        state.PauseTiming();
        // A file with the app's schema, opened raw as the app's database thread opens it.
        auto blank = std::make_unique<Instance>(s.service, s.browser, s.clock);
        const QByteArray file = blank->dbFile().toUtf8();
        sqlite3 *db = nullptr;
        check(sqlite3_open(file.constData(), &db), db);
        check(sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr), db);
        state.ResumeTiming();

        const std::vector<RemoteItem> items = fetchAll(client);
        std::vector<std::pair<QString, Host>> hosts;
        hosts.reserve(items.size());
        for (const RemoteItem &item : items) {
            const std::optional<QByteArray> plain =
                cipher.openNow(key.view(), item.ciphertext, itemAad(kAccount, QStringLiteral("host"), item.id, item.rev));
            Host h = Host::fromJson(item.id, parseJson(plain.value()));
            QString lowered = h.name.toLower();
            hosts.emplace_back(std::move(lowered), std::move(h));
        }
        std::stable_sort(hosts.begin(), hosts.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        benchmark::DoNotOptimize(hosts.data());

        check(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), db);
        sqlite3_stmt *stmt = nullptr;
        check(sqlite3_prepare_v2(db,
                                 "INSERT INTO items_cache (account_id, id, kind, rev, seq, ciphertext, deleted, "
                                 "device_id, updated_at) VALUES (?,?,?,?,?,?,?,?,?) ON CONFLICT (account_id, id) DO "
                                 "UPDATE SET kind=excluded.kind, rev=excluded.rev, seq=excluded.seq, "
                                 "ciphertext=excluded.ciphertext, deleted=excluded.deleted, "
                                 "device_id=excluded.device_id, updated_at=excluded.updated_at",
                                 -1, &stmt, nullptr),
              db);
        const QByteArray account = kAccount.toUtf8();
        for (const RemoteItem &item : items) {
            const QByteArray id = item.id.toUtf8();
            const QByteArray sealed = item.ciphertext.toUtf8();
            const QByteArray device = item.deviceId.value_or(QString()).toUtf8();
            const QByteArray at = item.updatedAt ? item.updatedAt->toIso().toUtf8() : QByteArray();
            sqlite3_bind_text(stmt, 1, account.constData(), int(account.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 2, id.constData(), int(id.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 3, "host", 4, SQLITE_STATIC);
            sqlite3_bind_int64(stmt, 4, item.rev);
            sqlite3_bind_int64(stmt, 5, item.seq);
            sqlite3_bind_text(stmt, 6, sealed.constData(), int(sealed.size()), SQLITE_TRANSIENT);
            sqlite3_bind_int(stmt, 7, item.deleted ? 1 : 0);
            sqlite3_bind_text(stmt, 8, device.constData(), int(device.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 9, at.constData(), int(at.size()), SQLITE_TRANSIENT);
            check(sqlite3_step(stmt), db, SQLITE_DONE);
            sqlite3_reset(stmt);
        }
        sqlite3_finalize(stmt);
        check(sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr), db);

        state.PauseTiming();
        sqlite3_close(db);
        blank.reset();
        state.ResumeTiming();
    }
    state.counters["hosts_per_s"] = benchmark::Counter(double(s.n), benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK(hostSync_ours)->Arg(1000)->Arg(10000)->Arg(50000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(hostSync_ref)->Arg(1000)->Arg(10000)->Arg(50000)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(hostSync_fetch)->Arg(1000)->Arg(10000)->Arg(50000)->UseRealTime()->Unit(benchmark::kMillisecond);

// The services need an application for their event loop; the seeded books go while it still exists.
int main(int argc, char **argv)
{
    return qt_bench::run(argc, argv, [] { allSeeded.clear(); });
}
