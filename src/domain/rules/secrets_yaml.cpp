/*
 * Turns a flat list of dotted keys and their values into nested YAML text, or names the key that
 * prevents it. secretsYaml sorts the values by key, grows a tree of Group and Entry nodes from
 * them, and hands the root to writeGroup, which recurses one indentation level per mapping. A key
 * that repeats, or that runs through a value, shows while the tree is built; gaps in numbered
 * names show only while writing, once all names of a mapping are known. Text written before such a
 * conflict is dropped by secretsYaml.
 */
#include "domain/rules/secrets_yaml.h"

#include <QHash>
#include <QStringList>

#include <algorithm>
#include <array>
#include <memory>
#include <vector>

namespace vt {

namespace {

struct Group;

// One name inside a mapping: with `group` set it is a nested mapping and `value` stays empty,
// otherwise it is a leaf.
struct Entry {
    QString name;
    QString value;
    std::unique_ptr<Group> group; // none for a value
};

// A mapping with lookup by name. Entries own their groups on the heap, so a Group reached through
// an Entry keeps its address when the vector holding that Entry grows.
struct Group {
    std::vector<Entry> entries; // in the order they were made
    // Holds positions, not pointers, because growing `entries` moves its elements.
    QHash<QString, std::size_t> index;

    Entry *find(const QString &name)
    {
        const auto it = index.constFind(name);
        return it == index.cend() ? nullptr : &entries[*it];
    }
    const Entry *find(const QString &name) const { return const_cast<Group *>(this)->find(name); }
    // The name must not be in the group yet: a second entry would take over its place in `index`
    // while the first stayed in `entries`. The reference is good only until the next add to the
    // same group.
    Entry &add(const QString &name)
    {
        index.insert(name, entries.size());
        entries.push_back(Entry{name, {}, {}});
        return entries.back();
    }
};

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// An empty name is not a number, so the empty part in a key like "a..b" counts as a named key.
bool isAllDigits(QStringView name)
{
    return !name.isEmpty() && std::all_of(name.begin(), name.end(), isAsciiDigit);
}

void appendEscape(QString &out, char16_t u)
{
    out += QStringLiteral("\\u");
    out += QString::number(u, 16).rightJustified(4, u'0');
}

// A double-quoted YAML scalar. Beyond the control characters and DEL, C1 controls (next line
// among them), the line and paragraph separators, the byte-order mark, the two non-characters at
// the end of the basic plane and lone surrogates are escaped: YAML readers fold or refuse them,
// which would change the value or break the file.
QString quoted(QStringView text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += u'"';
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t u = text.at(i).unicode();
        switch (u) {
        case u'\n':
            out += QStringLiteral("\\n");
            continue;
        case u'\t':
            out += QStringLiteral("\\t");
            continue;
        case u'\r':
            out += QStringLiteral("\\r");
            continue;
        case u'"':
            out += QStringLiteral("\\\"");
            continue;
        case u'\\':
            out += QStringLiteral("\\\\");
            continue;
        default:
            break;
        }
        // A proper pair is copied whole and must be tested first: the next branch escapes any
        // surrogate and would split the pair into two escapes.
        if (QChar::isHighSurrogate(u) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += text.at(i);
            out += text.at(++i);
        } else if (u < 0x20 || (u >= 0x7f && u <= 0x9f) || u == 0x2028 || u == 0x2029 || u == 0xfeff || u == 0xfffe
                   || u == 0xffff || QChar::isSurrogate(u)) {
            appendEscape(out, u);
        } else {
            out += QChar(u);
        }
    }
    out += u'"';
    return out;
}

bool isPlainNameUnit(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || isAsciiDigit(c) || c == u'_' || c == u'-';
}

bool isHexDigit(QChar c)
{
    return isAsciiDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// A name of letters, digits, "_" and "-" that some YAML reader resolves to a number: decimal with
// "_" and leading zeros, 0b / 0o / 0x forms, an exponent without a point, or a date.
bool looksLikeNumber(QStringView name)
{
    QStringView rest = name.startsWith(u'-') ? name.sliced(1) : name;
    // After an optional minus a digit must follow, so "-" and "-a" are turned down here.
    if (rest.isEmpty() || !isAsciiDigit(rest.front()))
        return false;
    if (std::all_of(rest.begin(), rest.end(), [](QChar c) { return isAsciiDigit(c) || c == u'_'; }))
        return true;
    // The digits are not checked against the base, so "0b12" counts as a number too. That costs
    // only a pair of quotes, as a quoted name reads back as the same text.
    if (rest.size() > 2 && rest.at(0) == u'0' && QStringView(u"bBoOxX").contains(rest.at(1))
        && std::all_of(rest.begin() + 2, rest.end(), [](QChar c) { return isHexDigit(c) || c == u'_'; }))
        return true;
    // [0-9][0-9_]*[eE]-?[0-9]+
    qsizetype i = 0;
    while (i < rest.size() && (isAsciiDigit(rest.at(i)) || rest.at(i) == u'_'))
        ++i;
    // For "1e5" the loop above stops at i = 1, j becomes 2 and the remaining "5" is all digits, so
    // it is a number; "1e" and "1e5x" are not.
    if (i < rest.size() && (rest.at(i) == u'e' || rest.at(i) == u'E')) {
        qsizetype j = i + 1;
        if (j < rest.size() && rest.at(j) == u'-')
            ++j;
        if (j < rest.size() && std::all_of(rest.begin() + j, rest.end(), isAsciiDigit))
            return true;
    }
    // [0-9]{4}-[0-9]{1,2}-[0-9]{1,2}
    const QList<QStringView> parts = name.split(u'-');
    return parts.size() == 3 && parts[0].size() == 4 && isAllDigits(parts[0]) && parts[1].size() <= 2
           && isAllDigits(parts[1]) && parts[2].size() <= 2 && isAllDigits(parts[2]);
}

// A mapping key as it reads back: plain when a YAML reader takes it for the same text, else quoted.
QString keyText(const QString &name)
{
    static const std::array<QStringView, 25> words{u"y",     u"Y",    u"n",    u"N",    u"yes",  u"Yes",   u"YES",
                                                   u"no",    u"No",   u"NO",   u"on",   u"On",   u"ON",    u"off",
                                                   u"Off",   u"OFF",  u"true", u"True", u"TRUE", u"false", u"False",
                                                   u"FALSE", u"null", u"Null", u"NULL"};
    // Names made of dashes alone are quoted because "-" can open a list item and "---" starts a
    // document.
    const bool plain = !name.isEmpty() && std::all_of(name.begin(), name.end(), isPlainNameUnit)
                       && !std::all_of(name.begin(), name.end(), [](QChar c) { return c == u'-'; })
                       && std::find(words.begin(), words.end(), QStringView(name)) == words.end()
                       && !looksLikeNumber(name);
    return plain ? name : quoted(name);
}

// The decimal form of an all-digit name: without leading zeros.
QStringView decimal(QStringView digits)
{
    // Stops before the last digit, so "000" gives "0" and not an empty text.
    qsizetype i = 0;
    while (i + 1 < digits.size() && digits.at(i) == u'0')
        ++i;
    return digits.sliced(i);
}

// Compares by length first, which orders numbers of any size without converting them, so nothing
// can overflow. It relies on both sides having no leading zeros: "9" comes before "10".
bool numericLess(QStringView a, QStringView b)
{
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// Writes the entries of `group` at `depth` under `path`; gives the conflict, if any.
std::optional<QString> writeGroup(const Group &group, int depth, const QString &path, QString &out)
{
    std::vector<const Entry *> sorted;
    sorted.reserve(group.entries.size());
    for (const Entry &e : group.entries)
        sorted.push_back(&e);
    // The order in which entries were made follows whole keys, not names: "a-b" sorts before "a.c"
    // because "-" precedes ".", yet here the name "a" has to come before "a-b".
    std::sort(sorted.begin(), sorted.end(), [](const Entry *a, const Entry *b) { return a->name < b->name; });
    const QString indent(2 * depth, u' ');
    for (const Entry *e : sorted) {
        const QString full = path.isEmpty() ? e->name : path + u'.' + e->name;
        if (!e->group) {
            out += indent + keyText(e->name) + QStringLiteral(": ") + quoted(e->value) + u'\n';
            continue;
        }
        const Group &inner = *e->group;
        // Only nested groups are tested for being lists; the root is written as a mapping even
        // when its names are digits.
        const auto firstNumbered = std::find_if(inner.entries.begin(), inner.entries.end(),
                                                [](const Entry &x) { return isAllDigits(x.name); });
        if (firstNumbered == inner.entries.end()) {
            out += indent + keyText(e->name) + QStringLiteral(":\n");
            if (std::optional<QString> conflict = writeGroup(inner, depth + 1, full, out))
                return conflict;
            continue;
        }
        const bool allNumbered =
            std::all_of(inner.entries.begin(), inner.entries.end(), [](const Entry &x) { return isAllDigits(x.name); });
        if (!allNumbered)
            return full + u'.' + firstNumbered->name;
        std::vector<QStringView> numbers;
        for (const Entry &x : inner.entries)
            numbers.push_back(decimal(x.name));
        // Numeric order puts each number at its own position k when none is missing, whereas text
        // order would put "10" before "2".
        std::sort(numbers.begin(), numbers.end(), numericLess);
        QString items;
        for (std::size_t k = 0; k < numbers.size(); ++k) {
            const QString wanted = QString::number(k);
            // Names 0 and 2 fail at k = 1, where "2" is not "1", and the conflict ends in ".2". A
            // name with leading zeros fails as well: "00" shortens to "0", but no entry is called
            // "0".
            const Entry *item = numbers[k] == wanted ? inner.find(wanted) : nullptr;
            if (!item || item->group)
                return full + u'.' + numbers[k];
            items += indent + QStringLiteral("  - ") + quoted(item->value) + u'\n';
        }
        out += indent + keyText(e->name) + QStringLiteral(":\n") + items;
    }
    return std::nullopt;
}

} // namespace

SecretsYaml secretsYaml(const SecretValues &values)
{
    std::vector<const SecretValue *> sorted;
    sorted.reserve(values.size());
    for (const SecretValue &v : values)
        sorted.push_back(&v);
    // Makes the reported conflict independent of the input order. A key also comes before those
    // that extend it with a dot, so "a" is already a value when "a.b" needs it as a mapping, and
    // "a.b" is the key reported.
    std::sort(sorted.begin(), sorted.end(), [](const SecretValue *a, const SecretValue *b) { return a->key < b->key; });

    Group root;
    for (const SecretValue *v : sorted) {
        const QStringList parts = v->key.split(u'.');
        Group *node = &root;
        // Walks all parts but the last, making missing mappings on the way; the last part becomes
        // the value. A key without a dot skips the loop and lands in the root.
        for (qsizetype i = 0; i + 1 < parts.size(); ++i) {
            Entry *e = node->find(parts[i]);
            if (!e) {
                e = &node->add(parts[i]);
                e->group = std::make_unique<Group>();
            } else if (!e->group) {
                return SecretsYaml{v->key, std::nullopt};
            }
            node = e->group.get();
        }
        if (node->find(parts.back()))
            return SecretsYaml{v->key, std::nullopt};
        node->add(parts.back()).value = v->value;
    }

    QString text = QStringLiteral("schemaVersion: 1\noptions:\n");
    // The root is written at depth 1, two spaces in, which places it under "options:". With no
    // values the text is just the two lines above.
    if (std::optional<QString> conflict = writeGroup(root, 1, QString(), text))
        return SecretsYaml{std::move(conflict), std::nullopt};
    return SecretsYaml{std::nullopt, std::move(text)};
}

} // namespace vt
