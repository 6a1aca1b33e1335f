/*
 * Makes identifiers in UUID form, either from secure random bytes or computed from a text. Both
 * ways fill 16 bytes, overwrite the version and variant bits and share one formatter. The computed
 * kind has to give the same result on every machine, so its constants and the order of its steps
 * must stay as they are.
 */
#include "domain/rules/identifiers.h"

#include "domain/ports/secure_random.h"

#include <array>
#include <cstdint>

namespace vt {
namespace {

using Bytes16 = std::array<std::uint8_t, 16>;

QString formatUuid(const Bytes16 &b)
{
    static constexpr char hex[] = "0123456789abcdef";
    QString out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10)
            out.append(QLatin1Char('-'));
        out.append(QLatin1Char(hex[b[i] >> 4]));
        out.append(QLatin1Char(hex[b[i] & 0x0F]));
    }
    return out;
}

// Knows lower-case digits only; -1 marks anything else, so the caller lowers the text first.
int hexValue(QChar c)
{
    const ushort u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    return -1;
}

} // namespace

QString newUuidV4()
{
    Bytes16 b{};
    fillSecureRandom(b.data(), b.size());
    // The high half of byte 6 is the version and the top two bits of byte 8 are the variant: 0xAB
    // becomes 0x4B and 0xFF becomes 0xBF.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x40);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    return formatUuid(b);
}

QString derivedUuid(const QString &text)
{
    Bytes16 b{};
    QString stripped = text;
    stripped.remove(QLatin1Char('-'));
    stripped = stripped.toLower();

    bool isHex = stripped.size() == 32;
    for (int i = 0; isHex && i < 32; ++i)
        isHex = hexValue(stripped.at(i)) >= 0;

    if (isHex) {
        for (int i = 0; i < 16; ++i)
            b[i] = static_cast<std::uint8_t>(hexValue(stripped.at(2 * i)) * 16 + hexValue(stripped.at(2 * i + 1)));
    } else {
        // Folds the text as given, not the stripped copy, so case and dashes matter here. Each
        // step's low byte is mixed into one of the 16 bytes in turn, and unit 16 comes back to
        // byte 0.
        std::uint32_t h = 2166136261u;
        for (qsizetype i = 0; i < text.size(); ++i) {
            h = (h ^ text.at(i).unicode()) * 16777619u;
            b[static_cast<std::size_t>(i % 16)] ^= static_cast<std::uint8_t>(h & 0xFF);
        }
    }

    static constexpr std::array<std::uint8_t, 8> tag{0x63, 0x66, 0x2D, 0x74, 0x75, 0x6E, 0x6E, 0x65};
    for (std::size_t i = 0; i < 16; ++i)
        b[i] ^= tag[i % 8];
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x80);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    return formatUuid(b);
}

} // namespace vt
