/*
 * Checks AwsSigV4 in three ways: against stored cases, against expectations written by hand, and
 * against a Python signer fed with generated requests. The stored cases go through signSteps,
 * which hands out the canonical request, the string to sign and the signature, so a mismatch can
 * be traced to the step where it began. The botocore comparison goes through sign and takes the
 * authorization value out of the result with headerValue. In both calls the given headers are
 * signed, but the result holds just the headers that signing adds.
 */
#include "data/remote/aws_sigv4.h"

#include "support/python_oracle.h"
#include "support/qt_printers.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdlib>
#include <random>

namespace vt::aws_sigv4_test {
namespace {

// Ends with a slash, so callers append a case name directly. Without VT_TEST_SOURCE_DIR the path
// is relative to the working directory, which then has to be the source root.
QString sigv4Folder()
{
    const char *root = std::getenv("VT_TEST_SOURCE_DIR");
    return QString::fromUtf8(root ? root : ".") + QStringLiteral("/tests/vectors/aws/sigv4/");
}

// EXPECT is used because ASSERT needs a function returning void. After a failed open the result is
// an empty array and the calling test goes on with it.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

// The parse result is dereferenced directly, so iso must be a valid time with its offset.
Instant at(const char *iso)
{
    return *Instant::parseIso(QString::fromLatin1(iso));
}

// The session token is nullopt, so signing with these adds a date and an authorization header but
// no token header.
const AwsCredentials kCredentials{
    QStringLiteral("AKIDEXAMPLE"), QStringLiteral("wJalrXUtnFEMI/K7MDENG+bPxRfiCYEXAMPLEKEY"), std::nullopt};

// Compares names with case and returns the first match. A missing header gives a null QString,
// which equals an empty one, so two missing values would compare as equal.
QString headerValue(const AwsHeaders &headers, const QString &name)
{
    for (const auto &[n, v] : headers) {
        if (n == name)
            return v;
    }
    return {};
}

// (Source: aws-c-auth's SigV4 suite, tests/vectors/aws/sigv4/; its README tells how to read them.)
TEST(AwsSigV4Test, PublishedCasesGiveEveryStep)
{
    const QStringList cases = QDir(sigv4Folder()).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // A missing folder lists as empty, and the loop below would then pass without checking a
    // single case. The fixed count turns that into a failure; it has to change when a case folder
    // is added.
    ASSERT_EQ(cases.size(), 9);
    for (const QString &name : cases) {
        SCOPED_TRACE(name.toStdString());
        const QString dir = sigv4Folder() + name + u'/';
        const Json context = parseJson(readFile(dir + QStringLiteral("context.json")));
        const QByteArray request = readFile(dir + QStringLiteral("request.txt"));

        // The first blank line ends the head, and both newlines are skipped. For "GET /
        // HTTP/1.1\nHost:x\n\nabc" split is 21 and the body starts at 23, "abc". Without a blank
        // line the whole file is head and the body is empty.
        const qsizetype split = request.indexOf("\n\n");
        const QByteArray head = split < 0 ? request : request.left(split);
        const QByteArray body = split < 0 ? QByteArray() : request.mid(split + 2);
        QList<QByteArray> lines = head.split('\n');
        // takeFirst also removes the request line, so the loop below sees header lines alone.
        // Index 0 is the method and index 1 the target.
        const QList<QByteArray> requestLine = lines.takeFirst().split(' ');
        AwsHeaders headers;
        QString host;
        for (const QByteArray &line : lines) {
            // A file that ends in a single newline leaves an empty last element after the split.
            if (line.isEmpty())
                continue;
            // Splits at the first colon, so a value may hold colons itself. Spaces around the
            // value are kept, as normalising them is the signer's work.
            const qsizetype colon = line.indexOf(':');
            const QString headerName = QString::fromUtf8(line.left(colon));
            headers.emplace_back(headerName, QString::fromUtf8(line.mid(colon + 1)));
            if (headerName.compare(QLatin1String("host"), Qt::CaseInsensitive) == 0)
                host = headers.back().second;
        }
        if (json::boolOr(context, "sign_body", false)) // the upstream signer adds the payload hash
            headers.emplace_back(QStringLiteral("x-amz-content-sha256"), AwsSigV4::hex(AwsSigV4::sha256(body)));

        const Json &creds = context.at("credentials");
        const AwsCredentials credentials{json::requireString(creds, "access_key_id"),
                                         json::requireString(creds, "secret_access_key"),
                                         json::optString(creds, "token")};
        // The request line has just the path and query, so the full URL is put together from the
        // host header found above.
        const QUrl url(QStringLiteral("https://") + host + QString::fromUtf8(requestLine.at(1)));
        const AwsSigV4::Signed got =
            AwsSigV4::signSteps(requestLine.at(0), body, credentials, headers,
                                *Instant::parseIso(json::requireString(context, "timestamp")),
                                json::requireString(context, "region"), json::requireString(context, "service"), url);

        // Each step is built from the one before, so the first of these three to fail is the one
        // to look at. The comparison is exact: a newline added to the end of an expected file
        // would break it.
        EXPECT_EQ(got.canonicalRequest,
                  QString::fromUtf8(readFile(dir + QStringLiteral("header-canonical-request.txt"))));
        EXPECT_EQ(got.stringToSign, QString::fromUtf8(readFile(dir + QStringLiteral("header-string-to-sign.txt"))));
        EXPECT_EQ(got.signature, QString::fromUtf8(readFile(dir + QStringLiteral("header-signature.txt"))));
        // `sign` takes no method, and its result is compared with signSteps for POST cases alone.
        if (requestLine.at(0) == "POST") { // `sign` itself gives the same headers
            EXPECT_EQ(AwsSigV4::sign(
                          body, credentials, headers, *Instant::parseIso(json::requireString(context, "timestamp")),
                          json::requireString(context, "region"), json::requireString(context, "service"), url),
                      got.headers);
        }
    }
}

TEST(AwsSigV4Test, ResultHeadersAndCanonicalForms)
{
    const QUrl url(QStringLiteral("https://sts.us-east-1.amazonaws.com/"));
    // The outer spaces and the inner run test value folding: "  a   b " must be signed as "a b".
    // The capitals in the name must come out in lower case.
    const AwsHeaders given{{QStringLiteral("Content-Type"), QStringLiteral("  a   b ")},
                            {QStringLiteral("host"), QStringLiteral("sts.us-east-1.amazonaws.com")}};
    // 01:30 on 1 May at +09:00 is 16:30 UTC on 30 April, so both x-amz-date and the credential
    // scope must show 20240430.
    const Instant when = at("2024-05-01T01:30:00+09:00");

    AwsCredentials temporary = kCredentials;
    temporary.sessionToken = QStringLiteral("tok");
    const AwsSigV4::Signed withToken = AwsSigV4::signSteps("POST", "x=1", temporary, given, when,
                                                           QStringLiteral("us-east-1"), QStringLiteral("sts"), url);
    // Fatal on a wrong count, since the lines below index into the list. The order date, token,
    // authorization is checked too.
    ASSERT_EQ(withToken.headers.size(), 3u);
    EXPECT_EQ(withToken.headers[0], std::pair(QStringLiteral("x-amz-date"), QStringLiteral("20240430T163000Z")));
    EXPECT_EQ(withToken.headers[1], std::pair(QStringLiteral("x-amz-security-token"), QStringLiteral("tok")));
    EXPECT_EQ(withToken.headers[2].first, QStringLiteral("authorization"));
    EXPECT_TRUE(withToken.canonicalRequest.contains(QStringLiteral("\ncontent-type:a b\n")));
    EXPECT_TRUE(withToken.headers[2].second.startsWith(
        QStringLiteral("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/20240430/us-east-1/sts/aws4_request, "
                       "SignedHeaders=content-type;host;x-amz-date;x-amz-security-token, Signature=")));

    // This sets a token that is present but empty. It must count as no token: two headers come
    // back instead of three, and the comma right after x-amz-date shows that the signed list ends
    // there.
    temporary.sessionToken = QString();
    const AwsHeaders empty =
        AwsSigV4::sign("x=1", temporary, given, when, QStringLiteral("us-east-1"), QStringLiteral("sts"), url);
    ASSERT_EQ(empty.size(), 2u);
    EXPECT_TRUE(headerValue(
        empty,
        QStringLiteral("authorization")).contains(QStringLiteral("SignedHeaders=content-type;host;x-amz-date,")));

    // Everything but the body is fixed, so a change in the returned value can come from the body
    // alone.
    const auto signature = [&](const QByteArray &body) {
        return headerValue(AwsSigV4::sign(body, kCredentials, given, when,
                                          QStringLiteral("us-east-1"), QStringLiteral("sts"), url),
                                          QStringLiteral("authorization"));
    };
    EXPECT_EQ(signature("Action=A"), signature("Action=A"));
    // Also fails if the authorization header is missing, since both sides would then be empty and
    // equal.
    EXPECT_NE(signature("Action=A"), signature("Action=B"));

    // Pairs are sorted by name and then by value, a bare name gains "=", and empty pieces vanish.
    // A plus is read as a space and written %20, and %7e is decoded first, so it comes out as a
    // plain ~.
    const std::pair<const char *, const char *> queries[] = {
        {"b=2&a=1&a=0", "a=0&a=1&b=2"}, {"x", "x="}, {"q=a+b", "q=a%20b"}, {"", ""}, {"&&k=%7e&", "k=~"}};
    for (const auto &[in, out] : queries)
        EXPECT_EQ(AwsSigV4::canonicalQuery(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    // Encoding works on UTF-8 bytes, so é gives two escapes. A slash is escaped as well, unlike in
    // canonicalPath.
    const std::pair<const char *, const char *> encodings[] = {
        {"é", "%C3%A9"}, {"~", "~"}, {"*", "%2A"}, {"a b/", "a%20b%2F"}, {"Az09-._", "Az09-._"}};
    for (const auto &[in, out] : encodings)
        EXPECT_EQ(AwsSigV4::uriEncode(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
    EXPECT_EQ(AwsSigV4::canonicalPath(QString()), QStringLiteral("/"));
    EXPECT_EQ(AwsSigV4::canonicalPath(QStringLiteral("/")), QStringLiteral("/"));
    // An encoded path passes through unchanged: %2541 becomes neither %41 nor %252541.
    EXPECT_EQ(AwsSigV4::canonicalPath(QStringLiteral("/a%20b/%2541")), QStringLiteral("/a%20b/%2541"));
}

// Differential against botocore's SigV4Auth with the clock fixed: the same Authorization header
// for generated requests, all signed in one Python run.
TEST(AwsSigV4Test, MatchesBotocore)
{
    // A fixed seed and plain remainders, instead of a library distribution, give the same cases on
    // every platform, so a reported case number can be run again.
    std::mt19937 rng(53);
    const QStringList pieces{
        QStringLiteral("한글"), QStringLiteral("%/+=&"), QStringLiteral("Action"),
                                                                        QStringLiteral(" "),    QStringLiteral("~*'"),   QStringLiteral("é")};
    const QStringList regions{QStringLiteral("us-east-1"), QStringLiteral("ap-northeast-2"), QStringLiteral("eu-west-3"), QStringLiteral("sa-east-1")};
    // The offsets move some times over midnight. Case 1 is 01 o'clock on 2 February at +09:00,
    // which is 1 February in UTC, and the signed date must follow UTC.
    const char *const zones[] = {"Z", "+09:00", "-07:00", "+05:30"};
    Json cases = Json::array();
    QStringList ours;
    for (int i = 0; i < 200; ++i) {
        QString text;
        // n starts between 0 and 5 and the loop includes 0, so a body has one to six pieces and is
        // not empty.
        for (int n = int(rng() % 6); n >= 0; --n)
            text += pieces[rng() % pieces.size()];
        const QByteArray body = text.toUtf8();
        const QString service = i % 2 ? QStringLiteral("sts") : QStringLiteral("ec2");
        const QString region = regions[i % regions.size()];
        const QString host = service + u'.' + region + QStringLiteral(".amazonaws.com");
        // Cases divisible by 3 carry a session token; the others have none.
        const AwsCredentials credentials{QStringLiteral("AKIA%1").arg(i), QStringLiteral("secret/+%1").arg(rng()),
                                             i % 3 ? std::optional<QString>() : QStringLiteral("token%1").arg(i)};
        // Days stop at 28 so that the date exists in each month. Case 13 gives month 02, day 14,
        // hour 13 and zone +09:00.
        const QString iso = QStringLiteral("2024-%1-%2T%3:%4:%5%6")
                                               .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                               .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                               .arg(i % 24, 2, 10, QLatin1Char('0'))
                                               .arg(rng() % 60, 2, 10, QLatin1Char('0'))
                                               .arg(rng() % 60, 2, 10, QLatin1Char('0'))
                                               .arg(QLatin1String(zones[i % 4]));
        const Instant when = *Instant::parseIso(iso);
        const AwsHeaders headers{
            {QStringLiteral("host"), host},
             {QStringLiteral("content-type"), QStringLiteral("application/x-www-form-urlencoded; charset=utf-8")}};
        ours << headerValue(AwsSigV4::sign(body, credentials, headers, when, region, service,
                                           QUrl(QStringLiteral("https://") + host + u'/')),
                                           QStringLiteral("authorization"));
        // The body travels as hex, so the script gets the exact bytes. An empty token stands for
        // none, and epoch gives the script the same instant without parsing the offset again.
        Json c = {{"url", QString(QStringLiteral("https://") + host + u'/').toStdString()},
                   {"body_hex", body.toHex().toStdString()}, {"headers", Json::array()},
                   {"access_key_id", credentials.accessKeyId.toStdString()},
                   {"secret_access_key", credentials.secretAccessKey.toStdString()},
                   {"token", credentials.sessionToken.value_or(QString()).toStdString()},
                   {"region", region.toStdString()}, {"service", service.toStdString()}, {"epoch", when.seconds()}};
        // c["headers"] is already an array, so each push adds a two-item array of name and value
        // and keeps the order.
        for (const auto &[n, v] : headers)
            c["headers"].push_back({n.toStdString(), v.toStdString()});
        cases.push_back(std::move(c));
    }
    const Json theirs = test::runPythonOracle(QStringLiteral("tests/data/remote/aws_sigv4_cross_check.py"), cases);
    ASSERT_TRUE(theirs.is_array());
    // The loop below indexes both lists by case number, so a short answer has to stop the test
    // here.
    ASSERT_EQ(theirs.size(), cases.size());
    for (int i = 0; i < ours.size(); ++i)
        EXPECT_EQ(ours[i], toQString(theirs[std::size_t(i)].get<std::string>())) << "case " << i;
}

} // namespace
} // namespace vt::aws_sigv4_test
