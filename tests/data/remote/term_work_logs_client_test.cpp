/*
 * Checks that work log queries, uploads and answers keep their exact form on the wire. Events and
 * lines take the same query but go to different paths, so the query test runs both with the same
 * cases. The upload test stores three logs on the fixture's service and then searches and pages
 * through them, so its later checks rely on the numbers and times given at the start.
 */
#include "data/remote/term_work_logs_client.h"

#include "account_service_fixture.h"
#include "domain/models/api_failure.h"

#include <QDateTime>
#include <QTimeZone>

namespace vt {
namespace {

using test::CannedAnswer;

class TermWorkLogsClientTest : public test::AccountServiceFixture
{
protected:
    void SetUp() override
    {
        AccountServiceFixture::SetUp();
        logs = std::make_unique<TermWorkLogsClient>(*api);
    }

    // The ciphertext is derived from the id, so an upload can be recognised in a body or a row.
    // Without `meta`, the body holds just id, time and ciphertext.
    static WorkLogUpload upload(const QString &id, std::int64_t ms, std::optional<WorkLogMeta> meta)
    {
        return WorkLogUpload{id, Instant::fromMillis(ms), QStringLiteral("sealed-") + id, std::move(meta)};
    }

    std::unique_ptr<TermWorkLogsClient> logs;
};

const std::int64_t kT0 = 1'714'555'800'000; // 2024-05-01T09:30:00.000Z

TEST_F(TermWorkLogsClientTest, QueriesSendTheirParametersInOrder)
{
    // `expected` is the raw query, so order and escaping both count. Times keep the precision they
    // need: kT0 + 123 ms ends in .123Z, while 456,789 µs past kT0 ends in .456789Z. Lists are
    // joined with commas and then escaped, so "p+1" and "p2" become p%2B1%2Cp2. Filters that are
    // not set leave no key behind, and the cursor comes last.
    struct Case {
        const char *name;
        WorkLogQuery query;
        std::optional<QString> cursor;
        std::string expected;
    } cases[] = {
        {"no filters", WorkLogQuery{}, std::nullopt, "limit=50"},
        {"every filter",
         WorkLogQuery{
             Instant::fromMillis(kT0 + 123),
             Instant::fromMicros(kT0 * 1000 + 456'789),
             QStringLiteral("h 1"),
                 QStringLiteral("ai"),
                     QStringLiteral("wr-1"),
                         QStringLiteral("s/1"),
                             {QStringLiteral("command"), QStringLiteral("ai_run")},
                              {QStringLiteral("p+1"), QStringLiteral("p2")}},
                              QStringLiteral("c=9"),
                                  "since=2024-05-01T09%3A30%3A00.123Z&until=2024-05-01T09%3A30%3A00.456789Z&host_id=h%"
                                  "201&actor=ai&request_id=wr-1"
                                  "&session_id=s%2F1&kinds=command%2Cai_run&words=p%2B1%2Cp2&limit=50&cursor=c%3D9"},
                     };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Drops the requests of the case before, so the checks below read this case's own queries.
        service.clearRequests();
        test::await(logs->events(c.query, c.cursor, 50));
        test::await(logs->lines(c.query, c.cursor, 50));
        EXPECT_EQ(only("GET", "/api/logs").rawQuery, c.expected);
        EXPECT_EQ(only("GET", "/api/log-lines").rawQuery, c.expected);
    }
}

TEST_F(TermWorkLogsClientTest, PushUploadsInUtcAndTheServiceFindsThemAgain)
{
    // A time taken as local time in Seoul still goes out as UTC with "Z".
    const QDateTime seoul(QDate(2024, 5, 1), QTime(18, 30), QTimeZone(9 * 3600));
    // The sixth value is left unset, and the body below has no key for it.
    const WorkLogMeta meta{QStringLiteral("command"),
        QStringLiteral("ai"), QStringLiteral("claude"),
                                  QStringLiteral("h1"), QStringLiteral("wr-1"), std::nullopt,
                                                                       {QStringLiteral("w1"), QStringLiteral("w2")}};
    // 18:30 at nine hours ahead of UTC is 09:30 UTC, so "e1" falls exactly on kT0. The other two
    // follow one and two seconds later, which fixes the order the paging checks expect.
    const std::vector<WorkLogUpload> uploads{
        upload(QStringLiteral("e1"), seoul.toMSecsSinceEpoch(), meta),
               upload(QStringLiteral("e2"), kT0 + 1000, WorkLogMeta{QStringLiteral("pair"), QStringLiteral("person")}),
                                     upload(QStringLiteral("e3"), kT0 + 2000, std::nullopt),
               };
    const auto seqs = test::await(logs->push(uploads));
    EXPECT_EQ(
        only("POST", "/api/logs").body,
        R"({"logs":[{"id":"e1","occurred_at":"2024-05-01T09:30:00.000Z","ciphertext":"sealed-e1","kind":"command",)"
        R"("actor_kind":"ai","ai_id":"claude","host_id":"h1","request_id":"wr-1","words":["w1","w2"]},)"
        R"({"id":"e2","occurred_at":"2024-05-01T09:30:01.000Z","ciphertext":"sealed-e2","kind":"pair","actor_kind":"person"},)"
        R"({"id":"e3","occurred_at":"2024-05-01T09:30:02.000Z","ciphertext":"sealed-e3"}]})");
    EXPECT_EQ(seqs, (std::map<QString, std::optional<std::int64_t>>{
                        {QStringLiteral("e1"), 1}, {QStringLiteral("e2"), 2}, {QStringLiteral("e3"), 3}}));
    // A repeated upload keeps its number.
    EXPECT_EQ(test::await(logs->push({uploads[1]}))[QStringLiteral("e2")], 2);

    // Of the three uploads just "e1" carries the word "w2", so one row must come back.
    WorkLogQuery byWords;
    byWords.words = {QStringLiteral("w2")};
    const auto found = test::await(logs->events(byWords, std::nullopt, 10));
    ASSERT_EQ(found.rows.size(), 1u);
    EXPECT_EQ(found.rows[0],
              (WorkLogRow{QStringLiteral("e1"), 1, Instant::fromMillis(kT0),
                                         QStringLiteral("sealed-e1"), test::kFixtureDevice, QStringLiteral("wr-1")}));

    // Newest first, paged by the service's cursor.
    const auto first = test::await(logs->events(WorkLogQuery{}, std::nullopt, 2));
    // With a limit of 2, the first page holds two of the three logs, starting at "e3", and a
    // cursor. The second holds "e1" and no cursor, which is how a caller knows to stop.
    ASSERT_EQ(first.rows.size(), 2u);
    EXPECT_EQ(first.rows[0].id, QStringLiteral("e3"));
    ASSERT_TRUE(first.nextCursor);
    const auto second = test::await(logs->events(WorkLogQuery{}, first.nextCursor, 2));
    ASSERT_EQ(second.rows.size(), 1u);
    EXPECT_EQ(second.rows[0].id, QStringLiteral("e1"));
    EXPECT_FALSE(second.nextCursor);

    WorkLogQuery person;
    person.actor = QStringLiteral("person");
    const auto lines = test::await(logs->lines(WorkLogQuery{}, std::nullopt, 10));
    ASSERT_EQ(lines.lines.size(), 3u);
    // Lines also run newest first, so index 2 is the oldest upload, "e1", the one with a request
    // id.
    EXPECT_EQ(lines.lines[2].requestId, QStringLiteral("wr-1"));
    EXPECT_EQ(lines.lines[2].rows.size(), 1u);
    EXPECT_EQ(test::await(logs->events(person, std::nullopt, 10)).rows.size(), 1u);
}

TEST_F(TermWorkLogsClientTest, MalformedAnswersFailTheCall)
{
    // One fault per body: a time that cannot be parsed, a missing seq, and a row that is a string
    // instead of an object. A bad row fails the call and is not skipped.
    const char *bodies[] = {
        R"({"data":[{"id":"e1","seq":1,"occurred_at":"yesterday","ciphertext":"c"}]})",
        R"({"data":[{"id":"e1","occurred_at":"2024-05-01T09:30:00.000Z","ciphertext":"c"}]})",
        R"({"data":["e1"]})",
    };
    for (const char *body : bodies) {
        SCOPED_TRACE(body);
        service.answerNext("GET", "/api/logs", CannedAnswer{200, body});
        EXPECT_THROW(test::await(logs->events(WorkLogQuery{}, std::nullopt, 5)), JsonReadError);
    }
    service.answerNext("POST", "/api/logs",
                       CannedAnswer{200, R"({"results":[{"id":"a","seq":null},{"id":"b","seq":4.0}]})"});
    // The map is built from the answer, not from the uploads: "b" was never sent and still
    // appears. A null seq keeps its id with no number, so callers must check the value as well as
    // the key, and 4.0 reads as 4.
    const auto seqs = test::await(logs->push({upload(QStringLiteral("a"), kT0, std::nullopt)}));
    EXPECT_EQ(seqs, (std::map<QString, std::optional<std::int64_t>>{{QStringLiteral("a"), std::nullopt},
                                                                     {QStringLiteral("b"), 4}}));
    // An error status gives ApiFailure, which keeps a refusing service apart from an answer that
    // cannot be read.
    service.answerNext("GET", "/api/log-lines", CannedAnswer{503, R"({"error":"DOWN"})"});
    EXPECT_THROW(test::await(logs->lines(WorkLogQuery{}, std::nullopt, 5)), ApiFailure);
}

} // namespace
} // namespace vt
