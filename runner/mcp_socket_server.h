#pragma once

#include "runner/peer_identity.h"

#include <QObject>
#include <QPointer>
#include <QThread>
#include <QVariant>
#include <qcoro/qcorotask.h>

namespace vt {

class MethodChannel;
struct MethodCall;

struct McpSocketOptions {
    QString socketPath;
    HelperPin helper;

    // The shared socket path and the helper beside the runner with the build's pinned digest.
    static McpSocketOptions defaults();
};

// The runner's end of "app.velmar.term/mcp": listens on a Unix socket for the app's own helper
// executable, describes it and the AI client above it, and relays newline-ended lines both ways.
// Every socket, the identity work and all connection state live on one worker thread; events
// reach the app from the main thread in the order the worker produced them. Writes never block:
// each connection has an ordered queue, and a peer that lets it pass maxQueuedBytes is dropped.
// Reads are bounded by the app: at most maxUnanswered lines of a connection are with it until it
// says "handled" for some, and the socket is not read while framed lines wait for their turn, so
// a client that writes faster than the app answers is held back by its own socket. At most
// maxConnections are kept; a later one is closed at once and logged.
// Created by the main window at set-up and kept for its life; the socket opens on the app's
// "start".
class McpSocketServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int backlog = 8;
    static constexpr qsizetype readPiece = 64 * 1024;
    static constexpr qsizetype maxLineBytes = 4 * 1024 * 1024;
    static constexpr qsizetype maxQueuedBytes = 16 * 1024 * 1024;
    static constexpr int maxUnanswered = 64;
    static constexpr int maxConnections = 16;
    // sun_path holds 108 bytes on Linux; the socket path keeps the shorter limit of the helper's
    // other home so both agree on what is too long.
    static constexpr qsizetype maxPathBytes = 103;

    explicit McpSocketServer(MethodChannel *channel, McpSocketOptions options = McpSocketOptions::defaults(),
                             QObject *parent = nullptr);
    ~McpSocketServer() override;

    const McpSocketOptions &options() const { return m_options; }
    // How many executables were read whole for a digest (the rest came from the cache).
    int hashReads() const;

private:
    class Worker;

    static QCoro::Task<QVariant> handle(QPointer<McpSocketServer> self, MethodCall call);
    void deliver(const QString &method, const QVariantMap &arguments);

    QPointer<MethodChannel> m_channel;
    McpSocketOptions m_options;
    QThread m_thread;
    Worker *m_worker = nullptr;
};

} // namespace vt
