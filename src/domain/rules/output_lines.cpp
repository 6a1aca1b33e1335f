#include "domain/rules/output_lines.h"

namespace vt {

OutputLines::OutputLines(qsizetype maxLine)
    : m_maxLine(maxLine > 0 ? maxLine : defaultMaxLine)
{
}

QStringList OutputLines::feed(const QByteArray &bytes)
{
    QStringList lines;
    const QString text = m_decoder.decode(bytes); // malformed sequences come out as U+FFFD
    for (const QChar c : text) {
        if (c == u'\n') {
            if (!m_afterCr)
                lines.append(std::exchange(m_line, QString()));
            m_afterCr = false;
        } else if (c == u'\r') {
            lines.append(std::exchange(m_line, QString()));
            m_afterCr = true;
        } else {
            m_afterCr = false;
            if (m_line.size() >= m_maxLine)
                lines.append(std::exchange(m_line, QString()));
            m_line.append(c);
        }
    }
    return lines;
}

QStringList OutputLines::finish()
{
    // A multi-byte sequence cut off by the end of the output is dropped.
    QStringList lines;
    if (!m_line.isEmpty())
        lines.append(std::exchange(m_line, QString()));
    m_afterCr = false;
    return lines;
}

} // namespace vt
