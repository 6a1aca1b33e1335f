#pragma once

#include <QString>

namespace vt {

// Associated-data texts that bind a sealed value to the record it belongs to. They are never stored:
// the opener rebuilds the text from the record's own fields, so a value moved to another record (or
// another account, revision or version) no longer opens. Each starts "velmar-term|1|" + account id.

// One synchronised item at one revision.
QString itemAad(const QString &accountId, const QString &kindWireName, const QString &itemId, qint64 revision);
// One work-log event.
QString workLogAad(const QString &accountId, const QString &eventId);
// The description of one recorded session.
QString outputMetaAad(const QString &accountId, const QString &sessionId);
// One chunk of a session's recorded output.
QString outputChunkAad(const QString &accountId, const QString &sessionId, qint64 chunkIndex);
// The vault key sealed under this machine's device key.
QString deviceWrapAad(const QString &accountId, const QString &vaultId);
// The vault key sealed under a recovery key's wrapping key; the account id stands twice.
QString vaultKeyAad(const QString &accountId, qint64 recoveryKeyVersion);

} // namespace vt
