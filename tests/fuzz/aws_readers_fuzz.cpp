// The AWS answer reader (with the client's error and instance reads) and the linked-account item
// reader on hostile input. Parsing never throws; a tree that parses can be walked whole, never nests
// deeper than the bound and its lookups agree with each other; an account read from JSON writes and
// reads back the same; the AWS profile files' reader keeps its order. Any exception, broken promise
// or crash is a finding.
#include "data/remote/aws_client.h"
#include "data/remote/aws_xml.h"
#include "domain/models/aws.h"
#include "domain/rules/aws_profiles.h"

#include <cstdlib>

namespace {

void check(bool promise)
{
    if (!promise)
        std::abort();
}

int walk(const vt::XmlNode &node, int depth)
{
    check(depth <= vt::maxXmlDepth);
    int count = 1;
    for (const vt::XmlNode &c : node.children())
        count += walk(c, depth + 1);
    return count;
}

void readXml(const QString &text)
{
    const vt::AwsFailure failure = vt::AwsClient::failureOf(400, text);
    check(failure.status == 400);
    const auto root = vt::parseXml(text);
    if (!root) {
        check(!root.error().isEmpty());
        return;
    }
    const int total = walk(*root, 1);
    for (const vt::XmlNode &item : root->path(QStringLiteral("reservationSet/item/instancesSet/item")))
        check(vt::AwsClient::instanceOf(item, QStringLiteral("r")).region == QStringLiteral("r"));
    // Every descendant of a name is found once, the first direct child is among them.
    for (const vt::XmlNode &c : root->children()) {
        int found = 0;
        for (const vt::XmlNode &n : root->find(c.name()))
            found += n.name() == c.name() ? 1 : 0;
        check(found >= 1 && found < total);
        check(root->child(c.name()) != nullptr);
        check(c.name().contains(u'/') || root->path(c.name()).count() >= 1); // a path splits at "/"
        (void)root->textOf(c.name());
    }
}

// Profiles of two files (split at the first NUL): each name once, "default" first, then sorted; a
// temporary profile has credentials.
void readProfiles(const QString &text)
{
    const qsizetype split = text.indexOf(QChar(0));
    const auto profiles = vt::parseAwsProfiles(split < 0 ? QStringView(text) : QStringView(text).first(split),
                                               split < 0 ? QStringView() : QStringView(text).mid(split + 1));
    for (std::size_t i = 0; i < profiles.size(); ++i) {
        check(!profiles[i].temporary() || profiles[i].credentials.has_value());
        check(profiles[i].name != QStringLiteral("default") || i == 0);
        if (i > 1)
            check(profiles[i - 1].name < profiles[i].name);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    readXml(QString::fromUtf8(bytes));
    readXml(QString(reinterpret_cast<const QChar *>(bytes.constData()), bytes.size() / 2));
    readProfiles(QString::fromUtf8(bytes));
    try {
        const vt::Json json = vt::parseJson(bytes);
        if (const auto link = vt::AwsAccountLink::fromJson(json, QStringLiteral("a"))) {
            const auto again = vt::AwsAccountLink::fromJson(link->toJson(), QStringLiteral("a"));
            check(again && *again == *link);
        }
    } catch (const vt::JsonReadError &) {
    }
    return 0;
}
