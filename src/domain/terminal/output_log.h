#pragma once

#include <QByteArrayView>
#include <QString>

#include <algorithm>
#include <cstdint>
#include <deque>
#include <vector>

namespace vt {

// Result of `OutputLog::read`. Cursors and lengths count UTF-16 code units.
struct OutputRead {
    QString text;
    std::int64_t nextCursor = 0;
    bool truncated = false;
    bool lost = false;
};

// The plain-text log of one terminal session's output, read by agents through absolute cursors.
// Escape sequences are dropped and the in-line edits that progress bars and prompts make (carriage
// return, backspace, cursor moves within the line, erase in line) are applied, so a redrawn line
// reads as its final text. Text of the line being built is not part of any entry until its line
// feed arrives, or until it reaches `wrapLength`: then it is kept as it stands, without a line feed,
// and a new line begins where it stopped, as a terminal wraps, so output without line feeds stays
// within the capacity. Pure logic; owned by one session (or one replay) and used on one thread.
class OutputLog
{
public:
    static constexpr std::int64_t defaultCapacity = 1'048'576;
    // Cursor moves never place the column further right than this (unless the line is already
    // longer), so a huge cursor-forward or cursor-to-column count cannot grow a line without bound.
    static constexpr int columnLimit = 4096;
    // A line being built that reaches this many characters is flushed as an entry.
    static constexpr int wrapLength = 4 * columnLimit;

    explicit OutputLog(std::int64_t capacity = defaultCapacity);

    // Output as the program wrote it, in UTF-8. A character may be split between two pieces;
    // malformed bytes read as U+FFFD.
    void add(QByteArrayView utf8);
    void add(const QString &text);
    OutputRead read(std::int64_t cursor, std::int64_t maxChars) const;

    QString pending() const;
    std::int64_t start() const { return m_start; }
    std::int64_t end() const { return m_start + m_size; }
    std::int64_t capacity() const { return m_capacity; }

private:
    enum class Esc { none, esc, csi, str, strEsc, charset };

    struct Entry {
        std::int64_t start; // absolute cursor of its first unit
        QString text;
    };

    // What the parameters of the CSI sequence being read are so far.
    enum class Params : std::uint8_t { empty, sign, number, other };

    void appendRun(const unsigned char *&p, const unsigned char *stop);
    void overwriteRun(const unsigned char *&p, const unsigned char *stop);
    void handle(char32_t c, QString &batch);
    void plain(char32_t c, QString &batch);
    void startCsi();
    void csiParameter(char32_t c);
    // The line being built, and a line feed after it if `lineFeed`.
    void appendLine(QString &batch, bool lineFeed) const;
    void wrap(QString &batch);
    void finalByte(char32_t c);
    void put(char32_t c);
    int csiCount() const;
    bool csiIs(int value) const;
    int cappedColumn(std::int64_t column) const;

    std::int64_t m_capacity;
    // The characters of the line being built, by column. Its storage only grows and is kept from
    // line to line, so text at its end is copied into room already there.
    class Line
    {
    public:
        std::size_t size() const { return m_size; }
        bool empty() const { return m_size == 0; }
        char32_t *data() { return m_storage.data(); }
        const char32_t *data() const { return m_storage.data(); }
        char32_t *begin() { return data(); }
        const char32_t *begin() const { return data(); }
        const char32_t *end() const { return data() + m_size; }
        char32_t &operator[](std::size_t i) { return m_storage[i]; }
        void clear() { m_size = 0; }
        // `count` more characters at the end, to be written.
        char32_t *grow(std::size_t count)
        {
            if (m_storage.size() - m_size < count)
                m_storage.resize(std::max(m_size + count, 2 * m_storage.size()));
            char32_t *at = m_storage.data() + m_size;
            m_size += count;
            return at;
        }
        void push_back(char32_t c) { *grow(1) = c; }
        // Room for `count` more characters after the end, to be written and then taken with `extend`.
        char32_t *room(std::size_t count)
        {
            grow(count);
            m_size -= count;
            return m_storage.data() + m_size;
        }
        void extend(std::size_t count) { m_size += count; }
        // Cut to `size`, or filled up to it with `fill`.
        void resize(std::size_t size, char32_t fill = 0)
        {
            // Counted before `grow` moves the size: the order in which arguments are taken is the
            // compiler's choice.
            if (size > m_size) {
                const std::size_t added = size - m_size;
                std::fill_n(grow(added), added, fill);
            }
            m_size = size;
        }

    private:
        std::vector<char32_t> m_storage;
        std::size_t m_size = 0;
    };

    std::deque<Entry> m_entries;
    std::int64_t m_start = 0;
    std::int64_t m_size = 0;
    Line m_line;
    bool m_linePairs = false; // the line may hold characters outside the BMP (two UTF-16 units)
    int m_column = 0;
    Esc m_esc = Esc::none;
    // CSI parameters, read as they come: one optional sign and digits make a count; anything else
    // makes them "other". Their length counts UTF-16 units, as a stored text would.
    std::int64_t m_csiValue = 0;
    int m_csiLength = 0;
    Params m_csiParams = Params::empty;
    bool m_csiNegative = false;
    bool m_paramsOverflow = false;
    bool m_carriageReturn = false;
    char16_t m_highSurrogate = 0; // a high surrogate that ended the previous text piece
    unsigned char m_tail[4] = {}; // the start of a UTF-8 sequence that ended the previous piece
    int m_tailSize = 0;
};

} // namespace vt
