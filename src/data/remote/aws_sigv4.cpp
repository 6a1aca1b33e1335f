/*
 * Computes the `authorization` header for AWS requests. signSteps writes the method, path, query,
 * headers and body hash as one canonical text, hashes that into a string to sign, and signs it
 * with a key derived through chained HMACs; sign does the same for POST and keeps just the
 * headers. The canonical helpers bring different spellings of one URL to a single form, because
 * AWS rebuilds the text from the request it receives and compares signatures. Nothing is kept
 * between calls except two OpenSSL algorithm objects, fetched on first use. A failing OpenSSL call
 * ends in std::runtime_error.
 */
#include "data/remote/aws_sigv4.h"

#include <QDateTime>

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace vt {
namespace {

// The free function is part of the type, so the deleter has no state. unique_ptr does not call it
// for a null pointer, so a failed fetch needs no special case.
template<auto Free>
struct SslFree {
    template<typename T>
    void operator()(T *p) const
    {
        Free(p);
    }
};
using HmacAlgPtr = std::unique_ptr<EVP_MAC, SslFree<EVP_MAC_free>>;
using HmacCtxPtr = std::unique_ptr<EVP_MAC_CTX, SslFree<EVP_MAC_CTX_free>>;
using DigestAlgPtr = std::unique_ptr<EVP_MD, SslFree<EVP_MD_free>>;

// Fetched once for the process; the objects are immutable and shared by every thread.
EVP_MAC *hmacAlgorithm()
{
    static const HmacAlgPtr mac(EVP_MAC_fetch(nullptr, "HMAC", nullptr));
    // A null result stays in the static, so later calls throw again without a second fetch.
    if (!mac)
        throw std::runtime_error("aws signing: HMAC unavailable");
    return mac.get();
}

EVP_MD *sha256Algorithm()
{
    static const DigestAlgPtr md(EVP_MD_fetch(nullptr, "SHA256", nullptr));
    if (!md)
        throw std::runtime_error("aws signing: SHA-256 unavailable");
    return md.get();
}

const unsigned char *bytesOf(QByteArrayView v)
{
    // An empty view may carry a null pointer, and OpenSSL takes a null key to mean that no key was
    // given. A real address with length 0 keeps an empty key or message valid.
    static const unsigned char empty = 0;
    return v.isEmpty() ? &empty : reinterpret_cast<const unsigned char *>(v.data());
}

bool unreserved(char c)
{
    // ASCII ranges are spelled out because std::isalnum depends on the locale, and a byte from
    // 0x80 up must be encoded.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.'
           || c == '_' || c == '~';
}

QString encodeBytes(const QByteArray &bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    QString out;
    // The worst case is three characters for each byte, so the text never has to grow.
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        if (unreserved(c)) {
            out.append(QLatin1Char(c));
        } else {
            // char may be signed: without the cast, byte 0xC3 would be negative and index outside
            // `digits`. With it, "é" (bytes C3 A9) gives "%C3%A9".
            const auto b = static_cast<unsigned char>(c);
            out.append(u'%');
            out.append(QLatin1Char(digits[b >> 4]));
            out.append(QLatin1Char(digits[b & 0xF]));
        }
    }
    return out;
}

// Form-component decoding: "+" is a space, %XX a byte; a "%" without two hex digits stays.
QByteArray formDecode(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    // Must come before the percent decoding, or an encoded plus would end up as a space: "a+b%2Bc"
    // has to give "a b+c".
    bytes.replace('+', ' ');
    return QByteArray::fromPercentEncoding(bytes);
}

} // namespace

QByteArray AwsSigV4::hmac(QByteArrayView key, QByteArrayView data)
{
    HmacCtxPtr ctx(EVP_MAC_CTX_new(hmacAlgorithm()));
    if (!ctx)
        throw std::runtime_error("aws signing: EVP_MAC_CTX_new failed");
    // A writable array, since OSSL_PARAM takes a non-const pointer. Size 0 in the next statement
    // lets OpenSSL measure the text itself.
    char digest[] = "SHA256";
    OSSL_PARAM params[] = {OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0),
                           OSSL_PARAM_construct_end()};
    QByteArray out(32, Qt::Uninitialized);
    std::size_t written = 0;
    // The buffer starts uninitialised, so it may be returned only when all three steps succeed and
    // exactly 32 bytes were written.
    if (EVP_MAC_init(ctx.get(), bytesOf(key), static_cast<std::size_t>(key.size()), params) != 1
        || EVP_MAC_update(ctx.get(), bytesOf(data), static_cast<std::size_t>(data.size())) != 1
        || EVP_MAC_final(ctx.get(), reinterpret_cast<unsigned char *>(out.data()), &written, 32) != 1 || written != 32)
        throw std::runtime_error("aws signing: HMAC failed");
    return out;
}

QByteArray AwsSigV4::sha256(QByteArrayView bytes)
{
    QByteArray out(32, Qt::Uninitialized);
    unsigned int written = 0;
    if (EVP_Digest(bytesOf(bytes), static_cast<std::size_t>(bytes.size()),
                   reinterpret_cast<unsigned char *>(out.data()), &written, sha256Algorithm(), nullptr)
            != 1
        || written != 32)
        throw std::runtime_error("aws signing: SHA-256 failed");
    return out;
}

QString AwsSigV4::hex(QByteArrayView bytes)
{
    return QString::fromLatin1(bytes.toByteArray().toHex());
}

QString AwsSigV4::uriEncode(const QString &text)
{
    return encodeBytes(text.toUtf8());
}

QString AwsSigV4::amzDate(Instant time)
{
    const QDateTime utc = QDateTime::fromMSecsSinceEpoch(time.millis(), Qt::UTC);
    // T and Z are quoted so that they are copied as letters and not read as format fields.
    // Milliseconds are dropped.
    return utc.toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'"));
}

QString AwsSigV4::canonicalPath(const QString &path)
{
    if (path.isEmpty() || path == QLatin1String("/"))
        return QStringLiteral("/");
    // Splitting before decoding keeps an encoded slash inside its segment: "/a%2Fb" stays
    // "/a%2Fb". The empty first segment of "/a/b" brings back the leading slash on joining.
    const QStringList segments = path.split(u'/');
    QStringList encoded;
    encoded.reserve(segments.size());
    // Decoding first prevents double encoding: "a%20b" becomes "a b" and then "a%20b" again, not
    // "a%2520b".
    for (const QString &segment : segments)
        encoded.append(encodeBytes(QByteArray::fromPercentEncoding(segment.toUtf8())));
    return encoded.join(u'/');
}

QString AwsSigV4::canonicalQuery(const QString &query)
{
    if (query.isEmpty())
        return {};
    std::vector<std::pair<QString, QString>> pairs;
    for (const QString &part : query.split(u'&', Qt::SkipEmptyParts)) {
        // The first "=" splits the pair, so "k=a=b" has the value "a=b". A part without one gets
        // an empty value: "b=2&a" becomes "a=&b=2".
        const qsizetype eq = part.indexOf(u'=');
        const QString key = eq < 0 ? part : part.left(eq);
        const QString value = eq < 0 ? QString() : part.mid(eq + 1);
        pairs.emplace_back(encodeBytes(formDecode(key)), encodeBytes(formDecode(value)));
    }
    // Encoded texts are ASCII, so QString's code-unit order is the order of character codes.
    std::sort(pairs.begin(), pairs.end());
    QStringList joined;
    joined.reserve(qsizetype(pairs.size()));
    for (const auto &[k, v] : pairs)
        joined.append(k + u'=' + v);
    return joined.join(u'&');
}

AwsHeaders AwsSigV4::sign(const QByteArray &body, const AwsCredentials &credentials, const AwsHeaders &headers,
                          Instant time, const QString &region, const QString &service, const QUrl &uri)
{
    return signSteps("POST", body, credentials, headers, time, region, service, uri).headers;
}

AwsSigV4::Signed AwsSigV4::signSteps(const QByteArray &method, const QByteArray &body,
                                     const AwsCredentials &credentials, const AwsHeaders &headers, Instant time,
                                     const QString &region, const QString &service, const QUrl &uri)
{
    const QString date = amzDate(time);
    const QString dateStamp = date.left(8);

    // Headers made here, which the caller has to add to the request; they are kept apart from the
    // caller's own.
    AwsHeaders own{{QStringLiteral("x-amz-date"), date}};
    if (credentials.hasSessionToken())
        own.emplace_back(QStringLiteral("x-amz-security-token"), *credentials.sessionToken);

    // The map's order gives the sorted names that SigV4 demands, and it feeds both the header
    // lines and the signed-name list, so the two cannot disagree. `host` is not added here; a
    // caller has to pass it, as SigV4 requires it to be signed.
    std::map<QString, QString> canonical;
    for (const auto &[name, value] : headers)
        canonical[name.toLower()] = value.simplified();
    // Written last, so the date and token made here replace a caller's header of the same name.
    for (const auto &[name, value] : own)
        canonical[name] = value;

    QStringList names;
    QString headerLines;
    for (const auto &[name, value] : canonical) {
        names.append(name);
        headerLines += name + u':' + value + u'\n';
    }
    const QString signedHeaders = names.join(u';');

    // Each header line already ends in a newline; the extra one after headerLines makes the blank
    // line the format requires before the signed names.
    const QString canonicalRequest = QString::fromLatin1(method.toUpper()) + u'\n'
                                     + canonicalPath(uri.path(QUrl::FullyEncoded)) + u'\n'
                                     + canonicalQuery(uri.query(QUrl::FullyEncoded)) + u'\n' + headerLines + u'\n'
                                     + signedHeaders + u'\n' + hex(sha256(body));

    // Date, region and service must be the same values, in the same order, as in the key
    // derivation below. Example: "20240501/us-east-1/iam/aws4_request".
    const QString scope = dateStamp + u'/' + region + u'/' + service + QStringLiteral("/aws4_request");
    const QString stringToSign =
        QStringLiteral("AWS4-HMAC-SHA256\n") + date + u'\n' + scope + u'\n' + hex(sha256(canonicalRequest.toUtf8()));

    // Each HMAC result is the key of the next step, so the order cannot change. The final key is
    // bound to one day, region and service.
    QByteArray key = hmac(QByteArray("AWS4" + credentials.secretAccessKey.toUtf8()), dateStamp.toUtf8());
    key = hmac(key, region.toUtf8());
    key = hmac(key, service.toUtf8());
    key = hmac(key, "aws4_request");
    const QString signature = hex(hmac(key, stringToSign.toUtf8()));

    Signed out{canonicalRequest, stringToSign, signature, own};
    // Added after signing, since the signature cannot cover the header that carries it.
    out.headers.emplace_back(QStringLiteral("authorization"), QStringLiteral("AWS4-HMAC-SHA256 Credential=") + credentials.accessKeyId + u'/' + scope
                                         + QStringLiteral(", SignedHeaders=") + signedHeaders
                                                          + QStringLiteral(", Signature=") + signature);
    return out;
}

} // namespace vt
