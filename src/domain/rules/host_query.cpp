/*
 * Splits a search text into tags and words once, then tests hosts against them. A host can be
 * given directly, or as lower-cased tags and search text that the caller prepared with the static
 * helpers and keeps between searches. Both ways end in the same test, which compares
 * case-sensitively and so needs lower case on both sides.
 */
#include "domain/rules/host_query.h"

#include "domain/rules/host_rules.h"
#include "domain/rules/rule_space.h"

namespace vt {

HostQuery::HostQuery(const QString &text)
{
    for (const QString &piece : splitOnRuleSpace(trimRuleSpace(text))) {
        if (!piece.startsWith(QLatin1Char('#'))) {
            // A "#" piece with nothing left after normalising, such as a lone "#", is dropped and
            // does not narrow the search. "#Web db" gives the tag "web" and the word "db".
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
    // Each text is built only if the query has something to look for in it.
    return matches(m_tags.isEmpty() ? QStringList() : lowerTags(host),
                   m_words.isEmpty() ? QString() : searchText(host, groupPath));
}

bool HostQuery::matches(const QStringList &carried, const QString &haystack) const
{
    // Tags must be equal as a whole, while words may occur anywhere: "#web" does not match the tag
    // "web-1", but the word "web" does.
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
    // Built in one buffer: the list keeps this text for every host of the book.
    const QString port = QString::number(host.port);
    qsizetype size = host.name.size() + 2 * host.address.size() + port.size() + host.memo.size()
                     + host.username.size() + groupPath.size() + 8;
    for (const QString &tag : host.tags)
        size += tag.size() + 1;
    QString text;
    text.reserve(size);
    const QChar line(QLatin1Char('\n'));
    // The line feeds keep the end of one field and the start of the next from running together
    // into a false match.
    text.append(host.name).append(line).append(host.address).append(line).append(host.address);
    text.append(QLatin1Char(':')).append(port).append(line).append(host.memo).append(line);
    text.append(host.username).append(line).append(groupPath);
    for (const QString &tag : host.tags)
        text.append(line).append(tag);
    return std::move(text).toLower();
}

QStringList HostQuery::lowerTags(const Host &host)
{
    QStringList carried;
    carried.reserve(host.tags.size());
    for (const QString &tag : host.tags)
        carried << tag.toLower();
    return carried;
}

} // namespace vt
