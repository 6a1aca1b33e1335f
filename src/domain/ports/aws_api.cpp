/*
 * Turns AWS error answers into typed failures with readable text. kindOf sorts an error code,
 * helped by the message and the status, into a failure kind; the constructor takes a kind already
 * chosen and fixes the text that toString later returns.
 */
#include "domain/ports/aws_api.h"

namespace vt {
namespace {

QString orNull(const std::optional<QString> &value)
{
    return value.value_or(QStringLiteral("null"));
}

} // namespace

QString toString(AwsFailureKind kind)
{
    switch (kind) {
    case AwsFailureKind::invalidKey:
        return QStringLiteral("AwsFailureKind.invalidKey");
    case AwsFailureKind::clockSkew:
        return QStringLiteral("AwsFailureKind.clockSkew");
    case AwsFailureKind::forbidden:
        return QStringLiteral("AwsFailureKind.forbidden");
    case AwsFailureKind::regionOff:
        return QStringLiteral("AwsFailureKind.regionOff");
    case AwsFailureKind::offline:
        return QStringLiteral("AwsFailureKind.offline");
    case AwsFailureKind::throttled:
        return QStringLiteral("AwsFailureKind.throttled");
    case AwsFailureKind::other:
        return QStringLiteral("AwsFailureKind.other");
    }
    // Reached only by a value outside the enumeration.
    return {};
}

// The base class is built before the members, so code is still intact when the text is made from
// it and is moved only afterwards. The message is kept as a field but is not part of the text.
AwsFailure::AwsFailure(AwsFailureKind kind, std::optional<int> status, std::optional<QString> code,
                       std::optional<QString> message)
    : std::runtime_error(
        QStringLiteral("AwsFailure(%1 · %2 · %3)") .arg(
                           vt::toString(kind),
                           status ? QString::number(*status) : QStringLiteral("null"), orNull(code)).toStdString())
        , kind(kind)
        , status(status)
        , code(std::move(code))
        , message(std::move(message))
{
}

QString AwsFailure::toString() const
{
    return QString::fromStdString(what());
}

AwsFailureKind AwsFailure::kindOf(int status, const std::optional<QString> &code, const std::optional<QString> &message)
{
    const QString c = code.value_or(QString());
    if (c == u"InvalidClientTokenId" || c == u"AuthFailure" || c == u"UnrecognizedClientException"
        || c == u"InvalidAccessKeyId")
        return AwsFailureKind::invalidKey;
    // The message tells two cases apart: one containing "expired", in any letter case, gives
    // clockSkew, while any other, or none at all, gives invalidKey.
    if (c == u"SignatureDoesNotMatch")
        return message.value_or(QString()).toLower().contains(u"expired") ? AwsFailureKind::clockSkew
                                                                          : AwsFailureKind::invalidKey;
    if (c == u"IncompleteSignature")
        return AwsFailureKind::invalidKey;
    if (c == u"RequestExpired" || c == u"RequestTimeTooSkewed")
        return AwsFailureKind::clockSkew;
    if (c == u"UnauthorizedOperation" || c == u"AccessDenied" || c == u"AccessDeniedException")
        return AwsFailureKind::forbidden;
    if (c == u"OptInRequired")
        return AwsFailureKind::regionOff;
    if (c == u"Throttling" || c == u"RequestLimitExceeded")
        return AwsFailureKind::throttled;
    // Matched ahead of the status fallback, so it stays other even at 403.
    if (c == u"DryRunOperation")
        return AwsFailureKind::other;
    // An unlisted or absent code falls back on the status: 403 without a code gives forbidden, 500
    // gives other.
    return status == 403 ? AwsFailureKind::forbidden : AwsFailureKind::other;
}

} // namespace vt
