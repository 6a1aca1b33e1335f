/*
 * Checks which texts are accepted as a preview name and how hostname, URL and copies are formed
 * from a preview.
 */
#include "domain/models/preview.h"

#include <gtest/gtest.h>

namespace vt::preview_test {
namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

TEST(PreviewName, OneLowerCaseLabelOrNothing)
{
    // 63 characters is the longest label DNS allows; the row with one more has to fail.
    const QString label63 = QString(63, QLatin1Char('a'));
    // The empty name is valid because it stands for the domain itself. The row ending in a newline
    // matters for a regular expression, where $ may also match before a final newline.
    const struct {
        QString name;
        bool valid;
    } cases[] = {
        {s(""), true},           {s("a"), true},      {s("dev-1"), true},  {label63, true},
        {label63 + u'a', false}, {s("-dev"), false},  {s("dev-"), false},  {s("Dev"), false},
        {s("a.b"), false},       {s("dev\n"), false}, {s("dev_1"), false}, {s("데브"), false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(validPreviewName(c.name), c.valid) << c.name.toStdString();
}

TEST(Preview, HostnameUrlAndCopies)
{
    // With an empty name the hostname is the bare domain, without a leading dot.
    const Preview root{s("id"), s(""), s("Z"), s("example.com"), 3000, true, false, true, s("rec"), {}};
    EXPECT_EQ(root.hostname(), s("example.com"));
    EXPECT_EQ(root.url(), s("https://example.com"));
    // Only name and port are given, so id and DNS record have to come from root.
    const Preview dev = root.copyWith({.name = s("dev"), .port = 5173});
    EXPECT_EQ(dev.url(), s("https://dev.example.com"));
    EXPECT_EQ(dev.id, root.id);
    EXPECT_EQ(dev.dnsRecordId, s("rec"));
    // Clearing wins over a record id given in the same call.
    EXPECT_EQ(dev.copyWith({.dnsRecordId = s("new"), .clearDnsRecord = true}).dnsRecordId, std::nullopt);
}

} // namespace
} // namespace vt::preview_test
