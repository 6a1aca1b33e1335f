#include "domain/terminal/utf8_decoder.h"

#include <gtest/gtest.h>

namespace vt {
namespace {

TEST(Utf8Decoder, EveryThreeByteSequenceReadsAsItsCodePointOrAsMalformed)
{
    // Three-byte characters are checked in one step: every lead and second byte (with the lowest
    // and highest third), against the rule itself. Overlong forms (E0 80-9F) and surrogates
    // (ED A0-BF) read as one U+FFFD for the lead and one for each byte after it.
    const QString malformed(3, QChar(utf8::replacement));
    for (int lead = 0xE0; lead <= 0xEF; ++lead) {
        for (int second = 0x80; second <= 0xBF; ++second) {
            for (const int third : {0x80, 0xBF}) {
                const char bytes[] = {char(lead), char(second), char(third)};
                const char32_t code = char32_t(((lead & 0x0F) << 12) | ((second & 0x3F) << 6) | (third & 0x3F));
                const bool valid = code >= 0x800 && (code < 0xD800 || code > 0xDFFF);
                Utf8Decoder decoder;
                EXPECT_EQ(decoder.decode(QByteArrayView(bytes, 3)), valid ? QString(QChar(char16_t(code))) : malformed)
                    << std::hex << lead << ' ' << second << ' ' << third;
            }
        }
    }
}

} // namespace
} // namespace vt
