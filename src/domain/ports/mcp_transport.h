#pragma once

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <variant>

namespace vt {

// One executable as the runner described it.
struct ExecInfo {
    std::optional<QString> path;
    bool isSigned = false;
    bool valid = false;
    bool adhoc = false;
    std::optional<QString> team;
    std::optional<QString> identifier;
    std::optional<QString> sha256;

    // The path names a script interpreter (python3, node, …).
    bool interpreter() const;
    friend bool operator==(const ExecInfo &, const ExecInfo &) = default;
};

// Whether a path's last segment names a script interpreter: one executable serves every script,
// so such a client cannot be told apart by its executable.
bool isInterpreterPath(const std::optional<QString> &path);

// The runner's description of a connecting client.
struct McpPeer {
    bool helperOk = false;
    // The AI client above the helper; every field empty when the runner did not look.
    ExecInfo parent;
};

struct McpOpened {
    qint64 id = 0;
    McpPeer peer;
};
struct McpLine {
    qint64 id = 0;
    QString line;
};
struct McpClosed {
    qint64 id = 0;
};
using McpTransportEvent = std::variant<McpOpened, McpLine, McpClosed>;

struct McpTransportStart {
    std::optional<QString> error; // none when clients can connect
    QString helperPath;           // the command AI clients are set up to start
    QString socketPath;
};

// How the hub reaches AI clients: connection events and lines in, lines and close orders out. The
// events of one connection come in order: opened, lines, closed (none after a close the app
// ordered). UI thread only.
class McpTransport : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Asks the carrier to begin accepting clients. Fails when it gave no usable answer.
    virtual QCoro::Task<McpTransportStart> start() = 0;
    // Queues one line for the client; returns at once.
    virtual void send(qint64 id, const QString &line) = 0;
    // Ends the connection; returns at once.
    virtual void close(qint64 id) = 0;
    // The app is done with one line the connection delivered (answered, or needing no answer).
    // The carrier holds back a connection's further lines while many are not done, so the
    // receiver calls this once for every `McpLine` it took. Returns at once.
    virtual void handled(qint64 id) = 0;

Q_SIGNALS:
    // A broadcast: events that arrive while nobody listens are lost.
    void received(const vt::McpTransportEvent &event);
};

} // namespace vt

Q_DECLARE_METATYPE(vt::McpTransportEvent)
