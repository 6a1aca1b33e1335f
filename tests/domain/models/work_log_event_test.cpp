/*
 * Checks the JSON body of a work log event and the wire names of its types. The id, the time and
 * the device are handed to the reader beside the body, and the body holds the rest. Reading has
 * three outcomes: an event, possibly with defaults or without its malformed link; no event when
 * the type is unknown or absent; and a JsonReadError when certain fields have the wrong type.
 */
#include "domain/models/work_log_event.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

const Instant kAt = Instant::fromMillis(1'714'555'800'000);

// Supplies fixed values for what the body does not carry, so the cases differ in their body alone.
// It can return nothing or throw, depending on the fault.
std::optional<WorkLogEvent> read(const char *body)
{
    return WorkLogEvent::fromJson(QStringLiteral("e1"), kAt, parseJson(QByteArray(body)), QStringLiteral("dev"));
}

TEST(WorkLogEventTest, WireNamesRoundTripInOrder)
{
    EXPECT_EQ(wireName(WorkLogType::logRead), QStringLiteral("log_read"));
    EXPECT_EQ(wireName(WorkLogType::fingerprintTrusted), QStringLiteral("fingerprint_trusted"));
    EXPECT_EQ(wireName(WorkLogType::deployKey), QStringLiteral("deploy_key"));
    // Relies on the enumerators running from 0 to kWorkLogTypeCount - 1 without gaps. Two types
    // sharing a wire name would fail here, as the second would read back as the first.
    for (int i = 0; i < kWorkLogTypeCount; ++i)
        EXPECT_EQ(workLogTypeFromWire(wireName(WorkLogType(i))), WorkLogType(i));
    EXPECT_EQ(workLogTypeFromWire(QStringLiteral("sessionOpen")), std::nullopt);
}

TEST(WorkLogEventTest, BodyKeepsOnlyPresentFieldsAndReadsBack)
{
    WorkLogEvent bare{QStringLiteral("e1"), WorkLogType::stop, kAt};
    // The type and the actor are written even for a bare event; unset fields leave no null behind.
    EXPECT_EQ(dumpJsonText(bare.toJson()), QStringLiteral(R"({"type":"stop","actor":{"kind":"person"}})"));

    WorkLogEvent full = bare;
    full.type = WorkLogType::aiRun;
    full.actor = WorkLogActor::ai(QStringLiteral("claude"), QStringLiteral("Claude"));
    full.hostId = QStringLiteral("h1");
    full.hostName = QStringLiteral("web");
    full.sessionId = QStringLiteral("s1");
    full.requestId = QStringLiteral("wr-12345678");
    full.command = QStringLiteral("ls");
    full.exitCode = 2;
    full.summary = QStringLiteral("done");
    full.minutes = 30;
    full.kestrow = KestrowRef{QStringLiteral("shop"), QStringLiteral("prod"), std::nullopt};
    EXPECT_EQ(dumpJsonText(full.toJson()),
              QStringLiteral(R"({"type":"ai_run","actor":{"kind":"ai","ai_client_id":"claude","ai_name":"Claude"},)"
                             R"("host_id":"h1","host_name":"web","session_id":"s1","request_id":"wr-12345678",)"
                             R"("command":"ls","exit_code":2,"summary":"done","minutes":30,)"
                             R"("kestrow":{"project":"shop","env":"prod"}})"));
    // The reader gets the device as its own argument, so the expected event must carry the same
    // one to compare equal.
    full.deviceId = QStringLiteral("dev");
    EXPECT_EQ(WorkLogEvent::fromJson(full.id, kAt, full.toJson(), QStringLiteral("dev")), full);
}

TEST(WorkLogEventTest, ReadingFollowsTheLenientAndStrictRules)
{
    const auto agent = read(R"({"type":"pair","actor":{"kind":"ai"},"exit_code":1.9})");
    ASSERT_TRUE(agent);
    // An AI actor without details is still an AI: the client id becomes empty and the name "AI".
    // An actor that is absent or not an object is taken as a person instead.
    EXPECT_EQ(agent->actor, WorkLogActor::ai(QString(), QStringLiteral("AI")));
    // The fraction is cut off, not rounded: 1.9 gives 1.
    EXPECT_EQ(agent->exitCode, 1);
    EXPECT_EQ(read(R"({"type":"pair","actor":"ai"})")->actor, WorkLogActor::person());
    EXPECT_EQ(read(R"({"type":"pair"})")->actor, WorkLogActor::person());

    // A malformed link is dropped; the event stands.
    for (const char *link : {R"("shop")", R"({"project":"no such/id"})", R"({"env":"prod"})", "null"}) {
        SCOPED_TRACE(link);
        // The joined string is a temporary that lives until the end of this statement, long enough
        // for read to parse it.
        const auto linked =
            read((std::string(R"({"type":"kestrow_link","summary":"s","kestrow":)") + link + "}").c_str());
        ASSERT_TRUE(linked);
        EXPECT_EQ(linked->kestrow, std::nullopt);
        EXPECT_EQ(linked->summary, QStringLiteral("s"));
    }

    EXPECT_EQ(read(R"({"type":"teleport","actor":{"kind":"person"}})"), std::nullopt);
    EXPECT_EQ(read(R"({"actor":{"kind":"person"}})"), std::nullopt);
    EXPECT_EQ(read(R"(["type","pair"])"), std::nullopt);

    // Here the type is known but a field has the wrong JSON type, and that throws instead of
    // falling back. Even the digits "30" given as text are not converted to a number.
    for (const char *body : {R"({"type":"pair","minutes":"30"})", R"({"type":"pair","command":5})",
                             R"({"type":"pair","actor":{"kind":"ai","ai_name":7}})"}) {
        SCOPED_TRACE(body);
        EXPECT_THROW(read(body), JsonReadError);
    }
}

} // namespace
} // namespace vt
