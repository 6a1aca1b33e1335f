/*
 * Flattens an item's JSON object into labelled, displayable fields and compares two copies by
 * them. walk descends through the object and builds a dotted path for each value; from the path,
 * labelOf picks the label and valueText the wording, while ids go through the name lookup instead.
 * isSecret marks a field but leaves its value in plain form, so hiding it is up to the caller.
 * differingFields sends both copies through the same steps and compares the resulting texts, so
 * whatever makes two values read alike also makes them count as equal.
 */
#include "features/sync/item_fields.h"

#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "l10n/app_localizations.h"
#include "platform/keys/key_caps.h"

#include <QHash>
#include <QLocale>
#include <QSet>
#include <QStringList>

#include <cmath>

namespace vt {
namespace {

using Message = QString (AppLocalizations::*)() const;

// Holds a pointer to a catalogue method and not a text, so the tables can be constexpr while the
// words come from the catalogue passed at each call.
struct PathMessage {
    const char16_t *path;
    Message message;
};

// Consulted for settings items alone, and ahead of the other tables.
constexpr PathMessage settingsLabels[] = {
    {u"theme_mode", &AppLocalizations::fieldThemeMode},
    {u"terminal.font_family", &AppLocalizations::fieldFontFamily},
    {u"terminal.font_size", &AppLocalizations::fieldFontSize},
    {u"terminal.line_height", &AppLocalizations::fieldLineHeight},
    {u"terminal.theme", &AppLocalizations::fieldTermTheme},
    {u"terminal.scrollback", &AppLocalizations::fieldScrollback},
    {u"terminal.cursor", &AppLocalizations::fieldCursor},
    {u"terminal.cursor_blink", &AppLocalizations::fieldCursorBlink},
    {u"terminal.option_as_meta", &AppLocalizations::fieldOptionAsMeta},
    {u"terminal.bell", &AppLocalizations::fieldBell},
    {u"terminal.confirm_production_paste", &AppLocalizations::fieldConfirmPaste},
};

// Keyed by the full dotted path: commonLabels has "username" but would not match
// "ai_account.username".
constexpr PathMessage aiAccountLabels[] = {
    {u"ai_account.username", &AppLocalizations::fieldAiUsername},
    {u"ai_account.password", &AppLocalizations::fieldAiPassword},
    {u"ai_account.key_id", &AppLocalizations::fieldAiKey},
    {u"ai_account.auth", &AppLocalizations::fieldAiAuth},
};

// Matches whole paths, so these labels apply to top-level keys; a nested "x.port" is not found
// here and is shown as its path.
constexpr PathMessage commonLabels[] = {
    {u"name", &AppLocalizations::fieldName},
    {u"address", &AppLocalizations::fieldAddress},
    {u"port", &AppLocalizations::fieldPort},
    {u"username", &AppLocalizations::fieldUsername},
    {u"auth", &AppLocalizations::fieldAuth},
    {u"key_id", &AppLocalizations::fieldKey},
    {u"password", &AppLocalizations::fieldPassword},
    {u"grade", &AppLocalizations::fieldGrade},
    {u"group_id", &AppLocalizations::fieldGroup},
    {u"tags", &AppLocalizations::fieldTags},
    {u"memo", &AppLocalizations::fieldMemo},
    {u"public_key", &AppLocalizations::fieldPublicKey},
    {u"private_key", &AppLocalizations::fieldPrivateKey},
    {u"passphrase", &AppLocalizations::fieldPassphrase},
    {u"fingerprint", &AppLocalizations::fieldFingerprint},
    {u"trusted_at", &AppLocalizations::fieldTrustedAt},
    {u"host_id", &AppLocalizations::fieldHost},
};

// Text values with words of their own, by path and value.
struct ValueWord {
    const char16_t *path;
    const char16_t *value;
    Message message;
};

// Path and value must both match: "key" under "auth" gets its own words, while a memo that reads
// "key" is shown as typed.
constexpr ValueWord valueWords[] = {
    {u"grade", u"dev", &AppLocalizations::valueGradeDev},
    {u"grade", u"staging", &AppLocalizations::valueGradeStaging},
    {u"grade", u"prod", &AppLocalizations::valueGradeProd},
    {u"auth", u"password", &AppLocalizations::valueAuthPassword},
    {u"auth", u"key", &AppLocalizations::valueAuthKey},
    {u"ai_account.auth", u"password", &AppLocalizations::valueAuthPassword},
    {u"ai_account.auth", u"key", &AppLocalizations::valueAuthKey},
    {u"theme_mode", u"dark", &AppLocalizations::valueThemeDark},
    {u"theme_mode", u"light", &AppLocalizations::valueThemeLight},
    {u"theme_mode", u"system", &AppLocalizations::valueThemeSystem},
    {u"terminal.theme", u"night", &AppLocalizations::valueTermNight},
    {u"terminal.theme", u"day", &AppLocalizations::valueTermDay},
    {u"terminal.cursor", u"block", &AppLocalizations::valueCursorBlock},
    {u"terminal.cursor", u"underline", &AppLocalizations::valueCursorUnderline},
    {u"terminal.cursor", u"bar", &AppLocalizations::valueCursorBar},
    {u"terminal.bell", u"off", &AppLocalizations::valueOff},
    {u"terminal.bell", u"flash", &AppLocalizations::valueBellFlash},
    {u"terminal.bell", u"sound", &AppLocalizations::valueBellSound},
};

std::optional<QString> fromTable(const AppLocalizations &l10n, const auto &table, const QString &path)
{
    // Exact comparison, first match wins; no match returns none so that labelOf can go on to its
    // next source.
    for (const PathMessage &entry : table) {
        if (path == QStringView(entry.path))
            return platformKeys((l10n.*entry.message)()); // a label may name keys
    }
    return std::nullopt;
}

// Goes from the specific to the general and ends with the path itself, so a field without a label
// still appears instead of vanishing.
QString labelOf(const AppLocalizations &l10n, ItemKind kind, const QString &path)
{
    if (kind == ItemKind::settings) {
        if (auto label = fromTable(l10n, settingsLabels, path))
            return *label;
    }
    if (auto label = fromTable(l10n, aiAccountLabels, path))
        return *label;
    if (kind == ItemKind::group && path == u"parent_id")
        return l10n.fieldParentGroup();
    // Two differently named keys share one label. The kind is checked because "type" in another
    // kind of item may mean something else; there the raw path is shown.
    if ((kind == ItemKind::sshKey && path == u"type") || (kind == ItemKind::knownHost && path == u"key_type"))
        return l10n.fieldKind();
    if (auto label = fromTable(l10n, commonLabels, path))
        return *label;
    return path;
}

// Whole numbers without a fraction ("14", not "14.0"); others in their shortest exact form.
QString numberText(const Json &value)
{
    // Unsigned values are read as 64-bit unsigned, since 18446744073709551615 would not fit the
    // signed type.
    if (value.is_number_integer())
        return value.is_number_unsigned() ? QString::number(value.get<std::uint64_t>())
                                          : QString::number(value.get<std::int64_t>());
    const double d = value.get<double>();
    // 14.0 gives "14" and 1.5 falls through to the shortest form. From 1e21 on whole numbers fall
    // through too, which gives "1e+21" instead of a long row of digits.
    if (d == std::trunc(d) && std::abs(d) < 1e21)
        return QString::number(d == 0 ? 0.0 : d, 'f', 0); // no "-0"
    return QString::number(d, 'g', QLocale::FloatingPointShortest);
}

// The text form of a value that no path gives words to.
QString plainText(const AppLocalizations &l10n, const Json &value)
{
    if (value.is_boolean())
        return value.get<bool>() ? l10n.valueOn() : l10n.valueOff();
    if (value.is_null())
        return l10n.valueEmpty();
    // Elements are formatted recursively and joined, so ["a", "b"] reads "a · b". An empty list
    // reads the same as null, and differingFields therefore sees no difference between them.
    if (value.is_array()) {
        if (value.empty())
            return l10n.valueEmpty();
        QStringList parts;
        for (const Json &element : value)
            parts += plainText(l10n, element);
        return parts.join(QStringLiteral(" · "));
    }
    if (value.is_number())
        return numberText(value);
    if (value.is_string())
        return toQString(value.get<std::string>());
    return dumpJsonText(value); // an object inside a list
}

// Only strings are looked up in valueWords: "grade" with "prod" gives the catalogue's word, while
// a string without an entry is returned unchanged.
QString valueText(const AppLocalizations &l10n, const QString &path, const Json &value)
{
    if (value.is_string()) {
        const QString text = toQString(value.get<std::string>());
        for (const ValueWord &word : valueWords) {
            if (path == QStringView(word.path) && text == QStringView(word.value))
                return (l10n.*word.message)();
        }
        return text;
    }
    return plainText(l10n, value);
}

bool isIdKey(const std::string &key)
{
    // Tests the bare key and not the path, so a nested "ai_account.key_id" is resolved to a name
    // as well.
    return key == "key_id" || key == "group_id" || key == "parent_id" || key == "host_id";
}

bool isSecret(ItemKind kind, const std::string &key, const QString &path)
{
    static const char *const secretKeys[] = {"password", "private_key",       "passphrase",
                                             "token",    "secret_access_key", "api_token"};
    // Compared with the bare key, so these names are secret in any kind of item and at any depth,
    // "ai_account.password" included.
    for (const char *secret : secretKeys) {
        if (key == secret)
            return true;
    }
    // In a secret set everything below "values" is secret whatever its key. The bare "values"
    // covers the case where it is not an object, and the dot keeps a sibling such as "values_note"
    // out.
    return kind == ItemKind::secretSet && (path == u"values" || path.startsWith(u"values."));
}

// Appends to `out` depth first, so the fields of a nested object stand where its key stood.
// `prefix` is the path of the enclosing object, empty at the top.
void walk(const AppLocalizations &l10n, ItemKind kind, const Json &object, const QString &prefix,
          const NameLookup &lookup, std::vector<ItemField> &out)
{
    for (const auto &[key, value] : object.items()) {
        if (key == "sort" || key == "address_changed_at")
            continue;
        const QString name = toQString(key);
        const QString path = prefix.isEmpty() ? name : prefix % u'.' % name;
        // Objects produce no field of their own, so an empty one leaves no trace in the result.
        if (value.is_object()) {
            walk(l10n, kind, value, path, lookup, out);
            continue;
        }
        QString label = labelOf(l10n, kind, path);
        // Added to unlabelled terminal settings as well, whose label is then the prefix followed
        // by the raw path.
        if (kind == ItemKind::settings && path.startsWith(u"terminal."))
            label = l10n.fieldTerminalPrefix() % label;
        QString shown;
        // An id that is null skips the lookup and reads as empty through valueText, which keeps
        // "not set" apart from "set, but no such entry".
        if (isIdKey(key) && value.is_string()) {
            // Calling an empty std::function throws, hence the test. Ids that are not found share
            // one text, so two different unknown ids compare as equal.
            const std::optional<QString> found = lookup ? lookup(toQString(value.get<std::string>())) : std::nullopt;
            shown = found ? *found : l10n.valueNoName();
        } else {
            shown = valueText(l10n, path, value);
        }
        out.push_back(ItemField{path, std::move(label), std::move(shown), isSecret(kind, key, path)});
    }
}

} // namespace

QString itemKindName(const AppLocalizations &l10n, ItemKind kind)
{
    switch (kind) {
    case ItemKind::settings:
        return l10n.itemKindSettings();
    case ItemKind::cloudflare:
        return l10n.itemKindCloudflare();
    case ItemKind::awsAccount:
        return l10n.itemKindAws();
    case ItemKind::secretSet:
        return l10n.itemKindSecretSet();
    // A kind added to the enum without a case of its own ends up here.
    default:
        return wireName(kind);
    }
}

std::vector<ItemField> itemFields(const AppLocalizations &l10n, ItemKind kind, const std::optional<Json> &data,
                                  const NameLookup &lookup)
{
    std::vector<ItemField> out;
    if (data && data->is_object())
        walk(l10n, kind, *data, QString(), lookup, out);
    return out;
}

// With {name: a, port: 22} against {memo: x, name: a, port: 2222} the result is a pair for "port",
// then one for "memo" whose first side is none. A copy without data has no fields, so each path of
// the other copy comes out as a one-sided pair.
std::vector<FieldPair> differingFields(const AppLocalizations &l10n, ItemKind kind, const std::optional<Json> &first,
                                       const std::optional<Json> &second, const NameLookup &lookup)
{
    const std::vector<ItemField> firstFields = itemFields(l10n, kind, first, lookup);
    const std::vector<ItemField> secondFields = itemFields(l10n, kind, second, lookup);
    // The maps point into the two vectors above, which must not change while they are in use.
    // Inserting value(path, &f) writes back an entry that is already there, which is how the first
    // one is kept.
    QHash<QString, const ItemField *> firstByPath;
    QHash<QString, const ItemField *> secondByPath;
    // A key with a dot can repeat the path of a nested key; the first of them stands for the path.
    for (const ItemField &f : firstFields)
        firstByPath.insert(f.path, firstByPath.value(f.path, &f));
    for (const ItemField &f : secondFields)
        secondByPath.insert(f.path, secondByPath.value(f.path, &f));

    std::vector<FieldPair> out;
    // Stops a path that occurs twice in one copy from being reported twice.
    QSet<QString> done;
    auto compare = [&](const QString &path) {
        if (done.contains(path))
            return;
        done.insert(path);
        const ItemField *a = firstByPath.value(path);
        const ItemField *b = secondByPath.value(path);
        // Optionals keep a missing field apart from one whose text is empty: none and "" differ.
        const std::optional<QString> aValue = a ? std::optional(a->value) : std::nullopt;
        const std::optional<QString> bValue = b ? std::optional(b->value) : std::nullopt;
        if (aValue == bValue)
            return;
        out.push_back(FieldPair{a ? std::optional(*a) : std::nullopt, b ? std::optional(*b) : std::nullopt});
    };
    for (const ItemField &f : firstFields)
        compare(f.path);
    for (const ItemField &f : secondFields) {
        if (!firstByPath.contains(f.path))
            compare(f.path);
    }
    return out;
}

// The returned function owns the three sources and can outlive this call. They are asked in turn
// and the first name found wins, so an id known to both keys and hosts gives the key's name.
NameLookup hostBookNameLookup(NameLookup keys, NameLookup groups, NameLookup hosts)
{
    return [keys = std::move(keys), groups = std::move(groups),
            hosts = std::move(hosts)](const QString &id) -> std::optional<QString> {
        for (const NameLookup *source : {&keys, &groups, &hosts}) {
            // An empty source would throw when called.
            if (!*source)
                continue;
            if (std::optional<QString> name = (*source)(id))
                return name;
        }
        return std::nullopt;
    };
}

NameLookup itemNameLookup(const Services &services)
{
    const HostBook *book = services.find<HostBook>();
    // An empty function makes walk show the "no name" text for ids.
    if (!book)
        return {};
    // Read at each call, without listening: the book lives as long as the provision.
    return hostBookNameLookup(
        [book](const QString &id) -> std::optional<QString> {
            const std::optional<SshKey> key = book->key(id);
            return key ? std::optional(key->name) : std::nullopt;
        },
        [book](const QString &id) -> std::optional<QString> {
            const std::optional<HostGroup> group = book->group(id);
            return group ? std::optional(group->name) : std::nullopt;
        },
        [book](const QString &id) -> std::optional<QString> {
            const std::optional<Host> host = book->host(id);
            return host ? std::optional(host->name) : std::nullopt;
        });
}

} // namespace vt
