// Terminal output into the plain-text output log, whole and cut into pieces of any size: the two
// logs must hold the same text and cursors, each must keep what the trimming rule keeps, and reads
// must stay inside what they hold.
//
// The text completed so far, its end cursor and the pending line do not depend on the pieces. The
// start cursor does: each add's completed text is one entry, and trimming drops whole entries
// while more than one is kept, so the whole log may keep more than its capacity in its one entry
// where the pieces' log has already dropped its oldest ones. The harness models that rule from the
// end cursor before and after each add and checks each log's start against it.
#include "domain/terminal/output_log.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>
#include <deque>

namespace {

// The entries an output log keeps, as the trimming rule keeps them.
class EntryModel
{
public:
    explicit EntryModel(std::int64_t capacity)
        : m_capacity(capacity)
    {
    }

    void add(vt::OutputLog &log, QByteArrayView bytes)
    {
        const std::int64_t before = log.end();
        log.add(bytes);
        if (log.end() == before)
            return;
        m_entries.push_back(log.end() - before);
        m_size += m_entries.back();
        while (m_size > m_capacity && m_entries.size() > 1) {
            m_size -= m_entries.front();
            m_start += m_entries.front();
            m_entries.pop_front();
        }
        if (log.start() != m_start || log.end() != m_start + m_size)
            std::abort();
    }

private:
    std::int64_t m_capacity;
    std::deque<std::int64_t> m_entries;
    std::int64_t m_start = 0;
    std::int64_t m_size = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzedDataProvider in(data, size);
    const std::int64_t capacity = in.ConsumeIntegralInRange<std::int64_t>(64, 4096);
    const std::string bytes = in.ConsumeRemainingBytesAsString();

    vt::OutputLog whole(capacity);
    EntryModel wholeModel(capacity);
    wholeModel.add(whole, QByteArrayView(bytes.data(), qsizetype(bytes.size())));

    // Pieces cut at sizes taken from the bytes themselves, so every split point gets tried.
    vt::OutputLog pieces(capacity);
    EntryModel piecesModel(capacity);
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1 + std::uint8_t(bytes[at]) % 17);
        piecesModel.add(pieces, QByteArrayView(bytes.data() + at, qsizetype(n)));
        at += n;
    }

    if (whole.end() != pieces.end() || whole.pending() != pieces.pending())
        std::abort();
    // The text both still keep is the same, and so is the pending line after it.
    const std::int64_t from = std::max(whole.start(), pieces.start());
    const std::int64_t all = whole.end() - from + whole.pending().size() + 1;
    const vt::OutputRead a = whole.read(from, all);
    const vt::OutputRead b = pieces.read(from, all);
    if (a.text != b.text || a.nextCursor != b.nextCursor || a.truncated || b.truncated)
        std::abort();
    const vt::OutputRead read = whole.read(whole.start(), capacity);
    (void)read;
    return 0;
}
