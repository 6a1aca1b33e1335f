/*
 * Drives TermItemsClient through pulls, pushes and revision lists, checking the requests the
 * service recorded and the values or exceptions the caller gets. Where a test needs odd JSON or an
 * error status, it queues a canned answer that the next matching request takes. The remaining
 * calls reach the fixture's service, which keeps state, so the outcome of a push there depends on
 * the pushes before it.
 */
#include "data/remote/term_items_client.h"

#include "account_service_fixture.h"
#include "domain/models/api_failure.h"

namespace vt {
namespace {

using test::CannedAnswer;

class TermItemsClientTest : public test::AccountServiceFixture
{
protected:
    void answerPull(const std::string &body) { service.answerNext("GET", "/api/items", CannedAnswer{200, body}); }

    std::unique_ptr<TermItemsClient> items;
    void SetUp() override
    {
        AccountServiceFixture::SetUp();
        items = std::make_unique<TermItemsClient>(*api);
    }
};

TEST_F(TermItemsClientTest, PullReadsPagesAndSkipsUnknownKinds)
{
    // Just "b" survives: "a" has an unknown kind and "c" has none. Its rev 2.7 is cut to 2, and
    // has_more reads as false because "yes" is not a boolean. last_seq stays 9 although "c" was
    // skipped, so a caller continuing from there moves past the skipped rows.
    answerPull(
        R"({"items":[{"id":"a","kind":"future","rev":1,"seq":7,"ciphertext":"x"},)"
        R"({"id":"b","kind":"ssh_key","rev":2.7,"seq":8,"ciphertext":"y","deleted":true,"device_id":"d1","updated_at":"2024-05-01T09:30:00.123Z"},)"
        R"({"id":"c","rev":1,"seq":9,"ciphertext":"z"}],"last_seq":9,"has_more":"yes"})");
    const PullPage page = test::await(items->pull(0));
    EXPECT_EQ(only("GET", "/api/items").target, "/api/items?after=0");
    ASSERT_EQ(page.items.size(), 1u);
    EXPECT_EQ(page.items[0],
              (RemoteItem{QStringLiteral("b"), ItemKind::sshKey, 2, 8,
                  QStringLiteral("y"), true,
                                 QStringLiteral("d1"), Instant::parseIso(QStringLiteral("2024-05-01T09:30:00.123Z"))}));
    EXPECT_EQ(page.lastSeq, 9);
    EXPECT_FALSE(page.hasMore);

    // Without last_seq the page repeats the `after` it was asked for, here 41, so an empty answer
    // does not send a caller back to 0.
    answerPull(R"({"items":[],"has_more":true})");
    const PullPage again = test::await(items->pull(41));
    EXPECT_EQ(again.lastSeq, 41);
    EXPECT_TRUE(again.hasMore);

    // A fractional rev is cut, but a rev sent as a string fails the whole pull; the item is not
    // skipped like one of unknown kind.
    answerPull(R"({"items":[{"id":"b","kind":"host","rev":"2","seq":8,"ciphertext":"y"}]})");
    EXPECT_THROW(test::await(items->pull(0)), JsonReadError);
}

TEST_F(TermItemsClientTest, AnAnswerNestedTooDeepFailsThePullAndTheNextPullWorks)
{
    // 100,000 levels (200 KB): reading, copying or writing it would recurse that deep.
    answerPull("{\"items\":" + std::string(100'000, '[') + std::string(100'000, ']') + "}");
    // The status is 200, yet the caller sees ApiOffline and not the JsonReadError that well-formed
    // JSON with a wrong field gives.
    try {
        test::await(items->pull(0));
        FAIL() << "pulled";
    } catch (const ApiOffline &e) {
        EXPECT_EQ(e.cause, QStringLiteral("body is not usable JSON: JSON nested deeper than 64 levels"));
    }
    answerPull(R"({"items":[],"last_seq":3})");
    EXPECT_EQ(test::await(items->pull(0)).lastSeq, 3);
}

TEST_F(TermItemsClientTest, PushSendsTheChangesAndReadsEachResult)
{
    // Three changes against the service: a new item, a stale base (conflict) and an unknown item.
    const auto first =
        test::await(items->push({PushChange{QStringLiteral("h1"), ItemKind::host, 0, QStringLiteral("c1")}}));
    ASSERT_EQ(first.size(), 1u);
    EXPECT_EQ(std::get<PushAccepted>(first[0]), (PushAccepted{QStringLiteral("h1"), 1, 1}));
    service.clearRequests();

    // A refused change does not stop the ones after it. "h1" stands at rev 1, so base 0 conflicts
    // while base 1 in the last change fits and gives rev 2. That change also gets seq 2, right
    // after the first push's 1, so the two refused ones used up no number.
    const std::vector<PushChange> changes{
        PushChange{QStringLiteral("h1"), ItemKind::host, 0, QStringLiteral("c2"), true, false, false},
                   PushChange{QStringLiteral("g9"), ItemKind::knownHost, 3, QStringLiteral("c3"), false, true, true},
                              PushChange{QStringLiteral("h1"), ItemKind::host, 1, QStringLiteral("c4")},
                   };
    const auto results = test::await(items->push(changes));
    // The flags deleted, lost and resolved are written when true and left out when false. The
    // comparison is on the raw text, so key order counts too.
    EXPECT_EQ(only("POST", "/api/items/changes").body,
              R"({"changes":[{"id":"h1","kind":"host","base_rev":0,"ciphertext":"c2","deleted":true},)"
              R"({"id":"g9","kind":"known_host","base_rev":3,"ciphertext":"c3","lost":true,"resolved":true},)"
              R"({"id":"h1","kind":"host","base_rev":1,"ciphertext":"c4"}]})");
    ASSERT_EQ(results.size(), 3u);
    EXPECT_EQ(std::get<PushConflict>(results[0]),
              (PushConflict{QStringLiteral("h1"), 1, QStringLiteral("c1"), false, test::kFixtureDevice}));
    EXPECT_EQ(std::get<PushInvalid>(results[1]), PushInvalid{QStringLiteral("g9")});
    EXPECT_EQ(std::get<PushAccepted>(results[2]), (PushAccepted{QStringLiteral("h1"), 2, 2}));

    // A conflict without the server's copy fails the whole call.
    service.answerNext(
        "POST", "/api/items/changes",
        CannedAnswer{
            200,
            R"({"results":[{"ok":true,"id":"a","rev":1,"seq":1},{"ok":false,"code":"ITEM_REV_CONFLICT","id":"b","rev":2}]})"});
    EXPECT_THROW(test::await(items->push(changes)), JsonReadError);
    // An answer without "results" reads as an empty list although three changes were sent, so
    // callers cannot count on one result per change.
    service.answerNext("POST", "/api/items/changes", CannedAnswer{200, R"({})"});
    EXPECT_TRUE(test::await(items->push(changes)).empty());
}

TEST_F(TermItemsClientTest, RevisionsEncodeTheIdAndKeepTheServiceOrder)
{
    const QString id = QStringLiteral("a b/c");
    test::await(items->push({PushChange{id, ItemKind::secretSet, 0, QStringLiteral("v1")}}));
    test::await(items->push({PushChange{id, ItemKind::secretSet, 1, QStringLiteral("v2"), true}}));
    test::await(items->push({PushChange{id, ItemKind::secretSet, 2, QStringLiteral("lost"), false, true}}));
    const auto revisions = test::await(items->revisions(id));
    // The slash inside the id must go out as %2F, or it would split the path. The service records
    // the path decoded, hence the two spellings.
    EXPECT_EQ(only("GET", "/api/items/a b/c/revisions").target, "/api/items/a%20b%2Fc/revisions");
    ASSERT_EQ(revisions.size(), 3u);
    EXPECT_EQ(revisions[0].ciphertext, QStringLiteral("lost"));
    EXPECT_TRUE(revisions[0].lostConflict);
    EXPECT_EQ(revisions[1].rev, 2);
    EXPECT_TRUE(revisions[1].deleted);
    EXPECT_EQ(revisions[2].rev, 1);
    EXPECT_EQ(revisions[2].deviceId, test::kFixtureDevice);
    EXPECT_TRUE(revisions[2].createdAt.has_value());

    service.answerNext("GET", "/api/items/x/revisions", CannedAnswer{404, R"({"error":"ITEM_NOT_FOUND"})"});
    try {
        test::await(items->revisions(QStringLiteral("x")));
        FAIL() << "no failure";
    } catch (const ApiFailure &f) {
        EXPECT_EQ(f.error, QStringLiteral("ITEM_NOT_FOUND"));
    }
    EXPECT_EQ(items->socketInfo(), (SocketInfo{QStringLiteral("/events"), false}));
}

} // namespace
} // namespace vt
