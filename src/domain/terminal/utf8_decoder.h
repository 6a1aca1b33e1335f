#pragma once

#include <QByteArrayView>
#include <QString>

#include <optional>

namespace vt {

namespace utf8 {

constexpr char32_t replacement = 0xFFFD;

enum class Decoded { ok, incomplete };

// A whole, well-formed three-byte character at `p` (Hangul, CJK, most symbols), checked at once: not
// overlong (at least U+0800) and not a surrogate. Three bytes must be readable at `p`.
[[gnu::always_inline]] inline bool decodeThreeBytes(const unsigned char *p, char32_t &c)
{
    const quint32 x = p[0] | (quint32(p[1]) << 8) | (quint32(p[2]) << 16);
    c = ((x & 0x0F) << 12) | ((x & 0x3F00) >> 2) | ((x >> 16) & 0x3F);
    // The lead's low four bits and the second byte's 0x20 tell both faults: all zero is overlong
    // (below U+0800), 0xED with 0xA0 or more a surrogate.
    const quint32 range = x & 0x200F;
    return (x & 0xC0C0F0) == 0x8080E0 && range != 0 && range != 0x200D;
}

// One character from UTF-8 at `p` (which is before `stop`), advancing `p`. A malformed sequence
// gives one U+FFFD for its longest valid start; the byte that broke it is read again as a start.
[[gnu::always_inline]] inline Decoded decodeUtf8(const unsigned char *&p, const unsigned char *stop, char32_t &c)
{
    const unsigned char b0 = *p;
    if (b0 < 0x80) {
        c = b0;
        ++p;
        return Decoded::ok;
    }
    // Three bytes whole and well-formed at once; anything else takes the general path below.
    if (stop - p >= 3 && decodeThreeBytes(p, c)) {
        p += 3;
        return Decoded::ok;
    }
    int need;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        need = 1;
        c = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        need = 2;
        c = b0 & 0x0F;
        if (b0 == 0xE0)
            low = 0xA0; // overlong
        else if (b0 == 0xED)
            high = 0x9F; // surrogates
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        need = 3;
        c = b0 & 0x07;
        if (b0 == 0xF0)
            low = 0x90; // overlong
        else if (b0 == 0xF4)
            high = 0x8F; // past U+10FFFF
    } else {
        c = replacement;
        ++p;
        return Decoded::ok;
    }
    const unsigned char *q = p + 1;
    for (int i = 0; i < need; ++i, ++q) {
        if (q == stop)
            return Decoded::incomplete;
        if (*q < low || *q > high) {
            c = replacement;
            p = q;
            return Decoded::ok;
        }
        c = (c << 6) | (*q & 0x3F);
        low = 0x80;
        high = 0xBF;
    }
    p = q;
    return Decoded::ok;
}

} // namespace utf8

// UTF-8 that arrives in pieces, decoded as one text: a character split between pieces comes out
// whole with the piece that completes it, and each malformed sequence gives one U+FFFD for its
// longest valid start, however the pieces are cut. One stream per decoder; any thread.
class Utf8Decoder
{
public:
    QString decode(QByteArrayView bytes);
    // Where `bytes` (after what is held) is well-formed UTF-8 without a U+FFFD, it is taken as
    // `decode` would take it, without making the text: the answer is how many of its leading
    // bytes end whole characters (the held bytes and these are that text's UTF-8), and the rest
    // is held. Anything else leaves the decoder as it was and gives nothing: `decode` it then.
    std::optional<qsizetype> passWellFormed(QByteArrayView bytes);

    // The start of a character waits for the next piece.
    bool holdsPartial() const { return m_tailSize > 0; }
    QByteArrayView held() const { return QByteArrayView(m_tail, m_tailSize); }
    // The last `decode` gave a U+FFFD: malformed bytes, or the character itself.
    bool replaced() const { return m_replaced; }

private:
    // Completes the held character with the first of `p`..`stop` (not empty): false while it is
    // still not whole (those bytes are held too), else the character in `c`, `p` past its bytes
    // and the held bytes left for the caller to drop.
    bool finishHeld(const unsigned char *&p, const unsigned char *stop, char32_t &c);
    // Decodes the character at `p`; one cut short by `stop` is held as the tail instead (false).
    bool decodeOrHold(const unsigned char *&p, const unsigned char *stop, char32_t &c);

    unsigned char m_tail[4] = {};
    int m_tailSize = 0;
    bool m_replaced = false;
};

} // namespace vt
