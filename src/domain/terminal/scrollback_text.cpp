#include "domain/terminal/scrollback_text.h"

#include "domain/terminal/terminal_text.h"

#include <algorithm>
#include <limits>

namespace vt {

namespace {

// Dropped lines' text is cut from the front once it is at least this much and half of the whole.
constexpr size_t textCompactBytes = 1 << 20;

} // namespace

char *ScrollbackText::write(char *out, char32_t c)
{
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

void ScrollbackText::catchUp(const Scrollback &scrollback)
{
    // Room for many lines at once, as the first search takes them: a byte a cell is exact for
    // ASCII, where growing by doubling would leave up to half the room unused.
    if (const int missing = scrollback.size() - size(); missing > 1024) {
        size_t bytes = 0;
        for (int i = size(); i < scrollback.size(); ++i)
            bytes += size_t(scrollback.storedCells(i)) + 1;
        m_bytes.reserve(m_bytes.size() + bytes);
    }
    while (size() < scrollback.size() && add(scrollback, size())) {
    }
}

bool ScrollbackText::add(const Scrollback &scrollback, int index)
{
    const int cells = scrollback.cellCount(index);
    const int stored = scrollback.storedCells(index);
    // At most four bytes a stored cell, and the line feed.
    const size_t start = m_bytes.size();
    const size_t room = 4 * size_t(stored) + 1;
    if (start + room > std::numeric_limits<quint32>::max())
        return false;
    // Written apart first: growing the text by the whole room would fill it with zeros.
    if (m_scratch.size() < room)
        m_scratch.resize(room);
    char *const first = m_scratch.data();
    char *out = first;
    Line line{quint32(start), quint16(std::clamp(cells - stored, 0, 0xFFFF)), plain};
    int characters = 0;
    forEachCharacter([&](auto &&f) { scrollback.forEachCell(index, f); },
                     [&](char32_t c, int column) {
                         if (column != characters)
                             line.flags &= ~plain;
                         ++characters;
                         if (c < 0x80) {
                             *out++ = char(c >= U'A' && c <= U'Z' ? c + 32 : c);
                             if (c == U'\n')
                                 line.flags |= irregular;
                             return;
                         }
                         line.flags &= ~plain;
                         if ((c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
                             line.flags |= irregular;
                         else
                             out = write(out, c);
                     });
    if (characters != stored)
        line.flags &= ~plain;
    if ((line.flags & irregular) || cells - stored > 0xFFFF) {
        out = first;
        line.flags = irregular;
        ++m_irregular;
    }
    *out++ = '\n';
    m_bytes.append(first, size_t(out - first));
    m_lines.push_back(line);
    return true;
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
