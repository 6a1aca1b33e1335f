/*
 * Checks parseXml and the XmlNode tree it returns: the error messages, how names and text are
 * read, the lookups, the depth limit and some recorded AWS answers. parseXml yields either a tree
 * or an error text, and `parsed` unwraps the tree for tests that expect success. The tree is then
 * read through child and textOf for direct children, find for descendants and path for a route of
 * names.
 */
#include "data/remote/aws_xml.h"

#include "support/qt_printers.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>

namespace vt::aws_xml_test {
namespace {

// If the file can't be opened the text is empty, which parseXml refuses, so `parsed` reports a
// second failure for the same cause.
QString vectorText(const QString &relative)
{
    const char *root = std::getenv("VT_TEST_SOURCE_DIR");
    QFile file(QString::fromUtf8(root ? root : ".") + QStringLiteral("/tests/vectors/aws/xml-responses/") + relative);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << relative.toStdString();
    return QString::fromUtf8(file.readAll());
}

// On an error it records the message and returns an empty node, so the calling test goes on
// without touching a missing value.
XmlNode parsed(const QString &text)
{
    auto result = parseXml(text);
    EXPECT_TRUE(result) << (result ? std::string() : result.error().toStdString());
    return result ? std::move(*result) : XmlNode();
}

QStringList texts(const XmlNode::FindRange &range)
{
    QStringList out;
    for (const XmlNode &n : range)
        out << n.text();
    return out;
}

// (Source: the reader's failure table.)
TEST(AwsXmlTest, EachFailureHasItsMessage)
{
    // Messages are compared word for word. In "<a x='>" the > lies inside an open quote and so
    // does not end the tag. Empty, blank and plain text input share one message with an element
    // left open, while a wrong closing tag is named in its message.
    const std::pair<const char *, const char *> cases[] = {
        {"<a><?x", "?> 가 없음"},
        {"<a><!--", "--> 가 없음"},
        {"<a><![CDATA[x", "CDATA 가 닫히지 않음"},
        {"<a><!DOCTYPE", "> 가 없음"},
        {"<a></a", "닫는 태그가 맞지 않음"},
        {"</a>", "닫는 태그가 맞지 않음"},
        {"<a></b>", "닫는 태그가 맞지 않음: b"},
        {"<a", "태그가 닫히지 않음"},
        {"<a x='>", "태그가 닫히지 않음"},
        {"<a/><b/>", "맨 위 요소가 둘"},
        {"", "XML 이 아니거나 닫히지 않음"},
        {"   ", "XML 이 아니거나 닫히지 않음"},
        {"plain text", "XML 이 아니거나 닫히지 않음"},
        {"<a><b></b>", "XML 이 아니거나 닫히지 않음"},
    };
    for (const auto &[input, message] : cases) {
        SCOPED_TRACE(input);
        const auto result = parseXml(QString::fromUtf8(input));
        // Fatal because error() is read next; an unexpected success ends the test and leaves the
        // later rows unchecked.
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), QString::fromUtf8(message));
    }
}

TEST(AwsXmlTest, ReadsNamesTextAndReferences)
{
    // text() joins the node's own pieces around a child, here "x" and "y", and leaves out the
    // child's "z".
    const XmlNode mixed = parsed(QStringLiteral("<a>x<c>z</c>y</a>"));
    EXPECT_EQ(mixed.text(), QStringLiteral("xy"));
    EXPECT_EQ(mixed.textOf(u"c"), QStringLiteral("z"));

    // Prefixes are dropped before the names are compared, so q:e closes p:e.
    EXPECT_EQ(parsed(QStringLiteral("<p:e>t</q:e>")).name(), QStringLiteral("e"));
    EXPECT_EQ(parsed(QStringLiteral(R"(<x y=">" z='a>b'>t</x>)")).text(), QStringLiteral("t"));
    const XmlNode empty = parsed(QStringLiteral("<r><e /></r>"));
    ASSERT_NE(empty.child(u"e"), nullptr);
    EXPECT_TRUE(empty.child(u"e")->children().empty());
    // An element that is there but empty gives an empty string and a missing one gives nullopt, so
    // callers can tell the two apart.
    EXPECT_EQ(empty.textOf(u"e"), QString());
    EXPECT_EQ(empty.textOf(u"missing"), std::nullopt);

    // The declaration, doctype, comment and last newline leave no trace. CDATA is taken literally,
    // so its &amp; stays, while the decimal and the hexadecimal reference outside it both become
    // A.
    const XmlNode declared = parsed(
        QStringLiteral("<?xml version=\"1.0\"?>\n  <!DOCTYPE r>\n<!-- c --><r><![CDATA[<&amp;>]]> &#65;&#x41;</r>\n"));
    EXPECT_EQ(declared.name(), QStringLiteral("r"));
    EXPECT_EQ(declared.text(), QStringLiteral("<&amp;> AA"));

    // One pass; unknown references, references past U+10FFFF and surrogates stay as written.
    const std::pair<const char *, const char *> references[] = {
        {"&amp;lt;", "&lt;"},
        {"&lt;&gt;&quot;&apos;", "<>\"'"},
        {"&nbsp;&#X41;&#;&#x;", "&nbsp;&#X41;&#;&#x;"},
        {"&#x110000;&#xD800;&#99999999999999999999;", "&#x110000;&#xD800;&#99999999999999999999;"},
        {"&#x1F600;&#44032;", "😀가"},
        {"a & b", "a & b"},
    };
    // &#X41; stays because of its capital X. The twenty-digit number is larger than 64 bits can
    // hold, so it must not wrap round into a valid character. 44032 is U+AC00.
    for (const auto &[input, output] : references) {
        SCOPED_TRACE(input);
        EXPECT_EQ(parsed(QStringLiteral("<r>") + QString::fromUtf8(input) + QStringLiteral("</r>")).text(),
                         QString::fromUtf8(output));
    }
}

TEST(AwsXmlTest, ChildLooksAtDirectChildrenAndFindAtAllDescendantsInOrder)
{
    // The root is itself named n but is not among its own find results. textOf takes the first
    // direct n, "3", without the nested "4".
    const XmlNode root = parsed(QStringLiteral("<n><a><n>1</n><b><n>2</n></b></a><n>3<n>4</n></n></n>"));
    EXPECT_EQ(root.child(u"b"), nullptr);
    EXPECT_EQ(root.textOf(u"n"), QStringLiteral("3"));
    EXPECT_EQ(texts(root.find(QStringLiteral("n"))), (QStringList{"1", "2", "3", "4"}));
    EXPECT_EQ(root.find(QStringLiteral("zz")).first(), nullptr);
    // A path goes down one child level per name, so the n inside b is not counted.
    EXPECT_EQ(root.path(QStringLiteral("a/n")).count(), 1);
    EXPECT_EQ(root.path(QStringLiteral("n")).count(), 1);
    EXPECT_EQ(root.path(QStringLiteral("n/n")).begin()->text(), QStringLiteral("4"));
}

TEST(AwsXmlTest, ReadsTheRecordedAnswers)
{
    const XmlNode instances = parsed(vectorText(QStringLiteral("ec2-describe-instances.xml")));
    EXPECT_EQ(instances.name(), QStringLiteral("DescribeInstancesResponse"));
    EXPECT_EQ(instances.path(QStringLiteral("reservationSet/item")).count(), 2);
    EXPECT_EQ(texts(instances.find(QStringLiteral("instanceId"))),
                    (QStringList{QStringLiteral("i-fde9cece"), QStringLiteral("i-78f1b94a")}));

    const std::pair<const char *, const char *> errors[] = {
        {"errors/ec2-describe-instances.xml", "InvalidInstanceID.Malformed"},
        {"errors/sts-get-session-token.xml", "AccessDenied"},
    };
    for (const auto &[file, code] : errors) {
        SCOPED_TRACE(file);
        const XmlNode root = parsed(vectorText(QString::fromUtf8(file)));
        // Searches all levels, so the test does not depend on how deep each service puts its Error
        // element.
        const XmlNode *error = root.find(QStringLiteral("Error")).first();
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->textOf(u"Code"), QString::fromUtf8(code));
        EXPECT_FALSE(error->textOf(u"Message").value_or(QString()).isEmpty());
    }
}

TEST(AwsXmlTest, HostileNestingIsRefusedNotFollowed)
{
    // The tags are never closed, so getting the depth message instead of the one for an open
    // element shows that the limit acts during reading.
    QString deep;
    for (int i = 0; i < 100000; ++i)
        deep += QStringLiteral("<a>");
    const auto result = parseXml(deep);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), QStringLiteral("XML 이 너무 깊음"));

    // Exactly maxXmlDepth nested elements must still parse, so the limit itself is allowed.
    QString allowed;
    for (int i = 0; i < maxXmlDepth; ++i)
        allowed += QStringLiteral("<a>");
    for (int i = 0; i < maxXmlDepth; ++i)
        allowed += QStringLiteral("</a>");
    EXPECT_TRUE(parseXml(allowed));
}

} // namespace
} // namespace vt::aws_xml_test
