/*
 * Collects the distinct lower-case words of several texts in order of first appearance.
 */
#include "domain/rules/log_words.h"

#include <QRegularExpression>
#include <QSet>

namespace vt {

QStringList logWords(const std::vector<std::optional<QString>> &texts, int max)
{
    static const QRegularExpression separators(QStringLiteral("[^\\p{L}\\p{N}]+"),
                                                              QRegularExpression::UseUnicodePropertiesOption);
    QStringList words;
    QSet<QString> seen;
    // The limit is tested below only after a word is added, so zero would otherwise still return
    // one.
    if (max <= 0)
        return words;
    for (const auto &text : texts) {
        if (!text)
            continue;
        const QStringList pieces = text->toLower().split(separators, Qt::SkipEmptyParts);
        for (QString piece : pieces) {
            // Cut before the duplicate check, so long words that share their first 64 code units
            // count as one.
            if (piece.size() > 64)
                piece.truncate(64);
            if (seen.contains(piece))
                continue;
            seen.insert(piece);
            words.append(piece);
            if (words.size() >= max)
                return words;
        }
    }
    return words;
}

} // namespace vt
