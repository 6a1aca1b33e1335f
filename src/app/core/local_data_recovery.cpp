/*
 * Moves a damaged database file aside on request, then tells listeners whether that worked and, on
 * success, that start-up can go on.
 */
#include "app/core/local_data_recovery.h"

#include "data/local/local_database.h"

#include <QLoggingCategory>

namespace vt {

Q_LOGGING_CATEGORY(lcLocalData, "vt.app.localdata")

LocalDataRecovery::LocalDataRecovery(QString databaseFile, QString keptFile, QString reason, QObject *parent)
    : NotifyingService(parent)
    , m_databaseFile(std::move(databaseFile))
    , m_keptFile(std::move(keptFile))
    , m_reason(std::move(reason))
{
}

void LocalDataRecovery::startFresh()
{
    if (m_done)
        return;
    try {
        LocalDatabase::setAside(m_databaseFile, m_keptFile);
    } catch (const DatabaseError &e) {
        qCWarning(lcLocalData).noquote() << QStringLiteral("손상된 데이터베이스를 옮기지 못함: ") + e.message();
        // `m_done` stays false, so the person can try again.
        m_failure = e.message();
        Q_EMIT changed();
        return;
    }
    qCInfo(lcLocalData).noquote() << QStringLiteral("손상된 데이터베이스를 옮겨 둠: ") + m_keptFile;
    // State is settled before either signal, so listeners already see `isDone()` true and no
    // failure.
    m_done = true;
    m_failure.reset();
    Q_EMIT changed();
    Q_EMIT freshStarted();
}

} // namespace vt
