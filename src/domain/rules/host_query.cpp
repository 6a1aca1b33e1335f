#include "domain/rules/host_query.h"

#include "domain/rules/host_rules.h"
#include "domain/rules/rule_space.h"

#include <QSet>

namespace vt {

HostQuery::HostQuery(const QString &text)
{
    for (const QString &piece : splitOnRuleSpace(trimRuleSpace(text))) {
        if (!piece.startsWith(QLatin1Char('#'))) {
            m_words.append(piece.toLower());
        } else if (const std::optional<QString> tag = normalizeTag(piece)) {
            m_tags.append(tag->toLower());
        }
    }
}

bool HostQuery::matches(const Host &host, const QString &groupPath) const
{
    if (isEmpty())
        return true;
    return matches(m_tags.isEmpty() ? QSet<QString>() : lowerTags(host),
                   m_words.isEmpty() ? QString() : searchText(host, groupPath));
}

bool HostQuery::matches(const QSet<QString> &carried, const QString &haystack) const
{
    for (const QString &tag : m_tags)
        if (!carried.contains(tag))
            return false;
    for (const QString &word : m_words)
        if (!haystack.contains(word))
            return false;
    return true;
}

QString HostQuery::searchText(const Host &host, const QString &groupPath)
{
    QStringList fields{host.name, host.address,  host.address + QLatin1Char(':') + QString::number(host.port),
                       host.memo, host.username, groupPath};
    fields += host.tags;
    return fields.join(QLatin1Char('\n')).toLower();
}

QSet<QString> HostQuery::lowerTags(const Host &host)
{
    QSet<QString> carried;
    for (const QString &tag : host.tags)
        carried.insert(tag.toLower());
    return carried;
}

} // namespace vt
