#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

namespace vt {

// Cuts newline-ended UTF-8 lines out of a byte stream that arrives in pieces of any size. A line
// that is empty or not valid UTF-8 is skipped; a carriage return before the newline stays part of
// the line. The unterminated tail is bounded: once it is longer than the limit the framer is
// overflowed and its owner ends the stream. Plain value; any thread.
class LineFramer
{
public:
    explicit LineFramer(qsizetype maxTail)
        : m_maxTail(maxTail)
    {
    }

    // Appends `bytes` and returns the lines they complete, in order.
    QStringList append(QByteArrayView bytes);
    // The bytes received after the last newline.
    qsizetype pending() const { return m_buffer.size(); }
    bool overflowed() const { return m_buffer.size() > m_maxTail; }

private:
    qsizetype m_maxTail;
    QByteArray m_buffer;
};

// `bytes` decoded as UTF-8 when they are valid UTF-8 (a leading byte order mark is kept as a
// character); false when they are not.
bool decodeStrictUtf8(QByteArrayView bytes, QString &out);

} // namespace vt
