#include "domain/terminal/frame_hold.h"

#include <QByteArrayMatcher>

#include <algorithm>
#include <cstring>
#include <string_view>

namespace vt {

namespace {

// The frame's markers: its escape character appears only at their start.
constexpr std::string_view frameBegins = "\x1b[?2026h";
constexpr std::string_view frameEnds = "\x1b[?2026l";

} // namespace

qsizetype FrameHold::beginningEnd(QByteArrayView bytes)
{
    const char *data = bytes.data();
    const qsizetype size = bytes.size();
    const auto begins = qsizetype(frameBegins.size());
    if (m_matched > 0) {
        const qsizetype n = std::min(size, begins - m_matched);
        const bool goesOn = std::memcmp(data, frameBegins.data() + m_matched, size_t(n)) == 0;
        if (goesOn && m_matched + n == begins) {
            m_matched = 0;
            return n;
        }
        m_matched = goesOn ? m_matched + int(n) : 0;
        if (goesOn)
            return -1;
    }
    // A skipping search: output is mostly other escapes (colours), which a scan for the escape
    // character would stop at one by one.
    static const QByteArrayMatcher matcher(QByteArrayView(frameBegins.data(), begins));
    if (const qsizetype at = matcher.indexIn(bytes); at >= 0)
        return at + begins;
    // The bytes may end within a beginning.
    for (qsizetype at = std::max<qsizetype>(0, size - begins + 1); at < size; ++at) {
        if (data[at] == frameBegins.front() && std::memcmp(data + at, frameBegins.data(), size_t(size - at)) == 0) {
            m_matched = int(size - at);
            break;
        }
    }
    return -1;
}

qsizetype FrameHold::hold(QByteArrayView bytes)
{
    m_held.append(bytes);
    const qsizetype at = m_held.indexOf(QByteArrayView(frameEnds.data(), qsizetype(frameEnds.size())), m_searchFrom);
    if (at >= 0)
        return at + qsizetype(frameEnds.size());
    // An end may begin among the last bytes: searched again with the next ones.
    m_searchFrom = std::max<qsizetype>(0, m_held.size() - qsizetype(frameEnds.size()) + 1);
    return -1;
}

} // namespace vt
