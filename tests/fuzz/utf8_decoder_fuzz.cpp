// UTF-8 decoded whole and in pieces of any size: the two texts must agree, and bytes that decode
// without a U+FFFD and without a held partial character must come back from the text unchanged.
// Pieces passed as bytes where they are well-formed (decoded only where not, as the terminal
// session does) must make the same text.
#include "domain/rules/line_framer.h"
#include "domain/terminal/utf8_decoder.h"

#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string bytes(reinterpret_cast<const char *>(data), size);

    vt::Utf8Decoder whole;
    const QString text = whole.decode(QByteArrayView(bytes.data(), qsizetype(bytes.size())));

    // Pieces cut at sizes taken from the bytes themselves, so every split point gets tried.
    vt::Utf8Decoder pieces;
    QString joined;
    std::size_t at = 0;
    while (at < bytes.size()) {
        const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1 + std::uint8_t(bytes[at]) % 7);
        joined += pieces.decode(QByteArrayView(bytes.data() + at, qsizetype(n)));
        at += n;
    }

    vt::Utf8Decoder passing;
    QString passed;
    at = 0;
    while (at < bytes.size()) {
        const std::size_t n = std::min<std::size_t>(bytes.size() - at, 1 + std::uint8_t(bytes[at]) % 7);
        const QByteArrayView piece(bytes.data() + at, qsizetype(n));
        const QByteArray held = passing.held().toByteArray();
        if (const std::optional<qsizetype> complete = passing.passWellFormed(piece)) {
            if (*complete > 0) {
                QString text; // a byte order mark kept, as the decoder keeps it
                const QByteArray finished = held + piece.first(*complete);
                (void)vt::decodeStrictUtf8(finished, text);
                passed += text;
            }
        } else {
            passed += passing.decode(piece);
        }
        at += n;
    }

    if (joined != text || whole.holdsPartial() != pieces.holdsPartial())
        std::abort();
    if (passed != text || passing.holdsPartial() != whole.holdsPartial())
        std::abort();
    if (!whole.holdsPartial() && !text.contains(QChar::ReplacementCharacter)
        && text.toUtf8() != QByteArray::fromStdString(bytes))
        std::abort();
    return 0;
}
