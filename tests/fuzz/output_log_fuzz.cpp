// Terminal output into the plain-text output log, whole and cut into pieces of any size: the two
// logs must agree, stay within their capacity, and reads must stay inside what they hold.
#include "domain/terminal/output_log.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::int64_t capacity = in.ConsumeIntegralInRange<std::int64_t>(64, 4096);
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    vt::OutputLog whole(capacity);
    whole.add(QByteArrayView(bytes.data(), qsizetype(bytes.size())));

    // Pieces cut at sizes taken from the bytes themselves, so every split point gets tried.
    vt::OutputLog pieces(capacity);
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1 + std::uint8_t(bytes[at]) % 17);
        pieces.add(QByteArrayView(bytes.data() + at, qsizetype(n)));
        at += n;
    }

    if (whole.end() != pieces.end() || whole.start() != pieces.start() || whole.pending() != pieces.pending())
        std::abort();
    if (whole.end() - whole.start() > capacity + vt::OutputLog::wrapLength)
        std::abort();
    const vt::OutputRead read = whole.read(whole.start(), capacity);
    (void)read;
    return 0;
}
