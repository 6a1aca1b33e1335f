/*
 * Checks the parser for server-sent events and the reading of the events it yields.
 * EventStreamParser takes the stream in chunks, holds back unfinished lines and events, and
 * returns for each chunk the events completed and the lines ended. Bad UTF-8 or too much data ends
 * the stream in two steps: that feed returns invalid together with the events before it, and a
 * later feed throws. readStreamEvent is tested on its own, from an event's name and JSON data and
 * this device's id to an outcome.
 */
#include "domain/rules/event_stream_parser.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

// lines counts ended lines of every sort, blank lines and comments included, so it can be above
// zero when no event comes out.
struct ParseCase {
    const char *label;
    QByteArray bytes;
    std::vector<StreamEvent> events;
    int lines;
};

StreamEvent ev(const char *name, const char *data)
{
    return {QString::fromUtf8(name), QString::fromUtf8(data)};
}

// An event without a name is expected as "message". As an example of the line count, "mixed ends"
// holds "data: a" ended by CRLF, a blank line ended by CR, "data: b" ended by LF and a blank line
// ended by CRLF: four lines, two events.
std::vector<ParseCase> parseCases()
{
    return {
        {"LF", "event: items\ndata: {\"seq\":1}\n\n", {ev("items", "{\"seq\":1}")}, 3},
        {"CR", "event: items\rdata: {\"seq\":1}\r\r", {ev("items", "{\"seq\":1}")}, 3},
        {"CRLF", "event: items\r\ndata: {\"seq\":1}\r\n\r\n", {ev("items", "{\"seq\":1}")}, 3},
        {"mixed ends", "data: a\r\n\rdata: b\n\r\n", {ev("message", "a"), ev("message", "b")}, 4},
        {"comments count as lines", ": open\n\n: keep-alive\n\n", {}, 4},
        {"one leading blank removed",
         "data:x\n\ndata: x\n\ndata:  x\n\n",
         {ev("message", "x"), ev("message", "x"), ev("message", " x")},
         6},
        {"multi-line data joined", "data: {\"seq\":\ndata: 5}\n\n", {ev("message", "{\"seq\":\n5}")}, 3},
        {"name without data ignored", "event: velmar-restart\n\nevent: items\ndata: 1\n\n", {ev("items", "1")}, 5},
        {"name resets after dispatch",
         "event: vault\ndata: {}\n\ndata: {}\n\n",
         {ev("vault", "{}"), ev("message", "{}")},
         5},
        {"id, retry and unknown fields ignored",
         "id: 7\nretry: 3000\nfoo: bar\ndata: d\nretry\n\n",
         {ev("message", "d")},
         6},
        {"field without colon", "data\ndata: x\n\n", {ev("message", "x")}, 3},
        {"value keeps later colons", "data: a:b: c\n\n", {ev("message", "a:b: c")}, 2},
        {"leading BOM skipped",
         "\xEF\xBB\xBF"
         "data: x\n\n",
         {ev("message", "x")},
         2},
        {"unfinished event not dispatched", "data: x\n", {}, 1},
        {"unfinished line not counted", "data: x", {}, 0},
        {"UTF-8 text", "data: {\"s\":\"\xED\x95\x9C\"}\n\n", {ev("message", "{\"s\":\"\xED\x95\x9C\"}")}, 2},
    };
}

// Adds up the pieces so that a split feed can be compared with a whole one. Line counts and events
// are carried over, the invalid flag is not.
StreamChunk feedAll(EventStreamParser &parser, const std::vector<QByteArray> &pieces)
{
    StreamChunk total;
    for (const QByteArray &piece : pieces) {
        StreamChunk c = parser.feed(piece);
        total.lines += c.lines;
        total.events.insert(total.events.end(), c.events.begin(), c.events.end());
    }
    return total;
}

// Chunk borders must not change the result. The splits fall between the CR and LF of one line end,
// which must still count once, and inside the BOM and a multi-byte character. A case of n bytes
// gives n + 3 feeds: one whole, n + 1 in two pieces and one bytewise, so 10 for the 7 bytes of
// "data: x".
TEST(EventStreamParser, TableWholeAndSplitAtEveryByte)
{
    for (const ParseCase &c : parseCases()) {
        // Whole, split in two at every boundary, and one byte at a time.
        std::vector<std::vector<QByteArray>> feeds{{c.bytes}};
        // Both ends are included, so two of the splits have an empty piece, which must have no
        // effect.
        for (qsizetype at = 0; at <= c.bytes.size(); ++at)
            feeds.push_back({c.bytes.left(at), c.bytes.mid(at)});
        std::vector<QByteArray> bytewise;
        for (char b : c.bytes)
            bytewise.push_back(QByteArray(1, b));
        feeds.push_back(bytewise);
        for (std::size_t f = 0; f < feeds.size(); ++f) {
            // A parser keeps unfinished input between calls, so each feed needs a new one.
            EventStreamParser parser;
            const StreamChunk got = feedAll(parser, feeds[f]);
            EXPECT_EQ(got.events, c.events) << c.label << " feed " << f;
            EXPECT_EQ(got.lines, c.lines) << c.label << " feed " << f;
        }
    }
}

TEST(EventStreamParser, BomOnlyAtTheStartAndBadUtf8Throws)
{
    EventStreamParser parser;
    // The parser is used again below: this feed moves it past the start of the stream, where a BOM
    // is no longer skipped.
    EXPECT_EQ(parser.feed("data: a\n\n").events.size(), 1u);
    // A BOM later in the stream is not a field name "data".
    EXPECT_TRUE(parser
                    .feed("\xEF\xBB\xBF"
                          "data: b\n\n")
                    .events.empty());

    // The last entry lacks the third byte of its character when the line ends. That makes it
    // invalid, unlike a character whose remaining bytes arrive in the next chunk.
    struct Bad {
        const char *label;
        QByteArray bytes;
    } bad[] = {
        {"invalid byte", "data: \xFF\n"},
        {"overlong", "data: \xC0\xAF\n"},
        {"surrogate", "data: \xED\xA0\x80\n"},
        {"truncated sequence", "data: \xED\x95\n"},
    };
    for (const Bad &b : bad) {
        EventStreamParser p;
        // Events before the bad line are kept; nothing is read after it.
        const StreamChunk got = p.feed("data: ok\n\n" + b.bytes + "\n\n");
        EXPECT_TRUE(got.invalid) << b.label;
        EXPECT_EQ(got.events, std::vector<StreamEvent>{ev("message", "ok")}) << b.label;
        // The failure lasts: even well-formed bytes now throw, so a caller has to start again with
        // a new parser.
        EXPECT_THROW(p.feed("data: x\n\n"), EventStreamDecodeError) << b.label;
    }
    // A multi-byte character split over chunks is fine.
    EventStreamParser split;
    // The line has not ended, so the two bytes of the unfinished character are held and not yet
    // judged.
    EXPECT_TRUE(split.feed("data: \xED\x95").events.empty());
    EXPECT_EQ(split.feed("\x9C\n\n").events, std::vector<StreamEvent>{ev("message", "\xED\x95\x9C")});
}

TEST(EventStreamParser, LinesAndEventsOverTheirLimitsEndTheStream)
{
    const qsizetype line = EventStreamParser::maxLineBytes;
    // A line of exactly the limit is read, fed whole or in pieces.
    {
        EventStreamParser p;
        // "data: " takes 6 bytes, so line - 6 letters give exactly maxLineBytes; the line end is
        // not part of the count.
        const QByteArray full = "data: " + QByteArray(line - 6, 'x');
        EXPECT_FALSE(p.feed(full.left(1000)).invalid);
        const StreamChunk got = p.feed(full.mid(1000) + "\n\n");
        EXPECT_FALSE(got.invalid);
        ASSERT_EQ(got.events.size(), 1u);
        EXPECT_EQ(got.events[0].data.size(), line - 6);
    }
    // One byte more is refused as soon as it is buffered, even before its line ends; events before
    // it are kept.
    {
        EventStreamParser p;
        const StreamChunk first = p.feed("data: ok\n\ndata: " + QByteArray(line / 2, 'x'));
        EXPECT_FALSE(first.invalid);
        EXPECT_EQ(first.events, std::vector<StreamEvent>{ev("message", "ok")});
        // The open line already holds 6 + line / 2 bytes. With line / 2 - 5 more it reaches line +
        // 1 for an even limit, and no line end has been sent.
        EXPECT_TRUE(p.feed(QByteArray(line / 2 - 5, 'x')).invalid);
        EXPECT_THROW(p.feed("\n\n"), EventStreamDecodeError);
    }
    // Data lines each within the limit that add up to more than an event may hold.
    {
        EventStreamParser p;
        const QByteArray data = "data: " + QByteArray(line - 6, 'x') + "\n";
        bool invalid = false;
        int fed = 0;
        // The bound of 17 lets the test fail, not run on, if the limit is not enforced. fed is
        // raised before the condition is checked again, so it includes the refused line.
        for (; fed < 17 && !invalid; ++fed)
            invalid = p.feed(data).invalid;
        EXPECT_TRUE(invalid);
        EXPECT_EQ(fed, 16); // the 16th line takes the event past 16 MiB with its line ends
    }
}

// signal is set only in the rows whose kind is K::signal; the other kinds are expected to carry
// none.
struct StreamReadCase {
    const char *label;
    const char *name;
    const char *data;
    EventOutcome::Kind kind;
    std::optional<SyncSignal> signal;
};

// malformed is kept for data that is not a JSON object, whatever the event name. An object with a
// missing or wrongly typed field gives nothing: seq may be 12 or 12.0 but not "12". An items event
// whose origin is this device is dropped, and device_revoked counts only when it names this
// device.
TEST(EventStreamParser, ReadEventTable)
{
    const QString me = QStringLiteral("dev-me");
    using K = EventOutcome::Kind;
    const StreamReadCase cases[] = {
        {"items", "items", R"({"seq":12})", K::signal, ItemSignal{12}},
        {"items own origin", "items", R"({"seq":12,"origin":"dev-me"})", K::nothing, std::nullopt},
        {"items other origin", "items", R"({"seq":12,"origin":"dev-other"})", K::signal, ItemSignal{12}},
        {"items float seq", "items", R"({"seq":12.0})", K::signal, ItemSignal{12}},
        {"items seq text", "items", R"({"seq":"12"})", K::nothing, std::nullopt},
        {"items no seq", "items", R"({})", K::nothing, std::nullopt},
        {"logs", "logs", R"({"seq":3})", K::signal, LogSignal{3}},
        {"output", "output", R"({"session":"s1","idx":4})", K::signal, OutputSignal{QStringLiteral("s1")}},
         {"output session not text", "output", R"({"session":5})", K::nothing, std::nullopt},
         {"vault", "vault", R"({})", K::signal, VaultSignal{}},
         {"vault_reset", "vault_reset", R"({"origin":"x"})", K::signal, VaultResetSignal{}},
         {"revoked me", "device_revoked", R"({"device":"dev-me"})", K::revoked, std::nullopt},
         {"revoked other", "device_revoked", R"({"device":"dev-other"})", K::nothing, std::nullopt},
         {"restart", "velmar-restart", R"({})", K::restart, std::nullopt},
         {"unknown name", "message", R"({"seq":1})", K::nothing, std::nullopt},
         {"not JSON", "items", "{seq", K::malformed, std::nullopt},
         {"array", "items", "[1]", K::malformed, std::nullopt},
         {"number", "velmar-restart", "5", K::malformed, std::nullopt},
        };
    for (const StreamReadCase &c : cases) {
        const EventOutcome got = readStreamEvent({QString::fromUtf8(c.name), QString::fromUtf8(c.data)}, me);
        EXPECT_EQ(got.kind, c.kind) << c.label;
        EXPECT_EQ(got.signal, c.signal) << c.label;
    }
}

} // namespace
} // namespace vt
