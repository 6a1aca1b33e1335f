#pragma once
// The six credential rules exactly as written (the rule white space for \s), run by
// QRegularExpression's own replace-all: what maskSecrets must give on any text without lone
// surrogates or the letters that Unicode case folding takes to ASCII (Kelvin sign, long s).
// Shared by the unit test and the fuzz target; header only.

#include "domain/rules/mask_secrets.h"

#include <QRegularExpression>
#include <QString>

#include <vector>

namespace vt::test {

inline QString maskedByWrittenRules(QString text)
{
    struct Written {
        const char *pattern;
        bool ignoreCase;
        int group; // the part that is masked
    };
    static constexpr Written written[] = {
        {R"((authorization\s*:\s*)(bearer\s+|basic\s+|token\s+)?([^\s"']+))", true, 3},
        {R"(([a-z][a-z0-9+.-]*://[^\s/:@]+:)([^\s@/]+)(@))", true, 2},
        {R"(((?:--?)?["']?(?:[A-Za-z0-9_.-]*(?:WORD)[A-Za-z0-9_.-]*|[A-Za-z0-9_]*_KEY)["']?\s*[=:]\s*))"
         R"(("[^"]*"|'[^']*'|[^\s&;|]+))",
         true, 2},
        {R"((--?[A-Za-z0-9-]*(?:WORD)[A-Za-z0-9-]*\s+)("[^"]*"|'[^']*'|[^\s-][^\s]*))", true, 2},
        {R"(((?:^|\s)(?:mysql|mysqldump|mariadb)\b[^\n|;&]*?\s-p)(\S+))", false, 2},
        {R"(\b(?:AKIA[A-Z0-9]{16}|gh[pousr]_[A-Za-z0-9]{20,}|sk-[A-Za-z0-9_-]{16,}|xox[abprs]-[A-Za-z0-9-]{10,})\b)",
         false, 0},
    };
    struct Rule {
        QRegularExpression re;
        int group;
    };
    static const std::vector<Rule> rules = [] {
        const QString sp = QStringLiteral(
            u"\\t-\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}");
        const QString word = QStringLiteral(
            "pass(?:word|wd|phrase)?|pwd|token|secret|credentials?|api[_-]?key|access[_-]?key|private[_-]?key");
        std::vector<Rule> out;
        for (const Written &w : written) {
            QString p = QString::fromUtf8(w.pattern);
            p.replace(QStringLiteral("\\S"), u"[^" + sp + u']');
            p.replace(QStringLiteral("[^\\s"), u"[^" + sp);
            p.replace(QStringLiteral("\\s"), u'[' + sp + u']');
            p.replace(QStringLiteral("WORD"), word);
            out.push_back(Rule{QRegularExpression(p, w.ignoreCase ? QRegularExpression::CaseInsensitiveOption
                                                                  : QRegularExpression::NoPatternOption),
                               w.group});
        }
        return out;
    }();
    for (const Rule &rule : rules) {
        QString out;
        qsizetype kept = 0;
        QRegularExpressionMatchIterator it = rule.re.globalMatch(text);
        while (it.hasNext()) {
            const QRegularExpressionMatch m = it.next();
            out += QStringView(text).sliced(kept, m.capturedStart(rule.group) - kept);
            out += maskText;
            kept = m.capturedEnd(rule.group);
        }
        out += QStringView(text).sliced(kept);
        text = out;
    }
    return text;
}

} // namespace vt::test
