/*
 * Names the SSH failures and builds the exception's text from them. The text is composed once, in
 * the constructor, and `text` reads it back from `what()`.
 */
#include "domain/ports/ssh_connector.h"

namespace vt {

QString sshFailureName(SshFailure failure)
{
    switch (failure) {
    case SshFailure::unreachable:
        return QStringLiteral("unreachable");
    case SshFailure::auth:
        return QStringLiteral("auth");
    case SshFailure::passphrase:
        return QStringLiteral("passphrase");
    case SshFailure::hostKey:
        return QStringLiteral("hostKey");
    case SshFailure::cancelled:
        return QStringLiteral("cancelled");
    }
    // Only a value outside the enumerators gets here; it yields a null string.
    return {};
}

namespace {

QString sshErrorText(SshFailure failure, const std::optional<QString> &detail)
{
    return QStringLiteral("SshError(") + sshFailureName(failure)
                          + (detail ? QStringLiteral(": ") + *detail : QString()) + QStringLiteral(")");
}

} // namespace

// The base class is initialised first, so the text is built while the `detail` parameter is still
// whole; only then is it moved into the member.
SshError::SshError(SshFailure failure, std::optional<QString> detail)
    : std::runtime_error(sshErrorText(failure, detail).toStdString())
    , failure(failure)
    , detail(std::move(detail))
{
}

QString SshError::text() const
{
    return QString::fromUtf8(what());
}

} // namespace vt
