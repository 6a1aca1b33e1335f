/*
 * Computes the fingerprint of a host key from its known-hosts line.
 */
#include "domain/rules/key_fingerprint.h"

#include <QCryptographicHash>
#include <QRegularExpression>

namespace vt {

std::optional<QString> keyFingerprint(const QString &line)
{
    static const QRegularExpression blanks(QStringLiteral("\\s+"));
    const QStringList fields = line.trimmed().split(blanks, Qt::SkipEmptyParts);
    if (fields.size() < 3)
        return std::nullopt;
    // The strict option matters: the lenient decoder would skip bad characters and yield a
    // fingerprint of some other key.
    const QByteArray::FromBase64Result key =
        QByteArray::fromBase64Encoding(fields[2].toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    // toLatin1 turns anything outside Latin-1 into '?', which the strict decoder refuses.
    if (!key || key.decoded.isEmpty())
        return std::nullopt;
    // The hash covers the decoded key bytes, not their base64 text. Its 32 bytes give 43
    // characters once the "=" is dropped. Fields after the key are ignored.
    const QByteArray digest = QCryptographicHash::hash(key.decoded, QCryptographicHash::Sha256);
    const QString text = QString::fromLatin1(digest.toBase64(QByteArray::OmitTrailingEquals));
    return fields[1] + QStringLiteral(" SHA256:") + text;
}

} // namespace vt
