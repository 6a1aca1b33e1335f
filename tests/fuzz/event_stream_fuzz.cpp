// The event stream's bytes cut into chunks of any size: the parser must give the same events as
// for the whole answer at once, and reading each event must not fail.
#include "domain/rules/event_stream_parser.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

namespace {

struct Parsed {
    std::vector<vt::StreamEvent> events;
    int lines = 0;
    bool invalid = false;
};

void feed(vt::EventStreamParser &parser, const QByteArray &bytes, Parsed &out)
{
    if (out.invalid) {
        // Once invalid, every later feed throws.
        try {
            (void)parser.feed(bytes);
        } catch (const vt::EventStreamDecodeError &) {
            return;
        }
        std::abort();
    }
    vt::StreamChunk chunk = parser.feed(bytes);
    out.lines += chunk.lines;
    out.invalid = chunk.invalid;
    for (vt::StreamEvent &e : chunk.events)
        out.events.push_back(std::move(e));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    // Chunk sizes come from the end of the input, the stream's bytes from its start.
    std::vector<size_t> cuts;
    const size_t cutCount = in.ConsumeIntegralInRange<size_t>(0, 16);
    for (size_t i = 0; i < cutCount; ++i)
        cuts.push_back(in.ConsumeIntegralInRange<size_t>(0, 64));
    const std::string rest = in.ConsumeRemainingBytesAsString();
    const QByteArray bytes(rest.data(), qsizetype(rest.size()));

    vt::EventStreamParser whole;
    Parsed atOnce;
    feed(whole, bytes, atOnce);

    vt::EventStreamParser chunked;
    Parsed inChunks;
    qsizetype at = 0;
    for (size_t cut : cuts) {
        const qsizetype n = std::min<qsizetype>(qsizetype(cut), bytes.size() - at);
        feed(chunked, bytes.mid(at, n), inChunks);
        at += n;
    }
    feed(chunked, bytes.mid(at), inChunks);

    if (atOnce.events != inChunks.events || atOnce.invalid != inChunks.invalid || atOnce.lines != inChunks.lines)
        std::abort();
    for (const vt::StreamEvent &e : atOnce.events)
        (void)vt::readStreamEvent(e, QStringLiteral("device-1"));
    return 0;
}
