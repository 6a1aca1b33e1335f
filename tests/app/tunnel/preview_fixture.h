/*
 * Wires a preview book to a tunnel, an SQLite store and scripted port answers, with Cloudflare
 * routes for account A, zone Z, tunnel T and DNS record rec-1 in place. SetUp makes the tunnel and
 * the store first because the book is built from both. A test then links the account, creates
 * previews through the book and checks the outcome in memory, in the database, in the work log or
 * in the calls the fake API saw. The port script is shared with the book's prober, so a test can
 * change it while the book runs.
 */
#pragma once
// A signed-in app with the preview book over the fake Cloudflare API, the stand-in connector
// (tests/standins) and a real SQLite file; port probes through a scripted LocalPorts and the fake
// clock for the 5 s period.

#include "app/logs/work_log_book.h"
#include "app/tunnel/preview_book.h"
#include "app/tunnel/tunnel_rig.h"
#include "data/local/sql_preview_store.h"
#include "support/sqlite_cli.h"

#include <QMap>

#include <gtest/gtest.h>

#include <csignal>

namespace vt::test::previews {

using test::FakeCloudflare;
using OJson = FakeCloudflare::Json;

inline QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The name belongs to host "dev box" and the id from deviceId(): the host with a dash for its
// space, then the first eight characters of the id. Change the three together.
inline const char *const kTunnelName = "velmar-term-dev-box-1a2b3c4d";
inline const char *const kTarget = "T.cfargotunnel.com";

inline QCoro::Task<QString> deviceId()
{
    co_return s("1a2b3c4d-5e6f-4a7b-8c9d-0e1f2a3b4c5d");
}

// Answers as scripted (a port not scripted answers) and notes every port asked.
class ScriptedPorts final : public LocalPorts
{
public:
    QCoro::Task<std::vector<ListeningPort>> listening() override { co_return std::vector<ListeningPort>{}; }
    QCoro::Task<bool> answers(int port) override
    {
        // Noted before the answer is looked up, so a port scripted as dead is listed too, and a
        // port asked twice appears twice.
        asked->append(port);
        co_return answering->value(port, true);
    }
    // Shared because the prober itself moves into the book: the fixture keeps copies of both
    // pointers to read the asked ports and script answers afterwards.
    std::shared_ptr<QList<int>> asked = std::make_shared<QList<int>>();
    std::shared_ptr<QMap<int, bool>> answering = std::make_shared<QMap<int, bool>>();
};

inline OJson dnsRecord(const char *id, const char *type, const char *name, const char *content,
                       std::optional<const char *> comment = std::nullopt)
{
    OJson r{{"id", id}, {"type", type}, {"name", name}, {"content", content}, {"proxied", false}, {"ttl", 1}};
    // Without a comment the key is still present and holds JSON null, so the reader meets a null
    // rather than a missing field.
    r["comment"] = comment ? OJson(*comment) : OJson(nullptr);
    return r;
}

class PreviewBookTest : public test::TunnelRig
{
protected:
    void SetUp() override
    {
        // A fatal failure in the base SetUp returns from that function alone; the macro makes this
        // one return too, before a is dereferenced below.
        ASSERT_NO_FATAL_FAILURE(TunnelRig::SetUp());
        tunnel = makeTunnel(&deviceId, s("dev box"));
        store = std::make_unique<SqlPreviewStore>(*a->foundation.database);
        book = makeBook();
        routeApi();
    }
    void TearDown() override
    {
        // The tunnel's last change may still queue a load.
        if (tunnel)
            test::await(tunnel->stop());
        // GoogleTest runs TearDown even after SetUp failed, so tunnel and book may still be null.
        if (book)
            test::await(book->idle());
        book.reset();
        tearDownRest();
    }

    // Copies the shared pointers before the prober is moved away. A second call builds another
    // book on the same store and tunnel, and points asked and answering at the new prober, which
    // starts with no ports noted or scripted.
    std::unique_ptr<PreviewBook> makeBook()
    {
        auto scripted = std::make_unique<ScriptedPorts>();
        asked = scripted->asked;
        answering = scripted->answering;
        return std::make_unique<PreviewBook>(accountId, *client, *connection, s("dev box"), *a->logs, *store, *tunnel,
                                             clock, std::move(scripted));
    }
    void routeApi()
    {
        // The empty list says that no tunnel of this name exists, which leads to the POST below
        // and so to T.
        fake.route("GET", "accounts/A/cfd_tunnel", FakeCloudflare::ok(OJson::array()));
        fake.route("POST", "accounts/A/cfd_tunnel", FakeCloudflare::ok(OJson{{"id", "T"}, {"name", kTunnelName}}));
        fake.route("GET", "accounts/A/cfd_tunnel/T", FakeCloudflare::ok(OJson{{"id", "T"}, {"name", kTunnelName}}));
        fake.route("GET", "accounts/A/cfd_tunnel/T/token", FakeCloudflare::ok(OJson("run-token-1")));
        fake.route("PUT", "accounts/A/cfd_tunnel/T/configurations", FakeCloudflare::ok(OJson::object()));
        fake.route("GET", "zones/Z/dns_records", FakeCloudflare::ok(OJson::array()));
        // The answer is fixed: a record posted under another name still comes back as rec-1 for
        // dev.example.com.
        fake.route(
            "POST", "zones/Z/dns_records",
            FakeCloudflare::ok(dnsRecord("rec-1", "CNAME", "dev.example.com", kTarget, "velmar-term · dev box")));
        fake.route("DELETE", "zones/Z/dns_records/rec-1", FakeCloudflare::ok(OJson{{"id", "rec-1"}}));
    }
    // A token check that reaches account A with its one active zone Z and every probe answered.
    void routeTokenCheck()
    {
        fake.route("GET", "user/tokens/verify", FakeCloudflare::ok(OJson{{"id", "t"}, {"status", "active"}}));
        fake.route("GET", "accounts", FakeCloudflare::ok(OJson::array({{{"id", "A"}, {"name", "Acme"}}})));
        fake.route("GET", "zones",
                   FakeCloudflare::ok(OJson::array(
                       {{{"id", "Z"}, {"name", "example.com"}, {"status", "active"}, {"account", {{"id", "A"}}}}})));
        fake.route("GET", "zones/Z/settings/security_level", FakeCloudflare::ok(OJson{{"value", "medium"}}));
        fake.route("GET", "zones/Z/firewall/access_rules/rules", FakeCloudflare::ok(OJson::array()));
        fake.route("POST", "graphql", FakeCloudflare::graphqlData(OJson{{"viewer", {{"zones", OJson::array()}}}}));
    }
    void link()
    {
        const CfAccount acc{s("A"), s("Acme")};
        const CfCheck check{CfTokenStatus::active,
                            {acc},
                            acc,
                            {CfZone{s("Z"), s("example.com"), acc, true}, CfZone{s("Y"), s("old.net"), acc, false}},
                            {{CfPermission::zoneRead, true}}};
        // The assertion returns from link() alone, so a test that must not go on unlinked has to
        // check for the fatal failure itself.
        ASSERT_TRUE(test::await(connection->connect(s("api-token"), check)));
    }
    Preview create(const char *name, int port = 3000)
    {
        return test::await(book->create(s(name), port, s("Z"), s("example.com")));
    }
    Preview current(const QString &id) const
    {
        for (const Preview &p : book->previews()) {
            if (p.id == id)
                return p;
        }
        // ASSERT macros need a void function, so this records a failure and returns a default
        // Preview; the test runs on and fails at its end.
        ADD_FAILURE() << "no preview " << id.toStdString();
        return {};
    }
    std::vector<WorkLogEvent> logged(WorkLogType type)
    {
        test::await(a->logs->syncNow());
        std::vector<WorkLogEvent> found;
        for (const WorkLogEvent &e : test::await(a->logs->events(50)).events) {
            if (e.type == type)
                found.push_back(e);
        }
        return found;
    }
    // The columns go into the statement as written, so a comma-separated list works; several
    // values in a row come back joined by "|".
    QStringList rows(const char *columns)
    {
        return test::sqliteCli(a->dbFile(), s("SELECT ") + s(columns) + s(" FROM previews ORDER BY created_at;"));
    }
    std::vector<std::string> cloudflareCalls() const
    {
        std::vector<std::string> out;
        for (const std::string &call : fake.seen()) {
            // Drops the calls that look up, create or read the tunnel but keeps its configuration:
            // "GET accounts/A/cfd_tunnel/T/token" goes, while "PUT
            // accounts/A/cfd_tunnel/T/configurations" and "POST zones/Z/dns_records" stay, in the
            // order seen.
            if (call.find("cfd_tunnel") == std::string::npos || call.find("configurations") != std::string::npos)
                out.push_back(call);
        }
        return out;
    }
    std::string lastConfig() const
    {
        const auto puts = fake.requestsTo("PUT", "accounts/A/cfd_tunnel/T/configurations");
        return puts.empty() ? std::string() : puts.back().body;
    }
    // The connector tells of a connection once it runs (it starts on its own chain): the tunnel is
    // connected.
    void connectTunnel()
    {
        // The command is sent from inside the wait, so it is tried again until a running connector
        // takes it. The state needs a second wait because the printed line reaches the tunnel
        // later.
        ASSERT_TRUE(test::spinUntil([&] {
            return connector.command("out 2024-05-01T10:00:00Z INF Registered tunnel connection connIndex=0");
        }));
        ASSERT_TRUE(test::spinUntil([&] { return tunnel->state() == TunnelState::connected; }));
    }

    std::unique_ptr<SqlPreviewStore> store;
    std::unique_ptr<PreviewBook> book;
    std::shared_ptr<QList<int>> asked;
    std::shared_ptr<QMap<int, bool>> answering;
};

} // namespace vt::test::previews
