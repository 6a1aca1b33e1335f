/*
 * Encodes characters as lower-cased UTF-8 and shrinks the search text at either end. Line records
 * go at once, while the bytes of lines dropped from the front may stay until enough have gathered,
 * so a line's `start` counts from the beginning of the byte string, not from the first kept line.
 */
#include "domain/terminal/scrollback_text.h"

#include "domain/terminal/search_chars.h"


namespace vt {

namespace {

// Dropped lines' text is cut from the front once it is at least this much and half of the whole.
constexpr size_t textCompactBytes = 1 << 20;

} // namespace

char *ScrollbackText::write(char *out, char32_t c)
{
    // Lower-casing comes before the length is chosen since it can change it: U+212A takes three
    // bytes, its lower case k one.
    c = lowerForSearch(c);
    if (c < 0x80) {
        *out++ = char(c);
    } else if (c < 0x800) {
        *out++ = char(0xC0 | (c >> 6));
        *out++ = char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        *out++ = char(0xE0 | (c >> 12));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    } else {
        *out++ = char(0xF0 | (c >> 18));
        *out++ = char(0x80 | ((c >> 12) & 0x3F));
        *out++ = char(0x80 | ((c >> 6) & 0x3F));
        *out++ = char(0x80 | (c & 0x3F));
    }
    return out;
}

void ScrollbackText::dropOldest(int count)
{
    for (; count > 0 && !m_lines.empty(); --count) {
        if (m_lines.front().flags & irregular)
            --m_irregular;
        m_lines.pop_front();
    }
    if (m_lines.empty()) {
        std::string().swap(m_bytes); // its memory too
        return;
    }
    const size_t dead = m_lines.front().start;
    if (dead < textCompactBytes || dead < m_bytes.size() / 2)
        return;
    // With 2 MiB dead of 3 MiB, the first line's start goes from 2097152 to 0.
    m_bytes.erase(0, dead);
    for (Line &line : m_lines)
        line.start -= quint32(dead);
}

void ScrollbackText::dropNewest()
{
    if (m_lines.empty())
        return;
    if (m_lines.back().flags & irregular)
        --m_irregular;
    m_bytes.resize(m_lines.back().start);
    m_lines.pop_back();
}

} // namespace vt
