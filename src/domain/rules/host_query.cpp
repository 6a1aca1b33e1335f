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
    if (!m_tags.isEmpty()) {
        QSet<QString> carried;
        for (const QString &tag : host.tags)
            carried.insert(tag.toLower());
        for (const QString &tag : m_tags)
            if (!carried.contains(tag))
                return false;
    }
    if (m_words.isEmpty())
        return true;
    QStringList fields{host.name, host.address,  host.address + QLatin1Char(':') + QString::number(host.port),
                       host.memo, host.username, groupPath};
    fields += host.tags;
    const QString haystack = fields.join(QLatin1Char('\n')).toLower();
    for (const QString &word : m_words)
        if (!haystack.contains(word))
            return false;
    return true;
}

} // namespace vt
