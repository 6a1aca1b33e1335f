/*
 * Makes, reads and prints a recovery key of 32 characters, each worth 5 bits. Generated and typed
 * keys both end as plain upper-case text without separators, from which the groups, the printed
 * form and the bytes are derived. Typed text comes back as a parse result made from a key, a wrong
 * length or the bad characters.
 */
#include "domain/models/recovery_key.h"

#include "domain/ports/secure_random.h"

#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <cstdint>

namespace vt {
namespace {

// The position of a character is its 5-bit value, so another order would change the bytes of
// existing keys. I, O, 0 and 1 are absent.
constexpr char16_t kAlphabet[] = u"ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

// Value of an alphabet character, or -1.
int valueOf(char32_t c)
{
    if (c > 0x7F)
        return -1;
    for (int i = 0; i < RecoveryKey::kLength; ++i) {
        if (kAlphabet[i] == c)
            return i;
    }
    return -1;
}

bool isSeparator(char32_t c)
{
    // Blanks and the dashes people type or paste between groups (hyphen-minus, en and em dash, low line).
    return QChar::isSpace(c) || c == U'-' || c == U'\u2013' || c == U'\u2014' || c == U'_';
}

} // namespace

QStringView RecoveryKey::alphabet()
{
    return QStringView(kAlphabet, kLength);
}

RecoveryKey RecoveryKey::generate()
{
    // 32 divides 256, so the low 5 bits of a uniform byte are uniform over the alphabet.
    std::array<std::uint8_t, kLength> draws{};
    fillSecureRandom(draws.data(), draws.size());
    QString text(kLength, Qt::Uninitialized);
    for (int i = 0; i < kLength; ++i)
        text[i] = QChar(kAlphabet[draws[static_cast<std::size_t>(i)] & 0x1F]);
    wipeSecret(draws.data(), draws.size());
    return RecoveryKey(text);
}

RecoveryKeyParse RecoveryKey::parse(const QString &typed)
{
    const QString upper = typed.toUpper();
    QString kept;
    kept.reserve(kLength);
    QList<char32_t> bad;
    int length = 0;
    for (const char32_t c : upper.toUcs4()) {
        if (isSeparator(c))
            continue;
        ++length;
        if (valueOf(c) < 0) {
            if (!bad.contains(c))
                bad.append(c);
        } else {
            kept.append(QChar(static_cast<char16_t>(c)));
        }
    }
    // Bad characters are reported before a wrong length, each once and in code point order: "0o0"
    // gives "0" and "O", as the text was upper-cased first.
    if (!bad.isEmpty()) {
        std::sort(bad.begin(), bad.end());
        QStringList chars;
        chars.reserve(bad.size());
        for (const char32_t c : bad)
            chars.append(QString::fromUcs4(&c, 1));
        return RecoveryKeyParse::badChars(chars);
    }
    if (length != kLength)
        return RecoveryKeyParse::wrongLength(length);
    return RecoveryKeyParse::ok(RecoveryKey(kept));
}

std::optional<RecoveryKey> RecoveryKey::findIn(const QString &text)
{
    // Unlike parse, this insists on the hyphens between eight groups of four, so that a key can be
    // picked out of surrounding text; only the first match is looked at.
    static const QRegularExpression pattern(QStringLiteral("[A-HJ-NP-Z2-9]{4}(?:-[A-HJ-NP-Z2-9]{4}){7}"));
    const QRegularExpressionMatch match = pattern.match(text.toUpper());
    if (!match.hasMatch())
        return std::nullopt;
    RecoveryKeyParse parsed = parse(match.captured(0));
    return parsed.key();
}

QStringList RecoveryKey::groups() const
{
    QStringList out;
    out.reserve(kGroupCount);
    for (int i = 0; i < kGroupCount; ++i)
        out.append(m_text.mid(i * kGroupLength, kGroupLength));
    return out;
}

QString RecoveryKey::lastGroup() const
{
    return m_text.right(kGroupLength);
}

QString RecoveryKey::formatted() const
{
    return groups().join(QLatin1Char('-'));
}

SecretBytes RecoveryKey::bytes() const
{
    // 32 characters of 5 bits make 160 bits, exactly 20 bytes, so no bits are left over at the
    // end.
    SecretBytes out(kByteCount);
    std::uint32_t buffer = 0;
    int bits = 0;
    int at = 0;
    for (const QChar c : m_text) {
        // A byte is taken as soon as 8 bits are waiting: "9A" is 11111 00000, so the first byte is
        // 0xF8 and two bits stay for the next. Bits shifted out at the top have already been used,
        // as at most 12 are waiting at a time.
        buffer = (buffer << 5) | static_cast<std::uint32_t>(valueOf(c.unicode()));
        bits += 5;
        if (bits >= 8) {
            bits -= 8;
            out.data()[at++] = static_cast<char>((buffer >> bits) & 0xFF);
        }
    }
    return out;
}

RecoveryKeyParse RecoveryKeyParse::ok(RecoveryKey key)
{
    RecoveryKeyParse out;
    out.m_key = std::move(key);
    return out;
}

RecoveryKeyParse RecoveryKeyParse::wrongLength(int length)
{
    RecoveryKeyParse out;
    out.m_length = length;
    return out;
}

RecoveryKeyParse RecoveryKeyParse::badChars(QStringList chars)
{
    RecoveryKeyParse out;
    out.m_badChars = std::move(chars);
    return out;
}

} // namespace vt
