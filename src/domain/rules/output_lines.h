#pragma once

#include <QByteArray>
#include <QString>
#include <QStringDecoder>
#include <QStringList>

namespace vt {

// Splits a program's output into lines as it arrives: ends are LF, CRLF (also when split over two
// reads) and a lone CR; bytes that are not UTF-8 become U+FFFD and later lines still flow. A line
// longer than `maxLine` is cut into pieces of that length. One instance per output stream.
class OutputLines
{
public:
    static constexpr qsizetype defaultMaxLine = 64 * 1024;

    explicit OutputLines(qsizetype maxLine = defaultMaxLine);

    // The lines that `bytes` completed.
    QStringList feed(const QByteArray &bytes);
    // The last line when it had no line end (none when empty); an unfinished UTF-8 sequence at
    // the very end is dropped.
    QStringList finish();

private:
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QString m_line;
    bool m_afterCr = false;
    qsizetype m_maxLine;
};

} // namespace vt
