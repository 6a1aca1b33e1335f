/*
 * Finds known secret values in a text and masks them, and draws new random values. The masker
 * turns its list once into an Aho-Corasick automaton: code units map to classes, classes move
 * between trie states, and failure links carry on after a mismatch. Masking then collects the
 * occurrences in one pass and keeps those that replacing each value in turn would have hit. That
 * outcome depends on the list's order, which the masker takes as given and maskValuesOf sets to
 * longest first. Lists the automaton cannot serve go through plain replacement instead.
 */
#include "domain/rules/secret_values.h"

#include "domain/models/secret_bytes.h"
#include "domain/rules/mask_secrets.h"
#include "domain/rules/rule_space.h"

#include <QSet>

#include <algorithm>
#include <array>
#include <deque>
#include <map>
#include <string_view>

namespace vt {

namespace {

constexpr qsizetype kMinMaskLength = 8;

// The 16 bits left select a bit in m_leads: the upper ten pick one of its 1024 words, the lower
// six a bit there. The constructor and mayStartAt must hash alike, with 0 as third unit for
// two-unit leads, or values would be missed.
std::uint32_t leadHash(char16_t a, char16_t b, char16_t c)
{
    return ((std::uint32_t(a) * 0x9E3779B1u) ^ (std::uint32_t(b) * 0x85EBCA77u) ^ (std::uint32_t(c) * 0xC2B2AE3Du))
           >> 16;
}

} // namespace

// A value of several lines is taken whole and also line by line, so one line of a key shown alone
// is still masked. Lines that start with five dashes, as PEM boundaries do, are left out, and so
// is anything under eight code units.
QStringList maskValuesOf(const std::vector<SecretSet> &sets)
{
    QStringList out;
    QSet<QString> seen;
    const auto take = [&](const QString &text) {
        if (text.size() >= kMinMaskLength && !seen.contains(text)) {
            seen.insert(text);
            out.append(text);
        }
    };
    for (const SecretSet &set : sets) {
        for (const SecretValue &v : set.values) {
            take(v.value);
            if (!v.value.contains(u'\n'))
                continue;
            for (const QString &line : v.value.split(u'\n')) {
                const QString piece = trimRuleSpace(line);
                if (!piece.startsWith(QStringLiteral("-----")))
                    take(piece);
            }
        }
    }
    // Longest first, so a value that contains another is masked whole before the shorter one can
    // take a part of it.
    std::stable_sort(out.begin(), out.end(), [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return out;
}

KnownValueMasker::KnownValueMasker(QStringList values)
{
    QSet<QString> seen;
    for (QString &v : values) {
        if (v.isEmpty() || seen.contains(v))
            continue;
        seen.insert(v);
        // Such a value could match bullets that an earlier replacement wrote, which a single
        // search of the original text cannot see.
        m_inTurn = m_inTurn || v.contains(maskText.front());
        m_values.append(std::move(v));
    }
    if (m_values.isEmpty() || m_inTurn)
        return;

    // Classes: one per code unit that some value holds.
    m_pageOf.assign(256, 0);
    // Page 0 stays all zero and is shared by the high bytes no value uses, so classOf gives 0
    // there without a special case.
    m_classes.assign(256, 0);
    for (const QString &v : std::as_const(m_values)) {
        for (const QChar c : v) {
            const char16_t u = c.unicode();
            std::uint16_t &page = m_pageOf[u >> 8];
            if (page == 0) {
                page = std::uint16_t(m_classes.size() / 256);
                m_classes.resize(m_classes.size() + 256, 0);
            }
            // Bound only after the resize above, which may move the storage.
            std::uint16_t &cls = m_classes[std::size_t(page) * 256 + (u & 0xff)];
            if (cls == 0 && m_classCount <= 0xffff)
                cls = std::uint16_t(m_classCount++);
            else if (cls == 0)
                m_inTurn = true; // more distinct units than classes: too rare to build for
        }
    }
    if (m_inTurn)
        return;

    // The trie, with its moves kept per state while it grows.
    std::vector<std::map<std::uint32_t, std::uint32_t>> moves(1);
    m_valueAt.assign(1, -1);
    for (int i = 0; i < m_values.size(); ++i) {
        std::uint32_t state = 0;
        for (const QChar c : m_values.at(i)) {
            const std::uint32_t cls = classOf(c.unicode());
            const auto it = moves[state].find(cls);
            if (it != moves[state].end()) {
                state = it->second;
                continue;
            }
            const auto next = std::uint32_t(moves.size());
            moves[state].emplace(cls, next);
            moves.emplace_back();
            m_valueAt.push_back(-1);
            state = next;
        }
        // Repeats were dropped, so no two values end in the same state.
        m_valueAt[state] = i;
    }

    // Leads of three units (or two, when a value is that short); none when a value is one unit.
    const qsizetype shortest =
        std::min_element(m_values.begin(), m_values.end(), [](const QString &a, const QString &b) {
            return a.size() < b.size();
        })->size();
    m_lead = int(std::min<qsizetype>(shortest, 3));
    if (m_lead >= 2) {
        m_leads.assign(1024, 0);
        for (const QString &v : std::as_const(m_values)) {
            const std::uint32_t h = leadHash(v.at(0).unicode(), v.at(1).unicode(), m_lead == 3 ? v.at(2).unicode() : 0);
            m_leads[h >> 6] |= std::uint64_t(1) << (h & 63);
        }
    } else {
        m_lead = 0;
    }

    const std::size_t states = moves.size();
    // The root gets a directly indexed table, where 0 means staying at the root.
    m_rootMoves.assign(m_classCount, 0);
    for (const auto &[cls, target] : moves[0])
        m_rootMoves[cls] = target;
    m_movesBegin.assign(states + 1, 0);
    for (std::size_t s = 0; s < states; ++s) {
        // The moves of state s lie from m_movesBegin[s] up to m_movesBegin[s + 1], in ascending
        // class order because the map is sorted; step() relies on that order.
        m_movesBegin[s] = std::uint32_t(m_moveClass.size());
        for (const auto &[cls, target] : moves[s]) {
            m_moveClass.push_back(cls);
            m_moveTarget.push_back(target);
        }
    }
    m_movesBegin[states] = std::uint32_t(m_moveClass.size());

    // Failure links and report chains, breadth first.
    m_fail.assign(states, 0);
    m_nextReport.assign(states, -1);
    m_reports.assign(states, -1);
    std::deque<std::uint32_t> queue;
    for (const auto &[cls, target] : moves[0])
        queue.push_back(target);
    // A failure link leads to a shallower state, so breadth first has its link and reports ready
    // before they are read here. With "abcd" and "bc", the state for "abc" fails to the one for
    // "bc" and reports it, though "abc" itself is no value.
    while (!queue.empty()) {
        const std::uint32_t s = queue.front();
        queue.pop_front();
        const std::uint32_t f = m_fail[s];
        m_nextReport[s] = m_valueAt[f] >= 0 ? std::int32_t(f) : m_nextReport[f];
        m_reports[s] = m_valueAt[s] >= 0 ? std::int32_t(s) : m_nextReport[s];
        for (const auto &[cls, target] : moves[s]) {
            m_fail[target] = s == 0 ? 0 : step(f, cls);
            queue.push_back(target);
        }
    }
}

std::uint32_t KnownValueMasker::classOf(char16_t unit) const
{
    return m_classes[std::size_t(m_pageOf[unit >> 8]) * 256 + (unit & 0xff)];
}

// The state after `cls` from `state`, following failure links as far as needed.
std::uint32_t KnownValueMasker::step(std::uint32_t state, std::uint32_t cls) const
{
    while (state != 0) {
        const std::uint32_t *begin = m_moveClass.data() + m_movesBegin[state];
        const std::uint32_t *end = m_moveClass.data() + m_movesBegin[state + 1];
        for (const std::uint32_t *m = begin; m != end && *m <= cls; ++m)
            if (*m == cls)
                return m_moveTarget[std::size_t(m - m_moveClass.data())];
        state = m_fail[state];
    }
    return m_rootMoves[cls];
}

// A hash collision only costs a needless step into the automaton; a real start is never turned
// down.
bool KnownValueMasker::mayStartAt(const char16_t *units) const
{
    const std::uint32_t h = leadHash(units[0], units[1], m_lead == 3 ? units[2] : 0);
    return (m_leads[h >> 6] >> (h & 63)) & 1;
}

// Needs the tables, so mask() calls it only when m_inTurn is false and there are values. Hits may
// overlap and come in order of their ends: for "abcd" and "bc", the text "xabcd" gives "bc" at 2
// first, then "abcd" at 1.
std::vector<KnownValueMasker::Hit> KnownValueMasker::find(QStringView text) const
{
    std::vector<Hit> hits;
    std::uint32_t state = 0;
    const char16_t *units = text.utf16();
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        if (state == 0 && m_lead > 0) {
            // At the root nothing before `i` can still become a value: a value that starts later
            // starts with one of the leads, and the state reached from there is the same.
            const qsizetype last = size - m_lead;
            while (i <= last && !mayStartAt(units + i))
                ++i;
            // Fewer units remain than the lead, hence fewer than the shortest value.
            if (i > last)
                break;
        }
        const std::uint32_t cls = classOf(units[i]);
        if (cls == 0) {
            state = 0; // no value holds this unit: every match starts after it
            continue;
        }
        state = step(state, cls);
        for (std::int32_t r = m_reports[state]; r >= 0; r = m_nextReport[std::size_t(r)]) {
            const int value = m_valueAt[std::size_t(r)];
            hits.push_back(Hit{i + 1 - m_values.at(value).size(), value});
        }
    }
    return hits;
}

// Each value is searched in what the earlier replacements left, so the order of m_values shapes
// the result.
QString KnownValueMasker::maskInTurn(const QString &text) const
{
    QString out = text;
    for (const QString &v : m_values)
        if (out.contains(v))
            out.replace(v, maskText.toString());
    return out;
}

QString KnownValueMasker::mask(const QString &text) const
{
    if (m_values.isEmpty() || text.isEmpty())
        return text;
    if (m_inTurn)
        return maskInTurn(text);
    std::vector<Hit> hits = find(text);
    if (hits.empty())
        return text;

    // What replacing each value in turn leaves: a value's occurrences are taken left to right, each
    // after the end of its last one taken and clear of everything a longer (earlier) value took.
    // No value holds the mask's character, so masking creates no new occurrence.
    std::sort(hits.begin(), hits.end(),
              [](const Hit &a, const Hit &b) { return a.value != b.value ? a.value < b.value : a.start < b.start; });
    struct Span {
        qsizetype start;
        qsizetype end;
    };
    std::vector<Span> taken; // sorted, apart
    std::vector<Span> added;
    std::vector<Span> merged;
    for (std::size_t i = 0; i < hits.size();) {
        const int value = hits[i].value;
        const qsizetype length = m_values.at(value).size();
        qsizetype lastEnd = -1;
        added.clear();
        for (; i < hits.size() && hits[i].value == value; ++i) {
            // Overlaps within one value: "abab" in "ababab" hits at 0 and 2, and the second is
            // skipped because the first ends at 4.
            const qsizetype start = hits[i].start;
            if (start < lastEnd)
                continue;
            // The taken spans are sorted and apart, so only the first one ending after `start`
            // needs a check. With "abcd" taken as 1 to 5, "bc" at 2 finds that span, which starts
            // before 4, and is skipped.
            const auto after =
                std::partition_point(taken.begin(), taken.end(), [&](const Span &s) { return s.end <= start; });
            if (after != taken.end() && after->start < start + length)
                continue;
            added.push_back(Span{start, start + length});
            lastEnd = start + length;
        }
        if (added.empty())
            continue;
        merged.clear();
        std::merge(taken.begin(), taken.end(), added.begin(), added.end(), std::back_inserter(merged),
                   [](const Span &a, const Span &b) { return a.start < b.start; });
        taken.swap(merged);
    }

    QString out;
    qsizetype kept = 0;
    qsizetype masked = 0;
    for (const Span &s : taken)
        masked += s.end - s.start;
    // The exact final size: 20 units with one span of 8 need 20 - 8 + 4 = 16.
    out.reserve(text.size() - masked + qsizetype(taken.size()) * maskText.size());
    for (const Span &s : taken) {
        out += QStringView(text).sliced(kept, s.start - kept);
        out += maskText;
        kept = s.end;
    }
    out += QStringView(text).sliced(kept);
    return out;
}

QString randomSecretValue(int length, const RandomFill &random)
{
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    static_assert(alphabet.size() == 62 && 248 % 62 == 0);
    // The upper limit is also the size of `bytes`, so one draw always fits the buffer.
    const int wanted = std::clamp(length, 16, 128);
    QString out;
    out.reserve(wanted);
    std::array<unsigned char, 128> bytes{};
    std::size_t have = 0;
    std::size_t next = 0;
    while (out.size() < wanted) {
        if (next == have) {
            // As many as are still wanted; a redrawn byte takes another round.
            have = std::size_t(wanted - out.size());
            random(bytes.data(), have);
            next = 0;
        }
        const unsigned char b = bytes[next++];
        // 248 is 4 times 62, so each character comes from exactly four byte values. Taking 248 to
        // 255 as well would make "A" to "H" more likely than the rest.
        if (b < 248)
            out += QLatin1Char(alphabet[b % 62]);
    }
    // The drawn bytes determine the whole result, so they are as secret as the value itself.
    wipeSecret(bytes.data(), bytes.size());
    return out;
}

} // namespace vt
