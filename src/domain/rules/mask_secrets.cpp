#include "domain/rules/mask_secrets.h"

#include "domain/rules/rule_space.h"

#include <QRegularExpression>
#include <QVarLengthArray>

#include <array>

namespace vt {

namespace {

// The six rules are written case-sensitively with ASCII letter pairs where a rule ignores case:
// PCRE2 in UTF mode would also fold the Kelvin sign into "k" and the long s into "s". Searched
// from every position, the rules that scan a run of name characters and then look for a word
// would take time that grows with the square of a long run; so four rules are tried (anchored by
// \G) only where a match can begin, and each run from its first character, with look-behinds that
// say so and atomic groups around parts whose every way of matching ends at the same place. None
// of this changes which text a rule masks: the tests hold it against the rules as written.

// The rule white space, as the members of a pattern class.
const QString &spaceMembers()
{
    static const QString members = QStringLiteral(
        u"\\t-\\r \\x{a0}\\x{1680}\\x{2000}-\\x{200a}\\x{2028}\\x{2029}\\x{202f}\\x{205f}\\x{3000}\\x{feff}");
    return members;
}

bool isAsciiLetter(char16_t u)
{
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isAsciiAlnum(char16_t u)
{
    return isAsciiLetter(u) || (u >= u'0' && u <= u'9');
}

// Each ASCII letter of `pattern` as a class of both its cases; `pattern` holds no escapes or classes
// with letters.
QString anyCase(QStringView pattern)
{
    QString out;
    for (const QChar c : pattern) {
        const char16_t u = c.unicode();
        if (isAsciiLetter(u)) {
            out += u'[';
            out += QChar(char16_t(u & ~0x20));
            out += QChar(char16_t(u | 0x20));
            out += u']';
        } else {
            out += c;
        }
    }
    return out;
}

// How a rule finds its matches.
enum class Scan {
    everywhere, // the pattern's own search from the start of the text
    urlScheme,  // at the first letter of the scheme run before each "://"
    assignment, // at the names before each "=" and ":" that may say secret
    optionDash, // at the first "-" of each run of option characters that may hold a secret word
    mysqlWord,  // at white space (or the start) before mysql, mysqldump or mariadb
};

struct Rule {
    QRegularExpression pattern;
    int group; // the part that is masked
    Scan scan;
};

using Rules = std::array<Rule, 6>;

Rules buildRules()
{
    const QString s = u'[' + spaceMembers() + u']';
    const QString ns = u"[^" + spaceMembers() + u']';
    const auto notSpaceOr = [](QStringView more) -> QString { return u"[^" + spaceMembers() + more + u']'; };
    const QString secretWord = anyCase(u"pass(?:word|wd|phrase)?|pwd|token|secret|credentials?|api[_-]?key|"
                                       u"access[_-]?key|private[_-]?key");

    // 1. (authorization\s*:\s*)(bearer\s+|basic\s+|token\s+)?([^\s"']+), ignoring case.
    const QString header = u'(' + anyCase(u"authorization") + s + u"*:" + s + u"*)(" + anyCase(u"bearer") + s + u"+|"
                           + anyCase(u"basic") + s + u"+|" + anyCase(u"token") + s + u"+)?(" + notSpaceOr(u"\"'")
                           + u"+)";
    // 2. ([a-z][a-z0-9+.-]*://[^\s/:@]+:)([^\s@/]+)(@), ignoring case.
    const QString url = u"\\G([A-Za-z][A-Za-z0-9+.-]*://" + notSpaceOr(u"/:@") + u"+:)(" + notSpaceOr(u"@/") + u"+)(@)";
    // 3. ((?:--?)?["']?(?:[A-Za-z0-9_.-]*(?:WORD)[A-Za-z0-9_.-]*|[A-Za-z0-9_]*_KEY)["']?\s*[=:]\s*)
    //    ("[^"]*"|'[^']*'|[^\s&;|]+), ignoring case. A name begins where its run begins: a match
    //    from inside a run implies one from the run's first character, which comes first.
    const QString assignment = u"\\G((?:--?)?[\"']?(?:(?<![A-Za-z0-9_.-])(?>[A-Za-z0-9_.-]*(?:" + secretWord
                               + u")[A-Za-z0-9_.-]*)|(?<![A-Za-z0-9_])(?>[A-Za-z0-9_]*_" + anyCase(u"key") + u"))[\"']?"
                               + s + u"*[=:]" + s + u"*)(\"[^\"]*\"|'[^']*'|" + notSpaceOr(u"&;|") + u"+)";
    // 4. (--?[A-Za-z0-9-]*(?:WORD)[A-Za-z0-9-]*\s+)("[^"]*"|'[^']*'|[^\s-][^\s]*), ignoring case.
    const QString option = u"\\G(--?(?>[A-Za-z0-9-]*(?:" + secretWord + u")[A-Za-z0-9-]*)" + s
                           + u"+)(\"[^\"]*\"|'[^']*'|" + notSpaceOr(u"-") + ns + u"*)";
    // 5. ((?:^|\s)(?:mysql|mysqldump|mariadb)\b[^\n|;&]*?\s-p)(\S+), case-sensitive.
    const QString mysql = u"\\G((?:^|" + s + u")(?:mysql|mysqldump|mariadb)\\b[^\\n|;&]*?" + s + u"-p)(" + ns + u"+)";
    // 6. The published token prefixes, each as a whole word, case-sensitive. Every prefix begins
    //    with a word character, so the leading \b is a look-behind for a non-word one, which
    //    leaves the search its first-character scan.
    const QString tokens =
        QStringLiteral(u"(?<![A-Za-z0-9_])(?:AKIA[A-Z0-9]{16}|gh[pousr]_[A-Za-z0-9]{20,}|sk-[A-Za-z0-9_-]{16,}|"
                                          u"xox[abprs]-[A-Za-z0-9-]{10,})\\b");

    Rules rules{Rule{QRegularExpression(header), 3, Scan::everywhere},
                Rule{QRegularExpression(url), 2, Scan::urlScheme},
                Rule{QRegularExpression(assignment), 2, Scan::assignment},
                Rule{QRegularExpression(option), 2, Scan::optionDash},
                Rule{QRegularExpression(mysql), 2, Scan::mysqlWord},
                Rule{QRegularExpression(tokens), 0, Scan::everywhere}};
    for (Rule &rule : rules) {
        Q_ASSERT(rule.pattern.isValid());
        rule.pattern.optimize();
    }
    return rules;
}

const Rules &rules()
{
    static const Rules built = buildRules();
    return built;
}

struct Span {
    qsizetype start;
    qsizetype end;
};
using Spans = QVarLengthArray<Span, 8>;

constexpr auto kUnchecked = QRegularExpression::DontCheckSubjectStringMatchOption;

// Tries a rule that begins with \G at exactly `at` (a match-time anchor would leave the JIT for
// the interpreter); on a match adds its span and gives the match's end, else -1.
qsizetype tryAt(const Rule &rule, QStringView text, qsizetype at, Spans &spans)
{
    const QRegularExpressionMatch m = rule.pattern.match(text, at, QRegularExpression::NormalMatch, kUnchecked);
    if (!m.hasMatch())
        return -1;
    spans.append(Span{m.capturedStart(rule.group), m.capturedEnd(rule.group)});
    return m.capturedEnd(0);
}

void scanEverywhere(const Rule &rule, QStringView text, Spans &spans)
{
    QRegularExpressionMatchIterator it = rule.pattern.globalMatch(text, 0, QRegularExpression::NormalMatch, kUnchecked);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        spans.append(Span{m.capturedStart(rule.group), m.capturedEnd(rule.group)});
    }
}

bool isSchemeUnit(char16_t u)
{
    return isAsciiAlnum(u) || u == u'+' || u == u'.' || u == u'-';
}

// Every start of a match ends its scheme run right before the "://" it uses, and the run holds no
// ":" or "/", so the runs of two "://" never meet. Within one run, every start has the same rest
// to match: the first letter decides for all of them.
void scanUrlSchemes(const Rule &rule, QStringView text, Spans &spans)
{
    qsizetype from = 0;
    for (;;) {
        const qsizetype sep = text.indexOf(u"://", from);
        if (sep < 0)
            return;
        qsizetype start = sep;
        while (start > from && isSchemeUnit(text.at(start - 1).unicode()))
            --start;
        while (start < sep && !isAsciiLetter(text.at(start).unicode()))
            ++start;
        const qsizetype end = start < sep ? tryAt(rule, text, start, spans) : -1;
        from = end >= 0 ? end : sep + 3;
    }
}

bool isOptionUnit(char16_t u)
{
    return isAsciiAlnum(u) || u == u'-';
}

char16_t asciiLower(char16_t u)
{
    return (u >= u'A' && u <= u'Z') ? char16_t(u | 0x20) : u;
}

// True when one of the words that every secret word holds starts at `at`, ignoring ASCII case.
bool secretWordStartsAt(QStringView text, qsizetype at)
{
    static constexpr std::array<std::u16string_view, 6> words{u"pass",   u"pwd",        u"token",
                                                              u"secret", u"credential", u"key"};
    for (const std::u16string_view word : words) {
        if (at + qsizetype(word.size()) > text.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; same && i < word.size(); ++i)
            same = asciiLower(text.at(at + qsizetype(i)).unicode()) == word[i];
        if (same)
            return true;
    }
    return false;
}

bool isNameUnit(char16_t u)
{
    return isAsciiAlnum(u) || u == u'_' || u == u'.' || u == u'-';
}

bool isKeyNameUnit(char16_t u)
{
    return isAsciiAlnum(u) || u == u'_';
}

bool isQuote(char16_t u)
{
    return u == u'"' || u == u'\'';
}

// A match's name is a whole run of name characters ([A-Za-z0-9_.-]) that holds a secret word, or
// the run's last stretch of [A-Za-z0-9_] when it ends in "_key"; then comes an optional quote,
// white space and the "=" or ":". So every match belongs to one "=" or ":", and begins at its
// name or at the dashes and quote just before it. Those few places are tried in order, and only
// when the name can qualify.
void scanAssignments(const Rule &rule, QStringView text, Spans &spans)
{
    qsizetype from = 0;
    for (qsizetype sign = 0; sign < text.size(); ++sign) {
        const char16_t u = text.at(sign).unicode();
        if (u != u'=' && u != u':')
            continue;
        qsizetype end = sign;
        while (end > from && isRuleSpace(text.at(end - 1)))
            --end;
        if (end > from && isQuote(text.at(end - 1).unicode()))
            --end;
        qsizetype start = end;
        while (start > from && isNameUnit(text.at(start - 1).unicode()))
            --start;
        if (start == end)
            continue;
        bool word = false;
        for (qsizetype i = start; i < end && !word; ++i)
            word = secretWordStartsAt(text, i);
        qsizetype keyStart = end;
        while (keyStart > start && isKeyNameUnit(text.at(keyStart - 1).unicode()))
            --keyStart;
        const bool key =
            end - keyStart >= 4 && text.at(end - 4) == u'_' && asciiLower(text.at(end - 3).unicode()) == u'k'
            && asciiLower(text.at(end - 2).unicode()) == u'e' && asciiLower(text.at(end - 1).unicode()) == u'y';
        if (!word && !key)
            continue;
        // The name's start, and before it a quote and up to two dashes; or, for a "_key" stretch
        // inside the run, that stretch and up to two dashes before it.
        QVarLengthArray<qsizetype, 6> places;
        const auto withPrefix = [&](qsizetype name, bool quoteAllowed) {
            qsizetype first = name;
            if (quoteAllowed && first > from && isQuote(text.at(first - 1).unicode()))
                --first;
            for (int dashes = 0; dashes < 2 && first > from && text.at(first - 1) == u'-'; ++dashes)
                --first;
            for (qsizetype at = first; at <= name; ++at)
                if (places.isEmpty() || places.back() < at)
                    places.append(at);
        };
        withPrefix(start, true);
        if (key && keyStart > start)
            withPrefix(keyStart, false);
        for (const qsizetype at : places) {
            const qsizetype matchEnd = tryAt(rule, text, at, spans);
            if (matchEnd >= 0) {
                from = matchEnd;
                sign = matchEnd - 1;
                break;
            }
        }
    }
}

// An option's name is "-" or "--" and a run of letters, digits and "-" that holds a secret word (the
// word may reach over one "_"). A later "-" of the same run starts nothing the first one does not
// start too, so each run is tried once, and only when its stretch of name characters holds a word.
void scanOptionDashes(const Rule &rule, QStringView text, Spans &spans)
{
    qsizetype from = 0;
    qsizetype stretchEnd = -1; // the stretch of [A-Za-z0-9_-] looked at last, and its last word
    qsizetype lastWord = -1;
    for (qsizetype dash = text.indexOf(u'-'); dash >= 0; dash = text.indexOf(u'-', dash + 1)) {
        // Back over letters and digits: another "-" there is an earlier dash of the same run. A
        // match ends after white space or a closing quote, so no run goes on across `from`.
        qsizetype before = dash;
        while (before > from && isAsciiAlnum(text.at(before - 1).unicode()))
            --before;
        if (before > from && text.at(before - 1) == u'-')
            continue;
        if (dash >= stretchEnd) {
            lastWord = -1;
            for (stretchEnd = dash; stretchEnd < text.size(); ++stretchEnd) {
                const char16_t v = text.at(stretchEnd).unicode();
                if (!isOptionUnit(v) && v != u'_')
                    break;
                if (secretWordStartsAt(text, stretchEnd))
                    lastWord = stretchEnd;
            }
        }
        if (lastWord <= dash)
            continue;
        const qsizetype end = tryAt(rule, text, dash, spans);
        if (end >= 0) {
            from = end;
            dash = end - 1;
        }
    }
}

bool isAsciiWordUnit(char16_t u)
{
    return isAsciiAlnum(u) || u == u'_';
}

// The length of mysql, mysqldump or mariadb at `at` when it ends at a word boundary, else 0.
qsizetype mysqlWordAt(QStringView text, qsizetype at)
{
    for (const QStringView word : {QStringView(u"mysql"), QStringView(u"mysqldump"), QStringView(u"mariadb")}) {
        const qsizetype end = at + word.size();
        if (text.mid(at).startsWith(word) && (end == text.size() || !isAsciiWordUnit(text.at(end).unicode())))
            return word.size();
    }
    return 0;
}

// When the rule fails from a command word, it fails from every later one before the next "\n", "|",
// ";" or "&": their lazy searches for " -p" cover part of the same stretch.
void scanMysqlWords(const Rule &rule, QStringView text, Spans &spans)
{
    qsizetype from = 0;
    for (qsizetype at = text.indexOf(u'm'); at >= 0; at = text.indexOf(u'm', at + 1)) {
        const qsizetype start = at == 0 ? 0 : at - 1;
        if (start < from || (at > 0 && !isRuleSpace(text.at(at - 1))))
            continue;
        const qsizetype word = mysqlWordAt(text, at);
        if (word == 0)
            continue;
        const qsizetype end = tryAt(rule, text, start, spans);
        if (end >= 0) {
            from = end;
            at = end - 1;
            continue;
        }
        qsizetype stop = at + word;
        while (stop < text.size() && text.at(stop) != u'\n' && text.at(stop) != u'|' && text.at(stop) != u';'
               && text.at(stop) != u'&')
            ++stop;
        from = stop;
        at = stop; // a word right after the stop is started by the white space at the stop
    }
}

void collect(const Rule &rule, QStringView text, Spans &spans)
{
    switch (rule.scan) {
    case Scan::everywhere:
        scanEverywhere(rule, text, spans);
        break;
    case Scan::urlScheme:
        scanUrlSchemes(rule, text, spans);
        break;
    case Scan::assignment:
        scanAssignments(rule, text, spans);
        break;
    case Scan::optionDash:
        scanOptionDashes(rule, text, spans);
        break;
    case Scan::mysqlWord:
        scanMysqlWords(rule, text, spans);
        break;
    }
}

// `text` with each span masked; a span that already is the mask stays, and nothing is copied when
// every span does.
void applySpans(QString &text, const Spans &spans)
{
    const auto changes = [&](const Span &s) { return QStringView(text).sliced(s.start, s.end - s.start) != maskText; };
    if (std::none_of(spans.begin(), spans.end(), changes))
        return;
    QString out;
    out.reserve(text.size());
    qsizetype kept = 0;
    for (const Span &s : spans) {
        out += QStringView(text).sliced(kept, s.start - kept);
        out += maskText;
        kept = s.end;
    }
    out += QStringView(text).sliced(kept);
    text = std::move(out);
}

bool isLoneSurrogateAt(const QString &text, qsizetype i)
{
    const QChar c = text.at(i);
    if (c.isHighSurrogate())
        return i + 1 == text.size() || !text.at(i + 1).isLowSurrogate();
    if (c.isLowSurrogate())
        return i == 0 || !text.at(i - 1).isHighSurrogate();
    return false;
}

} // namespace

QString maskSecrets(const QString &text)
{
    if (text.isEmpty())
        return text;
    // The patterns run on well-formed UTF-16 only (PCRE2 refuses anything else, which would leave
    // the text unmasked): a lone surrogate is matched as U+FFFD, one unit for one, so the spans found
    // there fit the text itself.
    QString current = text;
    QString wellFormed;
    bool repaired = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (isLoneSurrogateAt(text, i)) {
            if (!repaired)
                wellFormed = text;
            repaired = true;
            wellFormed[i] = QChar::ReplacementCharacter;
        }
    }
    Spans spans;
    for (const Rule &rule : rules()) {
        spans.clear();
        collect(rule, repaired ? wellFormed : current, spans);
        if (spans.isEmpty())
            continue;
        if (repaired)
            applySpans(wellFormed, spans);
        applySpans(current, spans);
    }
    return current;
}

} // namespace vt
