// list_work_logs, read_session_output and past requests over signed-in instances on the local
// account service: their work-log books, output recorders and host books.
#include "app/agents/ai_stop.h"
#include "app/agents/work_board.h"
#include "app/hosts/host_book.h"
#include "app/logs/output_recorder.h"
#include "app/logs/work_log_book.h"
#include "app/mcp/mcp_protocol.h"
#include "app/mcp/mcp_tools.h"
#include "support/app_instance.h"

#include <QUrlQuery>

#include <map>
#include <set>

namespace vt::past_work_tools_test {
namespace {

using namespace std::chrono_literals;
using test::CannedAnswer;

// Tool calls made through the fixture's call() carry this id, so an entry recorded with
// WorkLogActor::ai(kMe, ...) counts as the caller's own and matches the actor filter "me".
const QString kMe = QStringLiteral("ai-1");

// Returns the keys in the object's own order, so comparing against a list checks the order of an
// answer's fields as well as their presence. The expected lists are not alphabetical, so the
// checks hold only while Json keeps insertion order.
QStringList keysOf(const Json &object)
{
    QStringList keys;
    for (auto it = object.begin(); it != object.end(); ++it)
        keys << toQString(it.key());
    return keys;
}

// Fixture that puts one McpTools set on top of a signed-in instance. Tests call the tools through
// call() or logs() and then look at what reached the service with lastQuery() and readsLogged().
class PastWorkToolsTest : public test::AppInstanceTest
{
protected:
    // The order matters: makeTools takes raw pointers out of the instance, so it runs last, once
    // the vault exists and the instance is running.
    void startOne()
    {
        a = std::make_unique<test::AppInstance>(service, browser, clock);
        a->signIn();
        a->createVault();
        a->waitRunning();
        makeTools(*a);
    }
    // Replaces any earlier tool set with a fresh one on the same instance. The tools borrow the
    // host book, the log and the recorder without owning them, so the instance must outlive them.
    void makeTools(test::AppInstance &app)
    {
        tools = std::make_unique<McpTools>(app.hosts.get());
        tools->parts.clock = &clock;
        tools->parts.logs = app.logs.get();
        tools->parts.recorder = app.recorder.get();
        // Stands in for the pairing lookup behind an actor filter given by name. It ignores case,
        // so "CODEX" and "codex" both give ai-9, and another name gives no id.
        tools->parts.pairedIdOf = [](const QString &name) -> std::optional<QString> {
            if (name.toLower() == QLatin1String("codex"))
                return QStringLiteral("ai-9");
            return std::nullopt;
        };
    }
    // The tools hold raw pointers into the instance, so they are dropped before the base class
    // tears its own parts down.
    void TearDown() override
    {
        tools.reset();
        AppInstanceTest::TearDown();
    }

    // Runs one tool as kMe and waits for the whole result. Tests take "structuredContent" out of
    // it themselves, for refusals as well as for successes.
    Json call(const char *tool, Json arguments)
    {
        QCoro::Task<Json> calling = tools->call(kMe, QString::fromLatin1(tool), std::move(arguments),
                                                AiState{true, false, true}, QStringLiteral("Claude"));
        return test::await(std::move(calling));
    }
    Json logs(Json arguments = Json::object()) { return call("list_work_logs", std::move(arguments)); }
    // Keeps the rows in the order of the answer, so a comparison with a list also checks newest
    // first.
    QStringList typesOf(const Json &result)
    {
        QStringList out;
        for (const Json &row : result["structuredContent"]["logs"])
            out << toQString(row["type"].get<std::string>());
        return out;
    }
    // The query of the last events request the service saw.
    QUrlQuery lastQuery()
    {
        // The empty case is a plain EXPECT followed by an empty query: the test is marked as
        // failed, but back() is not called on an empty list.
        const auto seen = service.requestsTo("GET", "/api/logs");
        EXPECT_FALSE(seen.empty());
        return seen.empty() ? QUrlQuery() : QUrlQuery(QString::fromStdString(seen.back().rawQuery));
    }
    // The log's own read entries, newest first, once uploaded.
    std::vector<WorkLogEvent> readsLogged()
    {
        // Entries wait on the machine until a sync, so the sync comes first. The query goes
        // straight to the log book and not through the tool, so counting the reads does not add
        // another one.
        test::await(a->logs->syncNow());
        QCoro::Task<LogEventsResult> querying = a->logs->events(200, LogEventsOptions{.kinds = {WorkLogType::logRead}});
        return test::await(std::move(querying)).events;
    }

    std::unique_ptr<McpTools> tools;
};

TEST_F(PastWorkToolsTest, ListsTheAccountsEventsByActorWithoutItsOwnReads)
{
    // Both instances belong to one account. What b records must therefore show up in a listing
    // asked for through a.
    test::startTwoMachines(service, browser, clock, a, b);
    makeTools(*a);
    a->logs->record(WorkLogType::command, WorkLogActor::person(),
                    {.command = QStringLiteral("ls"), .exitCode = 0, .hostId = QStringLiteral("local")});
    // Each entry gets its own second, which makes the newest-first order below certain instead of
    // a matter of ties.
    clock.advance(1s);
    a->logs->record(WorkLogType::sessionOpen,
                    WorkLogActor::ai(kMe, QStringLiteral("Claude")),
                                     {.hostId = QStringLiteral("h-web"), .hostName = QStringLiteral("web"),
                                                                             .sessionId = QStringLiteral("rec-1")});
    clock.advance(1s);
    a->logs->record(WorkLogType::aiRun, WorkLogActor::ai(QStringLiteral("ai-9"), QStringLiteral("Codex")),
                                                         {.command = QStringLiteral("uptime"), .exitCode = 4,
                                                                                    .hostId = QStringLiteral("local")});
    clock.advance(1s);
    b->logs->record(WorkLogType::takeover, WorkLogActor::person(), {.hostId = QStringLiteral("local")});
    // Both sides upload before the listing, because the tool asks the service and would miss an
    // entry still waiting on either machine.
    test::await(a->logs->syncNow());
    test::await(b->logs->syncNow());

    const Json all = logs();
    // The kinds travel as one comma-joined value. FullyDecoded turns escaped commas back into
    // plain ones, without which the split could return a single long item.
    const QStringList kinds = lastQuery().queryItemValue(QStringLiteral("kinds"), QUrl::FullyDecoded).split(QLatin1Char(','));
    EXPECT_TRUE(kinds.contains("ai_run"));
    EXPECT_FALSE(kinds.contains("log_read"));
    ASSERT_EQ(typesOf(all), (QStringList{"takeover", "ai_run", "session_open", "command"}));
    const Json &rows = all["structuredContent"]["logs"];
    // A row carries all of these keys even where the entry had no value: this session_open was
    // recorded without a command, exit code or minutes. "other_mac" is the exception and is left
    // out unless the entry came from another machine, as rows[0] did.
    EXPECT_EQ(keysOf(rows[2]), (QStringList{"occurred_at", "actor", "host_id", "host_name", "session_id", "type",
                                            "command", "exit_code", "summary", "minutes", "request_id"}));
    EXPECT_EQ(rows[2]["actor"], (Json{{"kind", "ai"}, {"ai_name", "Claude"}}));
    EXPECT_EQ(rows[2]["host_name"], "web");
    EXPECT_EQ(rows[2]["session_id"], "rec-1");
    EXPECT_EQ(rows[1]["exit_code"], 4);
    EXPECT_EQ(rows[3]["actor"], (Json{{"kind", "person"}}));
    EXPECT_EQ(rows[0]["other_mac"], true);
    EXPECT_FALSE(rows[1].contains("other_mac"));
    EXPECT_EQ(all["structuredContent"]["next_cursor"], nullptr);
    const std::vector<WorkLogEvent> reads = readsLogged();
    ASSERT_EQ(reads.size(), 1u);
    // The listing itself is logged once under the caller's id, and its summary gives the number of
    // rows returned, four here.
    EXPECT_EQ(reads[0].summary, QString::fromUtf8("작업 기록 4줄 읽음"));
    EXPECT_EQ(reads[0].actor.aiClientId, kMe);

    struct Case {
        const char *actor;
        QStringList types;
    };
    // By now the log also holds kMe's own log_read from the first listing, yet "me" must give
    // session_open alone. "CODEX" is resolved through pairedIdOf to ai-9, and "nobody" has no id
    // there, so its list is empty and not an error.
    const Case cases[] = {
        {"any_ai", {"ai_run", "session_open"}},
        {"person", {"takeover", "command"}},
        {"me", {"session_open"}},
        {"CODEX", {"ai_run"}},
        {"nobody", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.actor);
        const Json result = logs(Json{{"actor", c.actor}});
        EXPECT_EQ(typesOf(result), c.types);
        EXPECT_EQ(result["structuredContent"]["next_cursor"], nullptr);
    }
    // The unknown name asked nothing and recorded nothing.
    EXPECT_EQ(readsLogged().size(), 5u);
}

TEST_F(PastWorkToolsTest, TheEmergencyStopAndItsReleaseAreListedAsThePersons)
{
    startOne();
    // The board and the stop are built by hand on the instance's log, so what they record is
    // uploaded and listed like any other entry.
    WorkBoard board(clock, [] { return 30; });
    board.logs = a->logs.get();
    AiStop stop(board);
    stop.logs = a->logs.get();
    const QString request =
        board.submit(kMe, QStringLiteral("Claude"), {QStringLiteral("local")}, 10, QStringLiteral("p")).id;
    // The steps of a second keep request, approve, stop and resume apart. Without them only the
    // service's tie order would decide which entry comes first.
    clock.advance(1s);
    board.approve(request);
    clock.advance(1s);
    stop.stop();
    stop.stop(); // already stopped: nothing more
    clock.advance(1s);
    stop.resume();
    stop.resume();
    test::await(a->logs->syncNow());

    // The stop and the requests it ended share a moment: their order between them is the service's.
    const Json all = logs();
    QStringList types = typesOf(all);
    // The five are request, approve, stop, the end of the approved request, and resume; the
    // repeated stop and resume add none. This is an ASSERT because takeFirst and takeLast below
    // need a list that is not empty.
    ASSERT_EQ(types.size(), 5) << types.join(u' ').toStdString();
    EXPECT_EQ(types.takeFirst(), "resume");
    EXPECT_EQ(types.takeLast(), "request");
    // Sorting removes the order of the tie between stop and end, so the comparison checks only
    // which entries are there.
    types.sort();
    EXPECT_EQ(types, (QStringList{"approve", "end", "stop"}));
    for (const Json &row : all["structuredContent"]["logs"]) {
        if (row["type"] == "stop" || row["type"] == "resume") {
            EXPECT_EQ(row["actor"], (Json{{"kind", "person"}})) << row;
        }
    }
    // Approving, stopping and ending are not put down to the AI, although they concern its
    // request. Only the filing of the request is.
    EXPECT_EQ(typesOf(logs(Json{{"actor", "any_ai"}})), QStringList{"request"});
}

TEST_F(PastWorkToolsTest, PassesItsFiltersToTheServiceAndRefusesBadOnes)
{
    startOne();
    // A limit above the maximum is lowered, not refused: 1000 goes out as 200. "since" is given as
    // a bare date, which is accepted as well as a full timestamp.
    logs(Json{{"limit", 1000}, {"until", "2026-12-01T10:00:00Z"}, {"since", "2026-11-30"}, {"host_id", "h-web"}});
    const QUrlQuery query = lastQuery();
    EXPECT_EQ(query.queryItemValue(QStringLiteral("limit")), QStringLiteral("200"));
    // The tool moves "until" on by one millisecond, so 10:00:00.000 is sent as 10:00:00.001. The
    // parsed side stays an optional, so a missing or malformed value fails the comparison instead
    // of being dereferenced.
    EXPECT_EQ(Instant::parseIso(query.queryItemValue(QStringLiteral("until"), QUrl::FullyDecoded)),
                                *Instant::parseIso(QStringLiteral("2026-12-01T10:00:00Z")) + 1ms);
    EXPECT_EQ(query.queryItemValue(QStringLiteral("host_id")), QStringLiteral("h-web"));
    logs();
    EXPECT_EQ(lastQuery().queryItemValue(QStringLiteral("limit")), QStringLiteral("50"));

    // Zero is refused although 1000 above was lowered, month 13 is refused although it has the
    // shape of a date, and a number is no actor. Each message ends with the name of the argument
    // at fault.
    const std::vector<std::pair<Json, const char *>> refused{
        {Json{{"limit", 0}}, "limit"},
        {Json{{"since", "yesterday"}}, "since"},
        {Json{{"until", "2026-13-01"}}, "until"},
        {Json{{"actor", 3}}, "actor"},
    };
    for (const auto &[arguments, text] : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(logs(arguments)["structuredContent"]["error"], std::string("입력이 맞지 않아요: ") + text);
    }

    // The canned 503 replaces the service's next answer. The tool must turn it into its own code
    // with a hint, and not into an empty list, which would read as "nothing happened".
    service.answerNext("GET", "/api/logs", CannedAnswer{503, R"({"error":"UNAVAILABLE"})"});
    const Json failed = logs()["structuredContent"];
    EXPECT_EQ(failed["code"], "LOGS_UNREACHABLE");
    EXPECT_EQ(failed["error"], "작업 기록 서버에 닿지 않아요.");
    EXPECT_EQ(failed["hint"], "잠시 뒤 다시 부르거나 사용자에게 네트워크를 확인해 달라고 하세요.");
}

const QString kSession = QStringLiteral("3c2b1a09-8f7e-4d6c-9b5a-1f2e3d4c5b6a");

// Describes a recording made by the caller itself. Host id and name are the parameters because the
// host is what decides whether the recording may be read.
OutputMeta metaOn(const QString &hostId, const QString &hostName)
{
    return OutputMeta{
        hostId, hostName, WorkLogActor::ai(kMe, QStringLiteral("Claude")), std::nullopt, QStringLiteral("dev box"),
                                                                                                        false};
}

// Records a whole session: `text` as the shell wrote it.
void record(test::AppInstance &app, const QString &id, const OutputMeta &meta, const QString &text)
{
    // The sync comes after the close, so the service gets a finished recording; the paging test
    // relies on that when it expects "ended_at" to be a string.
    app.recorder->open(id, meta);
    app.recorder->add(id, text);
    app.recorder->close(id);
    test::await(app.recorder->syncNow());
}

TEST_F(PastWorkToolsTest, ReadsARecordingAsPlainTextPageByPageOrByQuery)
{
    startOne();
    // 500 coloured lines of 99 characters: 50,000 characters once cleaned.
    QString raw;
    QString plain;
    // Each body is 5 digits, a space and 93 letters, 99 in all; with its newline that is 100, and
    // 500 of them make 50,000. The raw line is longer, with 9 characters of colour codes and a
    // carriage return, so a cursor counted in raw text would miss the expected pages.
    for (int i = 0; i < 500; ++i) {
        const QString body = QStringLiteral("%1 %2").arg(i, 5, 10, QLatin1Char('0')).arg(QString(93, QLatin1Char('x')));
        raw += QStringLiteral("\x1b[32m") + body + QStringLiteral("\x1b[0m\r\n");
        plain += body + QLatin1Char('\n');
    }
    ASSERT_EQ(plain.size(), 50000);
    record(*a, kSession, metaOn(QStringLiteral("local"), QString::fromUtf8("이 맥")), raw);

    const auto read = [&](Json arguments) {
        arguments["session_id"] = toStd(kSession);
        return call("read_session_output", std::move(arguments))["structuredContent"];
    };
    const Json first = read(Json::object());
    EXPECT_EQ(keysOf(first), (QStringList{"session_id", "host_id", "host_name", "started_at", "ended_at", "pruned",
                                          "text", "next_cursor", "truncated"}));
    // With no max_chars a page holds 20,000 characters. The next cursor is an offset into the
    // cleaned text, so it equals the length read so far.
    EXPECT_EQ(toQString(first["text"].get<std::string>()), plain.left(20000));
    EXPECT_EQ(first["next_cursor"], 20000);
    EXPECT_EQ(first["truncated"], true);
    EXPECT_EQ(first["host_id"], "local");
    EXPECT_TRUE(first["ended_at"].is_string());
    // From 40,000 only 10,000 characters are left, less than a page, so there is no next cursor
    // and nothing is marked as truncated.
    const Json last = read(Json{{"cursor", 40000}});
    EXPECT_EQ(toQString(last["text"].get<std::string>()), plain.mid(40000));
    EXPECT_EQ(last["next_cursor"], nullptr);
    EXPECT_EQ(last["truncated"], false);
    // A cursor past the end gives an empty last page and no error, whereas a negative one is
    // refused below.
    const Json beyond = read(Json{{"cursor", 90000}});
    EXPECT_EQ(beyond["text"], "");
    EXPECT_EQ(beyond["next_cursor"], nullptr);
    EXPECT_EQ(read(Json{{"max_chars", 0}})["error"], "입력이 맞지 않아요: max_chars");
    EXPECT_EQ(read(Json{{"cursor", -1}})["error"], "입력이 맞지 않아요: cursor");

    // 150 long lines hold the word, in another case.
    const QString searched = QStringLiteral("8d7c6b5a-4f3e-4d2c-8b1a-0f9e8d7c6b5a");
    QString lines;
    // Every fourth line lacks the word, which leaves 150 of 200. A matching line is over 400
    // characters long, so the 300-character cut of a match can be seen.
    for (int i = 0; i < 200; ++i)
        lines += (i % 4 == 3 ? QStringLiteral("plain line") : QStringLiteral("Needle %1 ").arg(i) + QString(400, 'y'))
                  + QStringLiteral("\r\n");
    record(*a, searched, metaOn(QStringLiteral("local"), QString::fromUtf8("이 맥")), lines);
    Json arguments{{"session_id", toStd(searched)}, {"query", "NEEDLE"}};
    const Json found = call("read_session_output", arguments)["structuredContent"];
    EXPECT_EQ(keysOf(found).last(), QStringLiteral("matches"));
    const Json &matches = found["matches"];
    ASSERT_EQ(matches.size(), 100u);
    EXPECT_EQ(toQString(matches[0]["line"].get<std::string>()).size(), 300);
    EXPECT_EQ(matches[0]["cursor"], 0);
    // A match's cursor points at the match itself, so searching on from it finds that match again.
    // With 150 matches and 100 per answer, starting at number 100 leaves 100 to 150, which is 51,
    // the first of them a repeat.
    const qint64 hundredth = matches[99]["cursor"].get<qint64>();
    arguments["cursor"] = hundredth;
    const Json after = call("read_session_output", arguments)["structuredContent"]["matches"];
    ASSERT_EQ(after.size(), 51u);
    EXPECT_EQ(after[0], matches[99]);

    // Repeated reads of one session fall together in its set. A set with a single summary shows
    // that paging and searching are logged with different words and that no other wording was used
    // for that session.
    std::map<QString, std::set<QString>> summaries; // by session
    for (const WorkLogEvent &read : readsLogged()) {
        EXPECT_EQ(read.hostId, QStringLiteral("local"));
        summaries[read.sessionId.value_or(QString())].insert(read.summary.value_or(QString()));
    }
    EXPECT_EQ(summaries[kSession], std::set<QString>{QString::fromUtf8("세션 출력 읽음")});
    EXPECT_EQ(summaries[searched], std::set<QString>{QString::fromUtf8("세션 출력에서 찾음")});
}

TEST_F(PastWorkToolsTest, JudgesARecordingByItsHostsGradeAndAnswersMissingOnes)
{
    startOne();
    Host prod;
    prod.id = QStringLiteral("h-prod");
    prod.name = QStringLiteral("prod");
    prod.address = QStringLiteral("10.0.0.1");
    prod.grade = ServerGrade::production;
    // The copy keeps the address, so the two hosts differ in id, name and grade, and the grade is
    // what can explain the different outcomes.
    Host dev = prod;
    dev.id = QStringLiteral("h-dev");
    dev.name = QStringLiteral("dev");
    dev.grade = ServerGrade::development;
    test::await(a->hosts->saveHost(prod));
    test::await(a->hosts->saveHost(dev));

    struct Case {
        const char *session;
        const char *hostId;
        const char *code; // none: read
    };
    // "h-gone" is not in the host book. A recording whose host is unknown is treated as strictly
    // as one from production, while a development host's is read straight away.
    const Case cases[] = {
        {"0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "h-prod", "WORK_MODE_REQUIRED"},
        {"1a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "h-gone", "WORK_MODE_REQUIRED"},
        {"2a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "h-dev", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.hostId);
        const QString id = QString::fromLatin1(c.session);
        record(*a, id, metaOn(QString::fromLatin1(c.hostId), QStringLiteral("box")), QStringLiteral("hello\r\n"));
        const Json result = call("read_session_output", Json{{"session_id", c.session}})["structuredContent"];
        if (c.code)
            EXPECT_EQ(result["code"], c.code);
        else
            EXPECT_EQ(result["text"], "hello\n");
    }

    // A recording whose output was pruned gives the same code as a session id that was not
    // recorded at all.
    service.pruneOutput("2a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d", "limit");
    const Json pruned =
        call("read_session_output", Json{{"session_id", "2a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d"}})["structuredContent"];
    EXPECT_EQ(pruned["code"], "OUTPUT_NOT_FOUND");
    EXPECT_EQ(pruned["error"], "이 세션의 출력이 없어요.");
    const Json unknown =
        call("read_session_output", Json{{"session_id", "9f9f9f9f-4e5f-4a6b-8c7d-9e0f1a2b3c4d"}})["structuredContent"];
    EXPECT_EQ(unknown["code"], "OUTPUT_NOT_FOUND");

    // Without a recorder the tool answers OUTPUT_UNAVAILABLE, a different code from a missing
    // recording, so the caller can tell that no session can be read at the moment.
    tools->parts.recorder = nullptr;
    const Json off = call("read_session_output", Json{{"session_id", "x"}})["structuredContent"];
    EXPECT_EQ(off["code"], "OUTPUT_UNAVAILABLE");
}

TEST_F(PastWorkToolsTest, RebuildsTheCallersPastRequestFromTheLog)
{
    startOne();
    const WorkLogActor me = WorkLogActor::ai(kMe, QStringLiteral("Claude"));
    const QString request = QStringLiteral("wr-5e6f7a8b");
    // Taken before the clock moves, because "requested_at" must be the moment of the first entry
    // and not of a later one.
    const Instant filedAt = clock.now();
    a->logs->record(WorkLogType::request, me,
                    {.hostId = QStringLiteral("h-web"), .minutes = 30, .requestId = request,
                                              .summary = QStringLiteral("디스크 정리")});
    clock.advance(1min);
    // A second request entry under the same id, asking for 15 minutes more. The outline must keep
    // the first entry's purpose and 30 minutes, so this one must not overwrite them.
    a->logs->record(WorkLogType::request, me, {.minutes = 15, .requestId = request, .summary = QStringLiteral("더")});
    clock.advance(1min);
    a->logs->record(WorkLogType::reject, WorkLogActor::person(),
                    {.requestId = request, .summary = QStringLiteral("지금은 안 돼요")});
    test::await(a->logs->syncNow());

    // A new tool set, as after a restart: only the log knows the request.
    makeTools(*a);
    const Json outline = test::await(tools->pastWork(kMe, request))["structuredContent"];
    // The state is worked out from the entries: the reject makes it "rejected", and that entry's
    // summary becomes the reject reason. "from_log" tells the caller that the answer was rebuilt.
    EXPECT_EQ(keysOf(outline),
              (QStringList{"request_id", "state", "from_log", "requested_at", "purpose", "minutes", "reject_reason"}));
    EXPECT_EQ(outline["state"], "rejected");
    EXPECT_EQ(outline["from_log"], true);
    EXPECT_EQ(outline["purpose"], "디스크 정리");
    EXPECT_EQ(outline["minutes"], 30);
    EXPECT_EQ(outline["reject_reason"], "지금은 안 돼요");
    EXPECT_EQ(outline["requested_at"], toStd(filedAt.toIso()));

    // The same id asked for by another client is answered as not found, so one client does not
    // learn of another's request.
    EXPECT_EQ(test::await(tools->pastWork(QStringLiteral("ai-2"), request))["structuredContent"]["code"],
                          "REQUEST_NOT_FOUND");
    // An unreachable log must not look like a missing request, or the caller could take a filed
    // request for one that does not exist.
    service.answerNext("GET", "/api/logs", CannedAnswer{503, R"({"error":"UNAVAILABLE"})"});
    const Json failed = test::await(tools->pastWork(kMe, request))["structuredContent"];
    EXPECT_EQ(failed["code"], "LOGS_UNREACHABLE");
    EXPECT_EQ(failed["hint"], "잠시 뒤 다시 부르세요.");
}

} // namespace
} // namespace vt::past_work_tools_test
