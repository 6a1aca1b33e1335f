/*
 * Merges the texts of the AWS credentials and config files into one list of profiles. Each text is
 * first split into sections of key and value; config section names are then brought to the bare
 * profile names the credentials file uses, so that both sides can be looked up under one name. The
 * result has one entry per name, even where a profile has no usable keys.
 */
#include "domain/rules/aws_profiles.h"

#include <algorithm>

namespace vt {
namespace {

// Looks in the credentials section `c` first, then in the config section `f`. An empty value
// counts as missing, so a blank line in the first does not hide a value in the second.
std::optional<QString> valueOf(const QMap<QString, QString> &c, const QMap<QString, QString> &f, const QString &key)
{
    if (const QString v = c.value(key); !v.isEmpty())
        return v;
    if (const QString v = f.value(key); !v.isEmpty())
        return v;
    return std::nullopt;
}

} // namespace

AwsIni parseAwsIni(QStringView text)
{
    AwsIni sections;
    std::optional<QString> section;
    for (QStringView line : text.split(u'\n')) {
        if (line.endsWith(u'\r'))
            line.chop(1);
        // Indented sub-settings and continuation lines, even with "=".
        if (line.startsWith(u' ') || line.startsWith(u'\t'))
            continue;
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith(u'#') || line.startsWith(u';'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']') && line.size() >= 2) {
            section = line.mid(1, line.size() - 2).trimmed().toString();
            sections[*section]; // a section without keys still names a profile
            continue;
        }
        // Splits at the first "=", so "k = a=b" keeps "a=b" as its value. Lines before the first
        // section header have no owner and are dropped.
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0 || !section)
            continue;
        // Keys are lower-cased because later lookups use lower-case names; values keep their case.
        // A repeated key takes the last value, also across repeated sections.
        sections[*section].insert(line.first(eq).trimmed().toString().toLower(), line.mid(eq + 1).trimmed().toString());
    }
    return sections;
}

std::vector<AwsProfile> parseAwsProfiles(QStringView credentials, QStringView config)
{
    const AwsIni fromCredentials = parseAwsIni(credentials);
    AwsIni fromConfig;
    const AwsIni configSections = parseAwsIni(config);
    for (auto it = configSections.cbegin(); it != configSections.cend(); ++it) {
        QString name;
        if (it.key() == u"default")
            name = it.key();
        else if (it.key().startsWith(u"profile "))
            name = it.key().mid(8).trimmed();
        else
            continue; // sessions, services and the like
        // Creates the entry even for a section without keys. "[default]" and "[profile default]"
        // share one entry; the latter sorts later in the map, so its values win.
        QMap<QString, QString> &keys = fromConfig[name];
        for (auto kv = it->cbegin(); kv != it->cend(); ++kv)
            keys.insert(kv.key(), kv.value());
    }

    QStringList names = fromCredentials.keys() + fromConfig.keys();
    // Puts "default" first and the rest in string order. Sorting also brings a name found in both
    // files together, which `std::unique` needs to drop the duplicate.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const bool aDefault = a == u"default";
        const bool bDefault = b == u"default";
        return aDefault != bDefault ? aDefault : a < b;
    });
    names.erase(std::unique(names.begin(), names.end()), names.end());

    std::vector<AwsProfile> profiles;
    profiles.reserve(std::size_t(names.size()));
    for (const QString &name : names) {
        const QMap<QString, QString> c = fromCredentials.value(name);
        const QMap<QString, QString> f = fromConfig.value(name);
        AwsProfile profile;
        profile.name = name;
        const auto keyId = valueOf(c, f, QStringLiteral("aws_access_key_id"));
        const auto secret = valueOf(c, f, QStringLiteral("aws_secret_access_key"));
        // Credentials are set only when both the id and the secret were found; the session token
        // may be absent.
        if (keyId && secret)
            profile.credentials = AwsCredentials{*keyId, *secret, valueOf(c, f, QStringLiteral("aws_session_token"))};
        profile.region = valueOf(c, f, QStringLiteral("region"));
        const QStringList configKeys = f.keys();
        profile.sso =
            std::any_of(configKeys.begin(), configKeys.end(), [](const QString &k) { return k.startsWith(u"sso_"); });
        profiles.push_back(std::move(profile));
    }
    return profiles;
}

} // namespace vt
