#pragma once

#include "app/core/notifying_service.h"

#include <QString>

#include <optional>

namespace vt {

// This machine's database file could not be read: what the page over it shows, and the person's
// way out. The damaged file stays where it is until the person chooses to start fresh; then it
// is set aside (with its companions) at `keptFile`, named when the damage was found, and
// `freshStarted` lets start-up go on with a new, empty file. A move that fails leaves everything
// in place and says why. UI thread only.
class LocalDataRecovery : public NotifyingService
{
    Q_OBJECT
public:
    // `reason`: SQLite's own words about the file, for the log and the page's detail line.
    LocalDataRecovery(QString databaseFile, QString keptFile, QString reason, QObject *parent = nullptr);

    const QString &databaseFile() const { return m_databaseFile; }
    const QString &keptFile() const { return m_keptFile; }
    const QString &reason() const { return m_reason; }
    // Why the last attempt to set the file aside failed; none before and after a success.
    const std::optional<QString> &failure() const { return m_failure; }
    bool isDone() const { return m_done; }

    // Sets the damaged file aside and announces `freshStarted`; once only.
    void startFresh();

Q_SIGNALS:
    void freshStarted();

private:
    const QString m_databaseFile;
    const QString m_keptFile;
    const QString m_reason;
    std::optional<QString> m_failure;
    bool m_done = false;
};

} // namespace vt
