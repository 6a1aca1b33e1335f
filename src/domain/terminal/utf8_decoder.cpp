#include "domain/terminal/utf8_decoder.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace vt {

namespace {

char16_t *putUtf16(char16_t *out, char32_t c)
{
    if (c >= 0x10000) {
        *out++ = QChar::highSurrogate(c);
        *out++ = QChar::lowSurrogate(c);
    } else {
        *out++ = char16_t(c);
    }
    return out;
}

} // namespace

bool Utf8Decoder::finishHeld(const unsigned char *&p, const unsigned char *stop, char32_t &c)
{
    unsigned char joined[8];
    std::memcpy(joined, m_tail, size_t(m_tailSize));
    const int taken = int(std::min<std::ptrdiff_t>(stop - p, 4));
    std::memcpy(joined + m_tailSize, p, size_t(taken));
    const unsigned char *q = joined;
    if (utf8::decodeUtf8(q, joined + m_tailSize + taken, c) == utf8::Decoded::incomplete) {
        std::memcpy(m_tail + m_tailSize, p, size_t(taken));
        m_tailSize += taken;
        return false;
    }
    // The tail is a valid start, so whatever this gives uses all of it.
    p += (q - joined) - m_tailSize;
    return true;
}

QString Utf8Decoder::decode(QByteArrayView bytes)
{
    m_replaced = false;
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *const stop = p + bytes.size();
    // Each byte gives at most one UTF-16 unit, but for the character the previous piece began.
    QString text(bytes.size() + 2, Qt::Uninitialized);
    char16_t *const begin = reinterpret_cast<char16_t *>(text.data());
    char16_t *out = begin;
    char32_t c = 0;

    if (m_tailSize > 0 && p != stop) {
        if (!finishHeld(p, stop, c))
            return {};
        m_tailSize = 0;
        m_replaced = c == utf8::replacement;
        out = putUtf16(out, c);
    }

    while (p != stop) {
        // Runs of ASCII, the bulk of terminal output, go through a loop the compiler can widen.
        const unsigned char *run = p;
        while (p != stop && *p < 0x80)
            ++p;
        out = std::copy(run, p, out);
        if (p == stop)
            break;
        if (!decodeOrHold(p, stop, c))
            break;
        m_replaced = m_replaced || c == utf8::replacement;
        out = putUtf16(out, c);
    }
    text.truncate(out - begin);
    return text;
}

bool Utf8Decoder::decodeOrHold(const unsigned char *&p, const unsigned char *stop, char32_t &c)
{
    const unsigned char *const start = p;
    if (utf8::decodeUtf8(p, stop, c) != utf8::Decoded::incomplete)
        return true;
    m_tailSize = int(stop - start);
    std::memcpy(m_tail, start, size_t(m_tailSize));
    return false;
}

std::optional<qsizetype> Utf8Decoder::passWellFormed(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return 0;
    const auto *const begin = reinterpret_cast<const unsigned char *>(bytes.data());
    const unsigned char *p = begin;
    const unsigned char *const stop = p + bytes.size();
    char32_t c = 0;
    if (m_tailSize > 0) {
        if (!finishHeld(p, stop, c)) {
            m_replaced = false; // every byte so far is a valid start
            return 0;
        }
        if (c == utf8::replacement)
            return std::nullopt; // nothing changed: the held bytes are still held
    }
    while (p != stop) {
        // ASCII eight bytes a step, then runs of whole three-byte characters (Hangul) without a
        // call each; anything else, and a cut character, takes the general path.
        std::uint64_t word = 0;
        while (stop - p >= 8 && (std::memcpy(&word, p, 8), (word & 0x8080808080808080u) == 0))
            p += 8;
        while (p != stop && *p < 0x80)
            ++p;
        while (stop - p >= 3 && utf8::decodeThreeBytes(p, c) && c != utf8::replacement)
            p += 3;
        if (p == stop || *p < 0x80)
            continue;
        if (!decodeOrHold(p, stop, c)) {
            m_replaced = false;
            return (stop - m_tailSize) - begin;
        }
        if (c == utf8::replacement)
            return std::nullopt;
    }
    m_tailSize = 0;
    m_replaced = false;
    return stop - begin;
}

} // namespace vt
