#include "domain/terminal/scrollback_text.h"

#include "domain/terminal/terminal_text.h"

#include <algorithm>
#include <limits>

namespace vt {

namespace {

// Dropped lines' text is cut from the front once it is at least this much and half of the whole.
constexpr size_t textCompactBytes = 1 << 20;

} // namespace

void ScrollbackText::append(std::string &out, char32_t c)
{
    c = lowerForSearch(c);
    if (c < 0x80) {
        out.push_back(char(c));
    } else if (c < 0x800) {
        out.push_back(char(0xC0 | (c >> 6)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        out.push_back(char(0xE0 | (c >> 12)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    } else {
        out.push_back(char(0xF0 | (c >> 18)));
        out.push_back(char(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(char(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(char(0x80 | (c & 0x3F)));
    }
}

void ScrollbackText::catchUp(const Scrollback &scrollback)
{
    while (size() < scrollback.size() && add(scrollback, size())) {
    }
}

bool ScrollbackText::add(const Scrollback &scrollback, int index)
{
    const int cells = scrollback.cellCount(index);
    const int stored = scrollback.storedCells(index);
    // At most four bytes a cell, and the line feed.
    const size_t start = m_bytes.size();
    if (start + 4 * size_t(cells) + 1 > std::numeric_limits<quint32>::max())
        return false;
    Line line{quint32(start), quint16(std::clamp(cells - stored, 0, 0xFFFF)), plain};
    int characters = 0;
    forEachCharacter([&](auto &&f) { scrollback.forEachCell(index, f); },
                     [&](char32_t c, int column) {
                         if (c == U'\n' || (c >= 0xD800 && c <= 0xDFFF) || c > 0x10FFFF)
                             line.flags |= irregular;
                         if (c >= 0x80 || column != characters)
                             line.flags &= ~plain;
                         ++characters;
                         append(m_bytes, c);
                     });
    if (characters != stored)
        line.flags &= ~plain;
    if ((line.flags & irregular) || cells - stored > 0xFFFF) {
        m_bytes.resize(start);
        line.flags = irregular;
        ++m_irregular;
    }
    m_bytes.push_back('\n');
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
        m_bytes.clear();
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
