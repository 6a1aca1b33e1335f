#pragma once
// The values of secret sets as the masking and generation rules see them: which texts are masked
// wherever they occur, how they are masked in one pass, and how a new random value is drawn.

#include "domain/models/secret_set.h"

#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace vt {

// The known values to mask, from the sets in their order and each set's values in theirs: a value
// of 8 or more code units whole, and each line of a multi-line value, trimmed of rule white space,
// when it has 8 or more code units and does not begin with "-----" (the marker lines of a PEM
// block). Each text once; longest first, equal lengths in the order met.
QStringList maskValuesOf(const std::vector<SecretSet> &sets);

// Replaces every occurrence of a fixed list of texts, taken longest first, by the mask: the result
// of replacing every occurrence of each text in turn in list order, found in one pass over the
// text (Aho-Corasick over UTF-16 code units), so the time grows with the text and the number of
// occurrences, not with the number of texts. Immutable once built; any thread.
class KnownValueMasker
{
public:
    // `values` longest first; empty texts and repeats are left out.
    explicit KnownValueMasker(QStringList values = {});

    const QStringList &values() const { return m_values; }
    bool isEmpty() const { return m_values.isEmpty(); }
    // `text` with the values masked; the text itself (no copy) when none occurs.
    QString mask(const QString &text) const;

private:
    struct Hit {
        qsizetype start;
        int value;
    };

    std::uint32_t classOf(char16_t unit) const;
    bool mayStartAt(const char16_t *units) const;
    std::uint32_t step(std::uint32_t state, std::uint32_t cls) const;
    std::vector<Hit> find(QStringView text) const;
    QString maskInTurn(const QString &text) const;

    QStringList m_values;
    // A value holds the mask's own character: masking one value can make another appear, so the
    // values are replaced one after the other as listed.
    bool m_inTurn = false;
    // Code unit to class (0: in no value), two levels of 256.
    std::vector<std::uint16_t> m_pageOf;  // 256 entries: page number per high byte
    std::vector<std::uint16_t> m_classes; // 256 entries per page; page 0 all zeros
    std::uint32_t m_classCount = 1;
    // The automaton: the root's moves for every class, the other states' moves sorted by class.
    std::vector<std::uint32_t> m_rootMoves;
    std::vector<std::uint32_t> m_movesBegin; // per state, into the two arrays below; one more at the end
    std::vector<std::uint32_t> m_moveClass;
    std::vector<std::uint32_t> m_moveTarget;
    std::vector<std::uint32_t> m_fail;
    std::vector<std::int32_t> m_reports;    // per state: the first state of its report chain that ends a value, or -1
    std::vector<std::int32_t> m_valueAt;    // per state: the value that ends there, or -1
    std::vector<std::int32_t> m_nextReport; // per state: the next state down its failure chain that ends a value
    // The first `m_lead` units of every value, hashed into 64 Ki bits: from the root, positions
    // whose units are in no value's lead are passed over without stepping.
    int m_lead = 0;
    std::vector<std::uint64_t> m_leads;
};

// Writes `size` cryptographically secure random bytes to `out`.
using RandomFill = std::function<void(void *out, std::size_t size)>;

// A random value of `length` characters, clamped to 16..128, each drawn uniformly from the 62 ASCII
// letters and digits: one byte per character, bytes of 248 and up drawn again.
QString randomSecretValue(int length, const RandomFill &random);

} // namespace vt
