#include "domain/terminal/output_log.h"

#include <algorithm>

namespace vt {

namespace {

// Longer parameter texts are never a count a program means; keeping them bounded keeps a
// malformed stream from growing memory.
constexpr qsizetype maxParamLength = 32;

void appendUtf16(QString &out, char32_t c)
{
    if (c >= 0x10000) {
        out.append(QChar(QChar::highSurrogate(c)));
        out.append(QChar(QChar::lowSurrogate(c)));
    } else {
        out.append(QChar(char16_t(c)));
    }
}

} // namespace

OutputLog::OutputLog(std::int64_t capacity)
    : m_capacity(capacity)
{
}

void OutputLog::add(const QString &text)
{
    QString batch;
    const char16_t *p = reinterpret_cast<const char16_t *>(text.utf16());
    const char16_t *const stop = p + text.size();

    auto handle = [&](char32_t c) {
        switch (m_esc) {
        case Esc::none:
            plain(c, batch);
            break;
        case Esc::esc:
            if (c == '(' || c == ')' || c == '*' || c == '+') {
                m_esc = Esc::charset;
            } else if (c == 'P' || c == 'X' || c == ']' || c == '^' || c == '_') {
                m_esc = Esc::str;
            } else if (c == '[') {
                m_esc = Esc::csi;
                m_params.clear();
                m_paramsOverflow = false;
            } else {
                m_esc = Esc::none;
            }
            break;
        case Esc::csi:
            if (c < 0x40 || c > 0x7E) {
                if (m_params.size() < maxParamLength)
                    appendUtf16(m_params, c);
                else
                    m_paramsOverflow = true;
            } else {
                m_esc = Esc::none;
                finalByte(c);
            }
            break;
        case Esc::str:
            if (c == 7)
                m_esc = Esc::none;
            else if (c == 27)
                m_esc = Esc::strEsc;
            break;
        case Esc::strEsc:
            m_esc = c == '\\' ? Esc::none : Esc::str;
            break;
        case Esc::charset:
            m_esc = Esc::none;
            break;
        }
    };

    if (m_highSurrogate != 0 && p != stop) {
        const char16_t first = *p;
        if (QChar::isLowSurrogate(first)) {
            handle(QChar::surrogateToUcs4(m_highSurrogate, first));
            ++p;
        } else {
            handle(m_highSurrogate);
        }
        m_highSurrogate = 0;
    }
    while (p != stop) {
        if (m_line.size() >= std::size_t(wrapLength))
            wrap(batch);
        // Fast path: a run of printable characters at the end of the line only appends.
        if (m_esc == Esc::none && !m_carriageReturn && m_column == int(m_line.size())) {
            const char16_t *run = p;
            const char16_t *const runStop = p + std::min<std::ptrdiff_t>(stop - p, wrapLength - int(m_line.size()));
            while (p != runStop && *p >= 0x20 && *p != 0x7F && !QChar::isSurrogate(*p))
                ++p;
            if (p != run) {
                m_line.insert(m_line.end(), run, p);
                m_column += int(p - run);
                continue;
            }
        }
        const char16_t u = *p++;
        if (QChar::isHighSurrogate(u)) {
            if (p == stop) {
                // The rest of the pair may come with the next piece.
                m_highSurrogate = u;
                break;
            }
            if (QChar::isLowSurrogate(*p)) {
                handle(QChar::surrogateToUcs4(u, *p));
                ++p;
                continue;
            }
        }
        handle(u);
    }
    if (m_line.size() >= std::size_t(wrapLength))
        wrap(batch);

    if (batch.isEmpty())
        return;
    const std::int64_t length = batch.size();
    m_entries.push_back(Entry{m_start + m_size, std::move(batch)});
    m_size += length;
    while (m_size > m_capacity && m_entries.size() > 1) {
        const std::int64_t dropped = m_entries.front().text.size();
        m_entries.pop_front();
        m_size -= dropped;
        m_start += dropped;
    }
}

void OutputLog::plain(char32_t c, QString &batch)
{
    if (m_carriageReturn && c != 10)
        m_column = 0;
    m_carriageReturn = false;

    switch (c) {
    case 10:
        appendLine(batch);
        batch.append(u'\n');
        m_line.clear();
        m_column = 0;
        return;
    case 9:
        put(c);
        return;
    case 8:
        if (m_column > 0)
            --m_column;
        return;
    case 13:
        m_carriageReturn = true;
        return;
    case 27:
        m_esc = Esc::esc;
        return;
    default:
        break;
    }
    if (c >= 32 && c != 127)
        put(c);
}

void OutputLog::appendLine(QString &batch) const
{
    // Worst case two units a character; cut back to what was written.
    const qsizetype old = batch.size();
    batch.resize(old + 2 * qsizetype(m_line.size()));
    char16_t *out = reinterpret_cast<char16_t *>(batch.data()) + old;
    for (char32_t ch : m_line) {
        if (ch >= 0x10000) {
            *out++ = QChar::highSurrogate(ch);
            *out++ = QChar::lowSurrogate(ch);
        } else {
            *out++ = char16_t(ch);
        }
    }
    batch.resize(out - reinterpret_cast<char16_t *>(batch.data()));
}

void OutputLog::wrap(QString &batch)
{
    appendLine(batch);
    m_line.clear();
    // The cursor never stands past a line this long, so it goes on from the start of the new row,
    // as after a terminal's automatic wrap.
    m_column = 0;
}

int OutputLog::csiCount() const
{
    if (m_paramsOverflow || m_params.isEmpty())
        return 1;
    // One integer with an optional sign; anything else ("1;5", "?25") counts as 1.
    qsizetype i = 0;
    bool negative = false;
    if (m_params[0] == u'+' || m_params[0] == u'-') {
        negative = m_params[0] == u'-';
        i = 1;
    }
    if (i == m_params.size())
        return 1;
    std::int64_t value = 0;
    for (; i < m_params.size(); ++i) {
        const char16_t d = m_params[i].unicode();
        if (d < '0' || d > '9')
            return 1;
        value = std::min<std::int64_t>(value * 10 + (d - '0'), 1'000'000'000);
    }
    if (negative || value < 1)
        return 1;
    return int(value);
}

int OutputLog::cappedColumn(std::int64_t column) const
{
    const std::int64_t limit = std::max<std::int64_t>(columnLimit, std::int64_t(m_line.size()));
    return int(std::clamp<std::int64_t>(column, 0, limit));
}

void OutputLog::finalByte(char32_t c)
{
    switch (c) {
    case 'C':
        m_column = cappedColumn(std::int64_t(m_column) + csiCount());
        break;
    case 'D':
        m_column = std::max(0, m_column - csiCount());
        break;
    case 'G':
        m_column = cappedColumn(std::int64_t(csiCount()) - 1);
        break;
    case 'K': {
        if (m_paramsOverflow)
            break;
        const auto lineLength = int(m_line.size());
        if (m_params.isEmpty() || m_params == u"0") {
            if (m_column < lineLength)
                m_line.resize(size_t(m_column));
        } else if (m_params == u"1") {
            std::fill(m_line.begin(), m_line.begin() + std::min(m_column, lineLength), U' ');
        } else if (m_params == u"2") {
            m_line.clear();
        }
        break;
    }
    default:
        break;
    }
}

void OutputLog::put(char32_t c)
{
    if (int(m_line.size()) < m_column)
        m_line.resize(size_t(m_column), U' ');
    if (m_column < int(m_line.size()))
        m_line[size_t(m_column)] = c;
    else
        m_line.push_back(c);
    ++m_column;
}

QString OutputLog::pending() const
{
    QString out;
    out.reserve(qsizetype(m_line.size()));
    for (char32_t c : m_line)
        appendUtf16(out, c);
    return out;
}

namespace {

// A cut that would leave the first half of a surrogate pair at the end moves back by one unit, so a
// character outside the Basic Multilingual Plane is never split between two reads.
qsizetype pairSafeLength(const QString &text, qsizetype from, qsizetype length)
{
    if (length > 1 && from + length < text.size() && text[from + length - 1].isHighSurrogate()
        && text[from + length].isLowSurrogate())
        return length - 1;
    return length;
}

} // namespace

OutputRead OutputLog::read(std::int64_t cursor, std::int64_t maxChars) const
{
    OutputRead result;
    maxChars = std::max<std::int64_t>(maxChars, 1);
    if (cursor < m_start) {
        cursor = m_start;
        result.lost = true;
    }
    cursor = std::min(cursor, end());
    const std::int64_t available = end() - cursor;
    std::int64_t n = std::min(maxChars, available);

    if (n > 0) {
        // First entry that ends after the cursor.
        auto it = std::upper_bound(m_entries.begin(), m_entries.end(), cursor,
                                   [](std::int64_t c, const Entry &e) { return c < e.start; });
        if (it != m_entries.begin())
            --it;
        std::int64_t taken = 0;
        std::int64_t at = cursor;
        result.text.reserve(qsizetype(n));
        for (; it != m_entries.end() && taken < n; ++it) {
            const qsizetype from = qsizetype(at - it->start);
            const qsizetype len = qsizetype(std::min<std::int64_t>(it->text.size() - from, n - taken));
            if (len <= 0)
                continue;
            const bool last = taken + len == n;
            const qsizetype safe = (last && n < available) ? pairSafeLength(it->text, from, len) : len;
            result.text.append(QStringView(it->text).mid(from, safe));
            taken += safe;
            at += safe;
            if (safe < len)
                break;
        }
        n = taken;
    }

    result.truncated = n < available;
    if (!result.truncated) {
        const std::int64_t room = maxChars - n;
        if (room > 0 && !m_line.empty()) {
            const QString line = pending();
            if (line.size() <= room)
                result.text.append(line);
            else
                result.text.append(QStringView(line).left(pairSafeLength(line, 0, qsizetype(room))));
        }
    }
    result.nextCursor = cursor + n;
    return result;
}

} // namespace vt
