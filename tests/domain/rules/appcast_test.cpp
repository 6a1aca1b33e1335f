/*
 * Pins down how a Sparkle appcast feed is read and how an update is chosen from it. The first two
 * tests give parseAppcast small documents and expect either a list of items or an error with text.
 * The third builds items by hand and passes them to newestAbove, so version comparison is tested
 * apart from XML. No state is shared between the tests.
 */
#include "domain/rules/appcast.h"

#include <gtest/gtest.h>

namespace vt::appcast_test {
namespace {

// Supplies the rss and channel envelope and declares the sparkle prefix, so a case spells out only
// the part it tests. channelExtra goes in before the items, which places a channel link ahead of
// the item links.
QByteArray feed(const QByteArray &items, const QByteArray &channelExtra = {})
{
    return R"(<?xml version="1.0"?><rss version="2.0" xmlns:sparkle="http://www.andymatuschak.org/xml-namespaces/sparkle"><channel>)"
           + channelExtra + items + "</channel></rss>";
}

// Four items go in and three come out: the last has no version in either form, so it is left out
// without failing the feed.
TEST(Appcast, ReadsEachItemsVersionTitleAndPage)
{
    const auto items = parseAppcast(feed(
        // Short version string first, else the build version; versions on the enclosure count too.
        "<item><title>A</title><link>https://velmar.app/a</link><sparkle:version>340</sparkle:version>"
        "<sparkle:shortVersionString>0.3.4</sparkle:shortVersionString></item>"
        "<item><title>B</title><sparkle:version>0.3.5</sparkle:version><link>file:///etc/passwd</link></item>"
        "<item><enclosure url=\"https://x/y.tar.gz\" sparkle:shortVersionString=\"0.4\" "
        "sparkle:version=\"400\"/></item>"
        "<item><title>no version</title></item>",
        "<link>https://velmar.app/term</link><title>T</title>"));
    // Stops the test on failure, because the comparison below dereferences the result.
    ASSERT_TRUE(items) << items.error().toStdString();
    // The whole list is compared, so order counts too. The third item has no title or link: its
    // title stays empty and its page is the channel's. Its version is 0.4, the short string, and
    // not build 400.
    const QList<AppcastItem> expected{
        {QStringLiteral("0.3.4"), QStringLiteral("A"), QUrl(QStringLiteral("https://velmar.app/a"))},
                        // A page that is not on the web is never opened: the channel's page stands in.
                        {QStringLiteral("0.3.5"), QStringLiteral("B"), QUrl(QStringLiteral("https://velmar.app/term"))},
                                        {QStringLiteral("0.4"), QString(),
                                                        QUrl(QStringLiteral("https://velmar.app/term"))},
                        };
    EXPECT_EQ(*items, expected);
}

TEST(Appcast, RefusesWhatIsNotAFeed)
{
    const QByteArray cases[] = {
        "",
        "not xml",
        "<html><body/></html>",
        "<rss version=\"2.0\"></rss>",
        "<rss><channel><item><title>cut",
        "<rss><channel><item><x:version>1</x:version></item></channel></rss>",
        QByteArray(maxAppcastBytes + 1, ' '),
    };
    for (const QByteArray &bytes : cases) {
        // The last case is longer than maxAppcastBytes, so the trace is cut to 60 bytes.
        SCOPED_TRACE(bytes.left(60).toStdString());
        const auto items = parseAppcast(bytes);
        ASSERT_FALSE(items);
        EXPECT_FALSE(items.error().isEmpty());
    }
    EXPECT_TRUE(parseAppcast(feed("")).value().isEmpty()) << "a feed without releases is no failure";
}

TEST(Appcast, NewestAboveComparesDottedNumbers)
{
    const auto item = [](const char *version) { return AppcastItem{QString::fromLatin1(version), {}, {}}; };
    struct Case {
        QList<AppcastItem> items;
        const char *current;
        const char *newest; // none: nullptr
    };
    const Case cases[] = {
        {{item("0.3.3")}, "0.3.3", nullptr},
        {{item("0.3.4")}, "0.3.3", "0.3.4"},
        {{item("0.3.10"), item("0.3.9")}, "0.3.3", "0.3.10"},
        {{item("0.3.3.0"), item("0.3")}, "0.3.3", nullptr},
        {{item("1"), item("0.9.9")}, "0.3.3", "1"},
        {{item("0.4-beta"), item("v0.5"), item(""), item("0..4"), item("0.3.-4")}, "0.3.3", nullptr},
        {{item("0.4"), item("0.4.0")}, "0.3.3", "0.4"},
        {{item("0.2")}, "0.3.3", nullptr},
        {{item("9")}, "dev", nullptr},
        {{item("99999999999999999999")}, "0.3.3", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.current);
        const std::optional<AppcastItem> newest = newestAbove(c.items, QString::fromLatin1(c.current));
        if (!c.newest) {
            // The message is evaluated only when the check fails, which is when newest holds a
            // value, so an empty optional is not dereferenced here.
            EXPECT_EQ(newest, std::nullopt) << newest->version.toStdString();
            continue;
        }
        ASSERT_TRUE(newest);
        EXPECT_EQ(newest->version, QString::fromLatin1(c.newest));
    }
}

} // namespace
} // namespace vt::appcast_test
