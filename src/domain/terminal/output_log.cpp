#include "domain/terminal/output_log.h"

#include "domain/terminal/utf8_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <tuple>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace vt {

namespace {

// Longer parameter texts are never a count a program means; keeping them bounded keeps a
// malformed stream from growing memory.
constexpr int maxParamLength = 32;

constexpr char32_t replacement = 0xFFFD;

void appendUtf16(QString &out, char32_t c)
{
    if (c >= 0x10000) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

using utf8::Decoded;
using utf8::decodeUtf8;

#if defined(__SSE2__)
// Which of 16 bytes are printable ASCII (0x20 to 0x7E), one bit each.
inline unsigned printableMask(__m128i bytes)
{
    // Moved so that the printable range starts at the lowest signed byte: one signed compare.
    const __m128i moved = _mm_add_epi8(bytes, _mm_set1_epi8(char(0x80 - 0x20)));
    return unsigned(_mm_movemask_epi8(_mm_cmplt_epi8(moved, _mm_set1_epi8(char(0x80 + 0x7F - 0x20)))));
}

// 16 bytes as characters at `out`.
inline void widen16(__m128i bytes, char32_t *out)
{
    const __m128i zero = _mm_setzero_si128();
    const __m128i low = _mm_unpacklo_epi8(bytes, zero);
    const __m128i high = _mm_unpackhi_epi8(bytes, zero);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out), _mm_unpacklo_epi16(low, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 4), _mm_unpackhi_epi16(low, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 8), _mm_unpacklo_epi16(high, zero));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(out + 12), _mm_unpackhi_epi16(high, zero));
}
#endif

// The end of the printable ASCII (0x20 to 0x7E) that starts at `p`, at most `end`. Sixteen (or
// eight) bytes a step while they all are.
const unsigned char *printableAsciiEnd(const unsigned char *p, const unsigned char *end)
{
#if defined(__SSE2__)
    while (end - p >= 16) {
        const unsigned printable = printableMask(_mm_loadu_si128(reinterpret_cast<const __m128i *>(p)));
        if (printable != 0xFFFF)
            return p + std::countr_one(printable);
        p += 16;
    }
#endif
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highBits = 0x80 * ones;
    while (end - p >= 8) {
        std::uint64_t x;
        std::memcpy(&x, p, sizeof x);
        // A byte below 0x20 (first term), or at 0x7F or above (the others), sets its high bit.
        if ((((x - 0x20 * ones) & ~x) | x | (x + ones)) & highBits)
            break;
        p += 8;
    }
    while (p != end && *p >= 0x20 && *p < 0x7F)
        ++p;
    return p;
}

// The end of the bytes below 0x40 (a control sequence's parameters and intermediates, and controls)
// that start at `p`, at most `end`.
const unsigned char *parametersEnd(const unsigned char *p, const unsigned char *end)
{
#if defined(__SSE2__)
    while (end - p >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
        // A byte is below 0x40 where the unsigned maximum with 0x3F leaves it 0x3F.
        const __m128i limit = _mm_set1_epi8(0x3F);
        const auto below = unsigned(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(bytes, limit), limit)));
        if (below != 0xFFFF)
            return p + std::countr_one(below);
        p += 16;
    }
#endif
    while (p != end && *p < 0x40)
        ++p;
    return p;
}

// Blocks of a fixed length, which the compiler turns into vector moves.
constexpr std::size_t block = 16;

// The bytes from `in` to `end` as characters at `out`; gives the end of what it wrote.
char32_t *widen(const unsigned char *in, const unsigned char *end, char32_t *out)
{
    for (; end - in >= std::ptrdiff_t(block); in += block, out += block)
        for (std::size_t j = 0; j < block; ++j)
            out[j] = in[j];
    while (in != end)
        *out++ = *in++;
    return out;
}

// The printable ASCII that starts at `in` (at most `end`) as characters at `out`, which has room for
// at least as many characters as there are bytes; gives where it stopped reading and writing. With
// room for 16 more, 16 are written at once and only the printable ones counted.
std::pair<const unsigned char *, char32_t *> widenPrintable(const unsigned char *in, const unsigned char *end,
                                                             char32_t *out)
{
#if defined(__SSE2__)
    while (end - in >= 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(in));
        widen16(bytes, out);
        const unsigned printable = printableMask(bytes);
        if (printable != 0xFFFF) {
            const int n = std::countr_one(printable);
            return {in + n, out + n};
        }
        in += 16;
        out += 16;
    }
#endif
    const unsigned char *const ascii = printableAsciiEnd(in, end);
    return {ascii, widen(in, ascii, out)};
}

// Every character below U+10000.
void narrow(const char32_t *in, std::size_t count, char16_t *out)
{
    std::size_t i = 0;
    for (; i + block <= count; i += block)
        for (std::size_t j = 0; j < block; ++j)
            out[i + j] = char16_t(in[i + j]);
    for (; i < count; ++i)
        out[i] = char16_t(in[i]);
}

} // namespace

OutputLog::OutputLog(std::int64_t capacity)
    : m_capacity(capacity)
{
}

void OutputLog::add(const QString &text)
{
    QStringView view(text);
    QString joined;
    if (m_highSurrogate != 0 && !view.isEmpty()) {
        joined = QChar(m_highSurrogate) + text;
        view = joined;
        m_highSurrogate = 0;
    }
    // The rest of a pair may come with the next piece.
    if (!view.isEmpty() && view.back().isHighSurrogate()) {
        m_highSurrogate = view.back().unicode();
        view.chop(1);
    }
    add(QByteArrayView(view.toUtf8()));
}

void OutputLog::add(QByteArrayView utf8)
{
    QString batch;
    const auto *p = reinterpret_cast<const unsigned char *>(utf8.data());
    const unsigned char *const stop = p + utf8.size();

    if (m_tailSize > 0 && p != stop) {
        // Finish the character the previous piece began.
        unsigned char joined[8];
        std::memcpy(joined, m_tail, size_t(m_tailSize));
        const int taken = int(std::min<std::ptrdiff_t>(stop - p, 4));
        std::memcpy(joined + m_tailSize, p, size_t(taken));
        const unsigned char *q = joined;
        char32_t c = 0;
        if (decodeUtf8(q, joined + m_tailSize + taken, c) == Decoded::incomplete) {
            std::memcpy(m_tail + m_tailSize, p, size_t(taken));
            m_tailSize += taken;
            return;
        }
        // The tail is a valid start, so whatever this gives uses all of it.
        Q_ASSERT(q - joined >= m_tailSize);
        p += (q - joined) - m_tailSize;
        m_tailSize = 0;
        handle(c, batch);
    }

    while (p != stop) {
        if (m_esc == Esc::none) {
            if (m_line.size() >= std::size_t(wrapLength))
                wrap(batch);
            if (!m_carriageReturn) {
                const auto size = int(m_line.size());
                if (m_column == size) {
                    // Text at the end of the line, the common case, only appends.
                    appendRun(p, stop);
                    if (p == stop || m_line.size() >= std::size_t(wrapLength))
                        continue;
                } else if (*p >= 0x20 && *p < 0x7F) {
                    if (m_column > size)
                        put(*p++); // pads the line up to the column
                    else
                        overwriteRun(p, stop);
                    continue;
                }
            }
            // A control sequence introducer, the commonest escape, is read in one step.
            if (*p == 27 && stop - p >= 2 && p[1] == '[') {
                if (m_carriageReturn)
                    m_column = 0;
                m_carriageReturn = false;
                startCsi();
                p += 2;
                continue;
            }
        } else if (m_esc == Esc::csi) {
            // Parameters and the final byte are ASCII; read them without decoding. Only the
            // sequences that move the cursor or erase in the line need their parameters (most are
            // colours): the rest are passed over whole when their final byte is here.
            const unsigned char *q = parametersEnd(p, stop);
            if (q != stop && *q <= 0x7E) {
                const unsigned char final = *q;
                if (final == 'C' || final == 'D' || final == 'G' || final == 'K') {
                    for (; p != q; ++p)
                        csiParameter(*p);
                }
                p = q + 1;
                m_esc = Esc::none;
                finalByte(final);
                continue;
            }
            bool ended = false;
            while (p != stop && *p < 0x80) {
                const unsigned char b = *p++;
                if (b >= 0x40 && b <= 0x7E) {
                    m_esc = Esc::none;
                    finalByte(b);
                    ended = true;
                    break;
                }
                csiParameter(b);
            }
            if (ended || p == stop)
                continue;
        } else if (m_esc == Esc::str) {
            // Strings end at BEL or ESC, which never occur inside a multi-byte sequence.
            while (p != stop && *p != 7 && *p != 27)
                ++p;
            if (p != stop)
                m_esc = *p++ == 7 ? Esc::none : Esc::strEsc;
            continue;
        }
        char32_t c = 0;
        if (decodeUtf8(p, stop, c) == Decoded::incomplete) {
            m_tailSize = int(stop - p);
            std::memcpy(m_tail, p, size_t(m_tailSize));
            break;
        }
        handle(c, batch);
    }
    if (m_line.size() >= std::size_t(wrapLength))
        wrap(batch);

    if (batch.isEmpty())
        return;
    const std::int64_t length = batch.size();
    m_entries.push_back(Entry{m_start + m_size, std::move(batch)});
    m_size += length;
    while (m_size > m_capacity && m_entries.size() > 1) {
        const std::int64_t dropped = m_entries.front().text.size();
        m_entries.pop_front();
        m_size -= dropped;
        m_start += dropped;
    }
}

[[gnu::always_inline]] inline void OutputLog::appendRun(const unsigned char *&p, const unsigned char *stop)
{
    // Printable characters at the end of the line only append: at most one a byte, and no more
    // than the line has room for before it wraps.
    const unsigned char *q = p;
    const std::size_t room = std::min<std::size_t>(std::size_t(stop - q), std::size_t(wrapLength) - m_line.size());
    char32_t *const begin = m_line.room(room);
    char32_t *const full = begin + room;
    char32_t *out = begin;
    bool pairs = false;
    while (q != stop && out != full) {
        const unsigned char b = *q;
        if (b >= 0x20 && b < 0x7F) {
            // One alone, as a space between words of another script: no run to look for.
            if (q + 1 == stop || q[1] < 0x20 || q[1] >= 0x7F) {
                *out++ = b;
                ++q;
                continue;
            }
            std::tie(q, out) = widenPrintable(q, q + std::min<std::ptrdiff_t>(stop - q, full - out), out);
            continue;
        }
        if (b < 0x80)
            break;
        // Characters of more than one byte, one after another as in most text of other scripts.
        char32_t c = 0;
        bool incomplete = false;
        do {
            if (decodeUtf8(q, stop, c) == Decoded::incomplete) {
                incomplete = true;
                break;
            }
            *out++ = c;
            pairs |= c >= 0x10000;
        } while (q != stop && *q >= 0x80 && out != full);
        if (incomplete)
            break;
    }
    m_line.extend(std::size_t(out - begin));
    m_linePairs |= pairs;
    m_column = int(m_line.size());
    p = q;
}

inline void OutputLog::overwriteRun(const unsigned char *&p, const unsigned char *stop)
{
    // Printable ASCII from a column inside the line replaces what is there, up to the line's end.
    const unsigned char *const end = p + std::min<std::size_t>(std::size_t(stop - p), m_line.size() - size_t(m_column));
    const unsigned char *const q = printableAsciiEnd(p, end);
    widen(p, q, m_line.data() + m_column);
    m_column += int(q - p);
    p = q;
}

inline void OutputLog::handle(char32_t c, QString &batch)
{
    switch (m_esc) {
    case Esc::none:
        plain(c, batch);
        break;
    case Esc::esc:
        if (c == '(' || c == ')' || c == '*' || c == '+') {
            m_esc = Esc::charset;
        } else if (c == 'P' || c == 'X' || c == ']' || c == '^' || c == '_') {
            m_esc = Esc::str;
        } else if (c == '[') {
            startCsi();
        } else {
            m_esc = Esc::none;
        }
        break;
    case Esc::csi:
        if (c < 0x40 || c > 0x7E) {
            csiParameter(c);
        } else {
            m_esc = Esc::none;
            finalByte(c);
        }
        break;
    case Esc::str:
        if (c == 7)
            m_esc = Esc::none;
        else if (c == 27)
            m_esc = Esc::strEsc;
        break;
    case Esc::strEsc:
        m_esc = c == '\\' ? Esc::none : Esc::str;
        break;
    case Esc::charset:
        m_esc = Esc::none;
        break;
    }
}

inline void OutputLog::startCsi()
{
    m_esc = Esc::csi;
    m_csiValue = 0;
    m_csiLength = 0;
    m_csiParams = Params::empty;
    m_csiNegative = false;
    m_paramsOverflow = false;
}

inline void OutputLog::csiParameter(char32_t c)
{
    if (m_csiLength >= maxParamLength) {
        m_paramsOverflow = true;
        return;
    }
    m_csiLength += c >= 0x10000 ? 2 : 1;
    if (c >= '0' && c <= '9') {
        if (m_csiParams != Params::other) {
            m_csiValue = std::min<std::int64_t>(m_csiValue * 10 + (c - '0'), 1'000'000'000);
            m_csiParams = Params::number;
        }
    } else if ((c == '+' || c == '-') && m_csiParams == Params::empty) {
        m_csiNegative = c == '-';
        m_csiParams = Params::sign;
    } else {
        m_csiParams = Params::other;
    }
}

inline void OutputLog::plain(char32_t c, QString &batch)
{
    if (m_carriageReturn && c != 10)
        m_column = 0;
    m_carriageReturn = false;

    switch (c) {
    case 10:
        appendLine(batch, true);
        m_line.clear();
        m_linePairs = false;
        m_column = 0;
        return;
    case 9:
        put(c);
        return;
    case 8:
        if (m_column > 0)
            --m_column;
        return;
    case 13:
        m_carriageReturn = true;
        return;
    case 27:
        m_esc = Esc::esc;
        return;
    default:
        break;
    }
    if (c >= 32 && c != 127)
        put(c);
}

void OutputLog::appendLine(QString &batch, bool lineFeed) const
{
    const qsizetype old = batch.size();
    if (!m_linePairs) {
        // One unit a character: a straight narrowing copy.
        batch.resize(old + qsizetype(m_line.size()) + lineFeed);
        char16_t *const out = reinterpret_cast<char16_t *>(batch.data()) + old;
        narrow(m_line.data(), m_line.size(), out);
        if (lineFeed)
            out[m_line.size()] = u'\n';
        return;
    }
    // Worst case two units a character; cut back to what was written.
    batch.resize(old + 2 * qsizetype(m_line.size()) + lineFeed);
    char16_t *out = reinterpret_cast<char16_t *>(batch.data()) + old;
    for (char32_t ch : m_line) {
        if (ch >= 0x10000) {
            *out++ = QChar::highSurrogate(ch);
            *out++ = QChar::lowSurrogate(ch);
        } else {
            *out++ = char16_t(ch);
        }
    }
    if (lineFeed)
        *out++ = u'\n';
    batch.resize(out - reinterpret_cast<char16_t *>(batch.data()));
}

void OutputLog::wrap(QString &batch)
{
    appendLine(batch, false);
    m_line.clear();
    m_linePairs = false;
    // The cursor never stands past a line this long, so it goes on from the start of the new row,
    // as after a terminal's automatic wrap.
    m_column = 0;
}

int OutputLog::csiCount() const
{
    // One integer with an optional sign; anything else ("1;5", "?25") counts as 1.
    if (m_paramsOverflow || m_csiParams != Params::number || m_csiNegative || m_csiValue < 1)
        return 1;
    return int(m_csiValue);
}

bool OutputLog::csiIs(int value) const
{
    // The parameter text is exactly this one digit.
    return m_csiLength == 1 && m_csiParams == Params::number && m_csiValue == value;
}

int OutputLog::cappedColumn(std::int64_t column) const
{
    const std::int64_t limit = std::max<std::int64_t>(columnLimit, std::int64_t(m_line.size()));
    return int(std::clamp<std::int64_t>(column, 0, limit));
}

[[gnu::always_inline]] inline void OutputLog::finalByte(char32_t c)
{
    // add() reads the parameters only of the sequences handled here.
    switch (c) {
    case 'C':
        m_column = cappedColumn(std::int64_t(m_column) + csiCount());
        break;
    case 'D':
        m_column = std::max(0, m_column - csiCount());
        break;
    case 'G':
        m_column = cappedColumn(std::int64_t(csiCount()) - 1);
        break;
    case 'K': {
        if (m_paramsOverflow)
            break;
        const auto lineLength = int(m_line.size());
        if (m_csiLength == 0 || csiIs(0)) {
            if (m_column < lineLength)
                m_line.resize(size_t(m_column));
        } else if (csiIs(1)) {
            std::fill(m_line.begin(), m_line.begin() + std::min(m_column, lineLength), U' ');
        } else if (csiIs(2)) {
            m_line.clear();
            m_linePairs = false;
        }
        break;
    }
    default:
        break;
    }
}

inline void OutputLog::put(char32_t c)
{
    if (int(m_line.size()) < m_column)
        m_line.resize(size_t(m_column), U' ');
    if (m_column < int(m_line.size()))
        m_line[size_t(m_column)] = c;
    else
        m_line.push_back(c);
    m_linePairs |= c >= 0x10000;
    ++m_column;
}

QString OutputLog::pending() const
{
    QString out;
    out.reserve(qsizetype(m_line.size()));
    for (char32_t c : m_line)
        appendUtf16(out, c);
    return out;
}

namespace {

// A cut that would leave the first half of a surrogate pair at the end moves back by one unit, so a
// character outside the Basic Multilingual Plane is never split between two reads.
qsizetype pairSafeLength(const QString &text, qsizetype from, qsizetype length)
{
    if (length > 1 && from + length < text.size() && text[from + length - 1].isHighSurrogate()
        && text[from + length].isLowSurrogate())
        return length - 1;
    return length;
}

} // namespace

OutputRead OutputLog::read(std::int64_t cursor, std::int64_t maxChars) const
{
    OutputRead result;
    maxChars = std::max<std::int64_t>(maxChars, 1);
    if (cursor < m_start) {
        cursor = m_start;
        result.lost = true;
    }
    cursor = std::min(cursor, end());
    const std::int64_t available = end() - cursor;
    std::int64_t n = std::min(maxChars, available);

    if (n > 0) {
        // First entry that ends after the cursor.
        auto it = std::upper_bound(m_entries.begin(), m_entries.end(), cursor,
                                   [](std::int64_t c, const Entry &e) { return c < e.start; });
        if (it != m_entries.begin())
            --it;
        std::int64_t taken = 0;
        std::int64_t at = cursor;
        result.text.reserve(qsizetype(n));
        for (; it != m_entries.end() && taken < n; ++it) {
            const qsizetype from = qsizetype(at - it->start);
            const qsizetype len = qsizetype(std::min<std::int64_t>(it->text.size() - from, n - taken));
            if (len <= 0)
                continue;
            const bool last = taken + len == n;
            const qsizetype safe = (last && n < available) ? pairSafeLength(it->text, from, len) : len;
            result.text.append(QStringView(it->text).mid(from, safe));
            taken += safe;
            at += safe;
            if (safe < len)
                break;
        }
        n = taken;
    }

    result.truncated = n < available;
    if (!result.truncated) {
        const std::int64_t room = maxChars - n;
        if (room > 0 && !m_line.empty()) {
            const QString line = pending();
            if (line.size() <= room)
                result.text.append(line);
            else
                result.text.append(QStringView(line).left(pairSafeLength(line, 0, qsizetype(room))));
        }
    }
    result.nextCursor = cursor + n;
    return result;
}

} // namespace vt
