/*
 * Builds the associated-data texts, each as seven fields joined by '|': the three of the shared
 * prefix, then a storage area, a kind, an id and a number. Changing any byte of a text stops
 * values already sealed with it from opening.
 */
#include "domain/rules/vault_aad.h"

namespace vt {
namespace {

QString prefix(const QString &accountId)
{
    return QStringLiteral("velmar-term|1|") + accountId;
}

} // namespace

QString itemAad(const QString &accountId, const QString &kindWireName, const QString &itemId, qint64 revision)
{
    // Account "a1", kind "k", item "i7" at revision 3 gives "velmar-term|1|a1|term_items|k|i7|3".
    return prefix(accountId)
           + QStringLiteral("|term_items|") + kindWireName + QLatin1Char('|') + itemId + QLatin1Char('|')
                            + QString::number(revision);
}

QString workLogAad(const QString &accountId, const QString &eventId)
{
    // A fixed 0 fills the place where an item has its revision.
    return prefix(accountId) + QStringLiteral("|term_work_logs|log|") + eventId + QStringLiteral("|0");
}

QString outputMetaAad(const QString &accountId, const QString &sessionId)
{
    return prefix(accountId) + QStringLiteral("|term_session_outputs|meta|") + sessionId + QStringLiteral("|0");
}

QString outputChunkAad(const QString &accountId, const QString &sessionId, qint64 chunkIndex)
{
    return prefix(accountId)
           + QStringLiteral("|term_output_chunks|chunk|") + sessionId + QLatin1Char('|') + QString::number(chunkIndex);
}

QString deviceWrapAad(const QString &accountId, const QString &vaultId)
{
    // "device" here against "term_vaults" in vaultKeyAad keeps the two wrappings of a vault key
    // apart.
    return prefix(accountId) + QStringLiteral("|device|vault_key|") + vaultId + QStringLiteral("|0");
}

QString vaultKeyAad(const QString &accountId, qint64 recoveryKeyVersion)
{
    return prefix(accountId)
           + QStringLiteral("|term_vaults|vault_key|") + accountId + QLatin1Char('|')
                            + QString::number(recoveryKeyVersion);
}

} // namespace vt
