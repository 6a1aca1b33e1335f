/*
 * Reads an update feed and finds the release that is newer than the running version. Parsing walks
 * the XML once and gathers raw fields per item; versions and links are settled only after the
 * whole feed has been read without error. Choosing a release then compares versions as lists of
 * numbers, not as text. The reader is passed by reference between the steps, so each branch must
 * consume its element fully before the next read.
 */
#include "domain/rules/appcast.h"

#include <QXmlStreamReader>

#include <algorithm>

namespace vt {

namespace {

const QString kAppcastNs = QStringLiteral("http://www.andymatuschak.org/xml-namespaces/sparkle");

// Pages are opened in the person's browser: only web addresses, never files or other handlers.
QUrl webLink(const QString &text)
{
    // Gives an empty QUrl for whatever it refuses, such as a "file:" address, a relative path or a
    // web address without a host; callers take empty to mean "no link".
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("https") || scheme == QLatin1String("http"))
                   && !url.host().isEmpty()
               ? url
               : QUrl();
}

struct ItemFields {
    QString shortVersion;
    QString buildVersion;
    QString title;
    QUrl link;
};

bool isAppcastElement(const QXmlStreamReader &xml, QLatin1String name)
{
    // Compares the namespace address rather than the prefix, so the feed may bind it to any
    // prefix.
    return xml.namespaceUri() == kAppcastNs && xml.name() == name;
}

// Reads one <item> up to its end tag.
ItemFields readItem(QXmlStreamReader &xml)
{
    // Expects the reader on the item's start tag. The loop ends at the matching end tag only
    // because each branch leaves the reader at the end of its child. A child element inside one of
    // the text fields puts the reader into its error state, which later fails the whole feed.
    ItemFields item;
    while (xml.readNextStartElement()) {
        if (isAppcastElement(xml, QLatin1String("shortVersionString"))) {
            item.shortVersion = xml.readElementText().trimmed();
        } else if (isAppcastElement(xml, QLatin1String("version"))) {
            item.buildVersion = xml.readElementText().trimmed();
        } else if (xml.namespaceUri().isEmpty() && xml.name() == QLatin1String("title")) {
            item.title = xml.readElementText().trimmed();
        } else if (xml.namespaceUri().isEmpty() && xml.name() == QLatin1String("link")) {
            item.link = webLink(xml.readElementText());
        } else if (xml.namespaceUri().isEmpty() && xml.name() == QLatin1String("enclosure")) {
            // Older feeds put the versions on the enclosure; its address is never used.
            const QXmlStreamAttributes attributes = xml.attributes();
            // Fills only what is still empty, and a version element read later overwrites it, so a
            // non-empty element wins over the attribute in either order.
            if (item.shortVersion.isEmpty())
                item.shortVersion =
                    attributes.value(kAppcastNs, QLatin1String("shortVersionString")).trimmed().toString();
            if (item.buildVersion.isEmpty())
                item.buildVersion = attributes.value(kAppcastNs, QLatin1String("version")).trimmed().toString();
            // Reading attributes does not move the reader; without this skip the loop would go on
            // inside the enclosure.
            xml.skipCurrentElement();
        } else {
            xml.skipCurrentElement();
        }
    }
    return item;
}

} // namespace

tl::expected<QList<AppcastItem>, QString> parseAppcast(const QByteArray &bytes)
{
    if (bytes.size() > maxAppcastBytes)
        return tl::make_unexpected(QStringLiteral("피드가 너무 커요 (%1바이트)").arg(bytes.size()));
    QXmlStreamReader xml(bytes);
    if (!xml.readNextStartElement() || xml.name() != QLatin1String("rss"))
        return tl::make_unexpected(xml.hasError() ? xml.errorString() : QStringLiteral("RSS 피드가 아니에요"));
    // Unset means no channel was seen, which is an error; set but empty means a channel without
    // items, which succeeds with an empty list. Being set also makes later channels get skipped.
    std::optional<QList<ItemFields>> items;
    QUrl channelLink;
    while (xml.readNextStartElement()) {
        if (xml.name() != QLatin1String("channel") || items) {
            xml.skipCurrentElement();
            continue;
        }
        items.emplace();
        while (xml.readNextStartElement()) {
            if (xml.namespaceUri().isEmpty() && xml.name() == QLatin1String("item"))
                items->append(readItem(xml));
            else if (xml.namespaceUri().isEmpty() && xml.name() == QLatin1String("link"))
                channelLink = webLink(xml.readElementText());
            else
                xml.skipCurrentElement();
        }
    }
    // The loops stop in the same way at the end and at an XML error, so without this check a feed
    // cut off halfway would pass as a shorter list.
    if (xml.hasError())
        return tl::make_unexpected(xml.errorString());
    if (!items)
        return tl::make_unexpected(QStringLiteral("RSS 피드에 채널이 없어요"));
    // Done after the loops because the channel's link may stand behind its items.
    QList<AppcastItem> out;
    for (const ItemFields &item : *items) {
        const QString version = item.shortVersion.isEmpty() ? item.buildVersion : item.shortVersion;
        if (version.isEmpty())
            continue;
        out.append(AppcastItem{version, item.title, item.link.isEmpty() ? channelLink : item.link});
    }
    return out;
}

std::optional<QList<quint64>> versionParts(const QString &version)
{
    // Empty pieces are kept by the split, so "1..2" and "1." are refused below.
    const QStringList texts = version.split(QLatin1Char('.'));
    QList<quint64> parts;
    for (const QString &text : texts) {
        // Plain ASCII digits only (no signs, blanks or other scripts' digits); 18 fit in 64 bits.
        if (text.isEmpty() || text.size() > 18
            || !std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
            return std::nullopt;
        parts.append(text.toULongLong());
    }
    // Trailing zeros go so that plain list comparison works: "1.2.0" becomes {1, 2}, equal to
    // "1.2" and below {1, 2, 1}. The first part stays, so "0.0" gives {0}.
    while (parts.size() > 1 && parts.last() == 0)
        parts.removeLast();
    return parts;
}

std::optional<AppcastItem> newestAbove(const QList<AppcastItem> &items, const QString &current)
{
    // Starts at the running version and rises with each better item. With current "1.9" and items
    // "1.10", "1.8", "1.10.0", the first wins because 10 > 9 as numbers; the last is equal to it,
    // and the strict comparison keeps the earlier one.
    std::optional<QList<quint64>> best = versionParts(current);
    if (!best)
        return std::nullopt;
    std::optional<AppcastItem> newest;
    for (const AppcastItem &item : items) {
        const std::optional<QList<quint64>> parts = versionParts(item.version);
        if (parts && *best < *parts) {
            best = parts;
            newest = item;
        }
    }
    return newest;
}

} // namespace vt
