#pragma once
// AWS Signature Version 4 ("AWS4-HMAC-SHA256") for the Query API client: stateless, the whole body
// hashed, exactly the given headers signed plus the date and (for temporary credentials) the token.

#include "domain/models/aws.h"
#include "domain/models/instant.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QUrl>

#include <utility>
#include <vector>

namespace vt {

// Header name → value, in order.
using AwsHeaders = std::vector<std::pair<QString, QString>>;

class AwsSigV4
{
public:
    // The intermediate texts of one signature, kept for the published test cases.
    struct Signed {
        QString canonicalRequest;
        QString stringToSign;
        QString signature;
        AwsHeaders headers; // "x-amz-date", "x-amz-security-token" (non-empty token only), "authorization"
    };

    // The headers to add to a POST of `body` to `uri`. The caller's headers are signed, not repeated.
    static AwsHeaders sign(const QByteArray &body, const AwsCredentials &credentials, const AwsHeaders &headers,
                           Instant time, const QString &region, const QString &service, const QUrl &uri);
    // `sign` for any method, with its steps.
    static Signed signSteps(const QByteArray &method, const QByteArray &body, const AwsCredentials &credentials,
                            const AwsHeaders &headers, Instant time, const QString &region, const QString &service,
                            const QUrl &uri);

    // Percent-encoding of the UTF-8 bytes: A-Z a-z 0-9 "-._~" stay, anything else is %XX (upper case).
    static QString uriEncode(const QString &text);
    static QByteArray hmac(QByteArrayView key, QByteArrayView data); // HMAC-SHA256, 32 bytes
    static QByteArray sha256(QByteArrayView bytes);
    static QString hex(QByteArrayView bytes); // lower case, no separators

    // "20240501T093005Z" of the time in UTC.
    static QString amzDate(Instant time);
    // Each segment decoded once and encoded with `uriEncode`; "" and "/" give "/".
    static QString canonicalPath(const QString &path);
    // Form-decoded pairs, encoded with `uriEncode`, sorted by key then value, joined with "&".
    static QString canonicalQuery(const QString &query);
};

} // namespace vt
