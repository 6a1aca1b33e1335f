/*
 * Supplies the texts for private keys that cannot be read, and derives a key's short type and its
 * public line from the SSH type name.
 */
#include "domain/ports/ssh_key_tool.h"

namespace vt {
namespace {

const char *problemText(KeyProblem problem)
{
    switch (problem) {
    case KeyProblem::needsPassphrase:
        return "the key needs a passphrase";
    case KeyProblem::wrongPassphrase:
        return "the passphrase does not open the key";
    case KeyProblem::unsupported:
        break;
    }
    return "not a private key that can be read";
}

} // namespace

KeyReadError::KeyReadError(KeyProblem problem)
    : std::runtime_error(problemText(problem))
    , m_problem(problem)
{
}

QString sshKeyTypeOf(const QString &typeName)
{
    if (typeName == u"ssh-ed25519")
        return QStringLiteral("ed25519");
    // Matched by prefix because the curve is part of the name, as in `ecdsa-sha2-nistp256`.
    if (typeName.startsWith(u"ecdsa"))
        return QStringLiteral("ecdsa");
    // `ssh-rsa` lands here, and so does any name not matched above.
    return QStringLiteral("rsa");
}

QString sshPublicLine(const QString &typeName, QByteArrayView blob, const QString &comment)
{
    QString line = typeName + u' ' + QString::fromLatin1(blob.toByteArray().toBase64());
    // A blank comment adds nothing, so the line then ends at the base64 without a trailing space.
    const QString trimmed = comment.trimmed();
    if (!trimmed.isEmpty())
        line += u' ' + trimmed;
    return line;
}

} // namespace vt
