/*
 * Cuts complete lines out of buffered bytes and decodes them strictly.
 */
#include "domain/rules/line_framer.h"

#include <QStringDecoder>

#include <cstring>

namespace vt {

bool decodeStrictUtf8(QByteArrayView bytes, QString &out)
{
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    // `out` is written even when decoding fails, so callers must check the result before using it.
    out = decoder.decode(bytes);
    return !decoder.hasError();
}

QStringList LineFramer::append(QByteArrayView bytes)
{
    QStringList lines;
    // Only the new bytes can hold a newline: the buffer had none before.
    qsizetype scanFrom = m_buffer.size();
    m_buffer.append(bytes);
    qsizetype start = 0;
    const char *data = m_buffer.constData();
    while (true) {
        // With "ab" buffered and "c\nd" added, the search starts at index 2 and finds index 3;
        // "abc" is returned and "d" stays. The buffer is not changed inside the loop, which keeps
        // `data` valid.
        const void *hit = std::memchr(data + scanFrom, '\n', static_cast<size_t>(m_buffer.size() - scanFrom));
        if (!hit)
            break;
        const qsizetype end = static_cast<const char *>(hit) - data;
        if (end > start) {
            QString line;
            if (decodeStrictUtf8(QByteArrayView(data + start, end - start), line))
                lines.append(std::move(line));
        }
        start = end + 1;
        scanFrom = start;
    }
    if (start > 0)
        m_buffer.remove(0, start);
    return lines;
}

} // namespace vt
