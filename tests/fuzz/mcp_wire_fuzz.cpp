// Bytes from an MCP helper cut into pieces of any size: the framer must give the same lines as for
// the whole stream at once, never a line holding a newline, and never keep more than its limit.
// Each line is then read as a JSON-RPC message: it is refused as a parse error or read, and the
// replies built for it are single JSON lines that carry its id back unchanged.
#include "app/mcp/mcp_protocol.h"
#include "domain/rules/line_framer.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const qsizetype limit = in.ConsumeIntegralInRange<qsizetype>(1, 256);
    const std::string cuts = in.ConsumeBytesAsString(in.ConsumeIntegralInRange<size_t>(0, 16));
    const std::string rest = in.ConsumeRemainingBytesAsString();
    const QByteArray stream(rest.data(), qsizetype(rest.size()));

    vt::LineFramer whole(1 << 20);
    const QStringList expected = whole.append(stream);

    vt::LineFramer pieces(1 << 20);
    vt::LineFramer bounded(limit);
    QStringList lines;
    qsizetype at = 0;
    size_t next = 0;
    while (at < stream.size()) {
        const qsizetype step = next < cuts.size() ? 1 + qsizetype(uint8_t(cuts[next++])) : stream.size() - at;
        const QByteArrayView piece = QByteArrayView(stream).sliced(at, qMin(step, stream.size() - at));
        lines += pieces.append(piece);
        if (!bounded.overflowed())
            (void)bounded.append(piece);
        at += piece.size();
    }
    if (lines != expected || pieces.pending() != whole.pending())
        std::abort();
    for (const QString &line : lines) {
        if (line.isEmpty() || line.contains(QLatin1Char('\n')))
            std::abort();
        try {
            const vt::RpcRequest request = vt::RpcRequest::parse(line);
            (void)request.clientName();
            const QString replies[] = {request.result(request.params()),
                                       request.error(-32601, QStringLiteral("x"), request.meta())};
            for (const QString &reply : replies) {
                if (reply.contains(QLatin1Char('\n')))
                    std::abort();
                const vt::Json back = vt::parseJson(reply);
                if (!back.is_object() || back["id"] != request.id())
                    std::abort();
            }
        } catch (const vt::RpcParseError &) {
        } catch (const vt::JsonReadError &) {
            // A reply nested past the reader's depth limit (the request's own params).
        }
    }
    // Past the limit the owner stops feeding; until then the tail stays within limit plus one piece.
    if (!bounded.overflowed() && bounded.pending() > limit)
        std::abort();
    return 0;
}
