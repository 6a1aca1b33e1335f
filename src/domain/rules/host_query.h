#pragma once

#include "domain/models/host.h"

#include <QString>
#include <QStringList>

namespace vt {

// A parsed search text of the host list: pieces starting with "#" are tags a host must all carry
// (whole-tag, any case), the other pieces words that must all occur in the host's text.
class HostQuery
{
public:
    HostQuery() = default;
    explicit HostQuery(const QString &text);

    const QStringList &tags() const { return m_tags; }   // lower case, normalised
    const QStringList &words() const { return m_words; } // lower case
    bool isEmpty() const { return m_tags.isEmpty() && m_words.isEmpty(); }

    // True when `host` carries every tag and every word occurs in its name, address,
    // "address:port", memo, user, `groupPath` (the host book's path of its group) or tags.
    bool matches(const Host &host, const QString &groupPath) const;
    // The same test over what a caller keeps per host: its tags in lower case and `searchText`.
    bool matches(const QStringList &lowerTags, const QString &searchText) const;

    // The lower-case text the words are looked for in.
    static QString searchText(const Host &host, const QString &groupPath);
    static QStringList lowerTags(const Host &host);

private:
    QStringList m_tags;
    QStringList m_words;
};

} // namespace vt
