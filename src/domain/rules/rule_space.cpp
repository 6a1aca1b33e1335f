/*
 * Classifies single UTF-16 code units as white space and builds trimming, splitting and run
 * replacement on that test. Trimming goes through the wider set, while splitting, searching and
 * replacing use the narrower one, so a U+0085 inside a text stays part of its piece.
 */
#include "domain/rules/rule_space.h"

namespace vt {

bool isRuleSpace(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80)
        return (u >= 0x09 && u <= 0x0d) || u == 0x20;
    switch (u) {
    case 0x00a0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202f:
    case 0x205f:
    case 0x3000:
    case 0xfeff:
        return true;
    default:
        return u >= 0x2000 && u <= 0x200a;
    }
}

bool isTrimSpace(QChar c)
{
    return c.unicode() == 0x0085 || isRuleSpace(c);
}

QString trimRuleSpace(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimSpace(text.at(begin)))
        ++begin;
    while (end > begin && isTrimSpace(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

QString trimRuleSpaceStart(const QString &text)
{
    qsizetype begin = 0;
    while (begin < text.size() && isTrimSpace(text.at(begin)))
        ++begin;
    return text.mid(begin);
}

bool containsRuleSpace(const QString &text)
{
    for (const QChar c : text)
        if (isRuleSpace(c))
            return true;
    return false;
}

QStringList splitOnRuleSpace(const QString &text)
{
    QStringList pieces;
    qsizetype start = -1;
    // The extra pass at the text's size acts as a closing space, so a last piece is kept too: "a
    // b" gives "a" at i = 1 and "b" at i = 3.
    for (qsizetype i = 0; i <= text.size(); ++i) {
        const bool space = i == text.size() || isRuleSpace(text.at(i));
        if (space && start >= 0) {
            pieces.append(text.mid(start, i - start));
            start = -1;
        } else if (!space && start < 0) {
            start = i;
        }
    }
    return pieces;
}

QString replaceRuleSpaceRuns(const QString &text, const QString &with)
{
    QString out;
    out.reserve(text.size());
    bool inRun = false;
    for (const QChar c : text) {
        if (isRuleSpace(c)) {
            // Only the first unit of a run writes the replacement; runs at either end count too.
            if (!inRun)
                out += with;
            inRun = true;
        } else {
            out += c;
            inRun = false;
        }
    }
    return out;
}

} // namespace vt
