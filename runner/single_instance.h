#pragma once

#include <QLockFile>
#include <QObject>
#include <QStringList>

#include <memory>

class QLocalServer;
class QLocalSocket;

namespace vt {

// One running Velmar_Term per user. The first process holds a lock in the run folder and listens
// on a local socket next to it (user-only permissions, peer checked to be the same user); a later
// launch hands its links (or nothing, meaning "show the window") to the first and exits.
// UI thread only; the first process keeps it for its whole life.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    // "$XDG_RUNTIME_DIR/velmar-term", or the support folder's "run" folder without a runtime folder.
    static QString defaultRunDir();

    explicit SingleInstance(QString runDir, QObject *parent = nullptr);
    ~SingleInstance() override;

    // Takes the instance lock and starts listening. False when another process holds it.
    bool claim();
    // From a later launch: hands `links` to the running process and waits for it to take them.
    // Blocks for up to `timeoutMs`; it runs before this process has any window and exits right
    // after. False when no running process took them.
    bool handOff(const QStringList &links, int timeoutMs = 10000);

    QString socketPath() const;
    bool isListening() const;

    // The largest hand-off message read; longer ones are dropped.
    static constexpr qint64 maxMessageBytes = 64 * 1024;

Q_SIGNALS:
    // A later launch handed these links over; empty when it was started without a link.
    void activated(const QStringList &links);

private:
    void onNewConnection();
    void readMessage(QLocalSocket *socket);

    QString m_runDir;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
};

// The arguments of a launch that are links of the app's own scheme, in order.
QStringList appLinksFromArguments(const QStringList &arguments);

} // namespace vt
