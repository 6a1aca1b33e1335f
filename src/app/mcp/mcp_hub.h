#pragma once

#include "domain/async/completer.h"
#include "domain/async/lifetime.h"
#include "domain/async/serial_chain.h"
#include "domain/models/ai_client.h"
#include "domain/models/json.h"
#include "domain/permissions/permissions.h"
#include "domain/ports/mcp_transport.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace vt {

class Clock;
class RpcRequest;
class PairedAiStore;
class WorkLogBook;

// What the hub tells agents about this machine, read at each use.
struct McpHubState {
    bool stopped = false;
    QString thisMachineGrade; // "dev" or "staging"
    bool vaultOpen = false;
};

// Asks the person whether a new AI client may connect. `closed` completes when the connection
// goes away; the question then ends as refused.
class PairingPrompt
{
public:
    virtual ~PairingPrompt() = default;
    virtual QCoro::Task<bool> ask(QString clientName, std::shared_ptr<const Completer<void>> closed,
                                  ExecInfo parent) = 0;
};

// The tools the hub serves, their texts and what get_status counts. The hub answers get_status
// itself; every other tool goes through `call` for a paired agent.
class McpToolSet
{
public:
    virtual ~McpToolSet() = default;
    // The "tools" list of tools/list.
    virtual Json toolDefs() const = 0;
    // The text of one of the three resources; empty for any other uri.
    virtual QString resourceText(const QString &uri) const = 0;
    // The tool guide: "instructions" and get_status's "guide".
    virtual QString guide() const = 0;
    virtual int mySessionCount(const QString &aiId) const = 0;
    virtual int activeWorkRequests(const QString &aiId) const = 0;
    // Decides, runs, masks and logs one tool call; the result is a tool result object.
    virtual QCoro::Task<Json> call(QString aiId, QString tool, Json arguments, AiState state, QString shownName) = 0;
};

// One live connection of the app's own helper.
class McpConnection
{
public:
    McpConnection(qint64 id, McpPeer peer)
        : id(id)
        , peer(std::move(peer))
    {
    }

    const qint64 id;
    const McpPeer peer;
    std::optional<QString> clientName;
    std::optional<PairedAi> paired;
    bool denied = false;                      // never reset
    std::shared_ptr<Completer<bool>> pairing; // the pairing in progress
    const std::shared_ptr<Completer<void>> closed = std::make_shared<Completer<void>>();

    // The pairing's shown name, else the client's name, else the last segment of its parent's
    // path, else "AI".
    QString shownName() const;
    bool pairedForThisConnectionOnly() const { return paired && peer.parent.interpreter(); }
};

// The app's MCP server: one connection per live client of the app's own helper, each line read
// as one JSON-RPC message, the protocol methods answered here and tool calls passed through the
// pairing to the tool set. Lines are handled as they arrive, so replies leave in the order their
// handling ends; a reply for a connection that went meanwhile is dropped. Each line is reported
// handled to the transport when its handling ends, which is what lets the client send more. Built once by start-up
// (prompt, work log and tools set right after), lives for the process. UI thread only.
class McpHub : public QObject
{
    Q_OBJECT
public:
    McpHub(McpTransport &transport, PairedAiStore &store, std::function<McpHubState()> status,
           QObject *parent = nullptr);
    ~McpHub() override;

    static QString serverName() { return QStringLiteral("velmar-term"); }
    // The three resources, in listed order.
    static Json resourceList();

    // Loads the pairings, listens to the transport and starts it; a transport failure becomes
    // `startError`. Notifies; never fails.
    QCoro::Task<> start();
    // Forgets every pairing and every connection.
    QCoro::Task<> forgetAll();
    // Sets the display name of a stored pairing (blank clears it, at most `maxDisplayName` UTF-16
    // units are kept) and shows it on its live connections. Recognition stays by executable.
    QCoro::Task<> rename(QString aiId, QString text);
    // Forgets a stored pairing, logs it as the person's, and cuts its live connections: the
    // client's next connection is asked again.
    QCoro::Task<> unpair(QString aiId);
    // Closes those of `ids` that are still live, as if each client had gone: a pairing question on
    // screen for one goes too. Stored pairings stay, so the client's next connection is recognised.
    // Notifies once when anything was closed.
    void disconnect(const QList<qint64> &ids);
    using QObject::disconnect;

    static constexpr qsizetype maxDisplayName = 40;

    // The reply line for one request of `connection`.
    QCoro::Task<QString> handle(std::shared_ptr<McpConnection> connection, const RpcRequest &request);

    QList<std::shared_ptr<const McpConnection>> connections() const;
    // One entry per distinct paired AI among the live connections: (id, shown name).
    QList<QPair<QString, QString>> connectedAis() const;
    std::optional<QString> nameOf(const std::optional<QString> &id) const;
    const QList<PairedAi> &paired() const { return m_paired; }
    const std::optional<QString> &helperPath() const { return m_helperPath; }
    const std::optional<QString> &startError() const { return m_startError; }
    McpHubState state() const { return m_status ? m_status() : McpHubState{}; }

    // Set by start-up, before `start`.
    PairingPrompt *prompt = nullptr;
    WorkLogBook *logs = nullptr;
    McpToolSet *tools = nullptr;
    Clock *clock = nullptr;

Q_SIGNALS:
    void changed();

private:
    void onEvent(const McpTransportEvent &event);
    // The stored pairing this executable is recognised as; never one for an interpreter.
    std::optional<PairedAi> match(const ExecInfo &info) const;
    bool isLive(const std::shared_ptr<McpConnection> &connection) const;
    Instant now() const;
    QString guide() const;
    Json statusPayload(const McpConnection &connection) const;
    QCoro::Task<Json> call(std::shared_ptr<McpConnection> connection, QString tool, Json arguments);
    // The connection's pairing: started once, queued behind every other so that one question is
    // on screen at a time.
    QCoro::Task<bool> pair(std::shared_ptr<McpConnection> connection);
    QCoro::Task<> reloadPaired();

    static QCoro::Task<> onLine(QPointer<McpHub> self, std::shared_ptr<McpConnection> connection, QString line);
    // One attempt: recognise the executable, else ask the person and keep what they allow.
    static QCoro::Task<bool> askOnce(QPointer<McpHub> self, std::shared_ptr<McpConnection> connection);

    McpTransport &m_transport;
    PairedAiStore &m_store;
    std::function<McpHubState()> m_status;
    std::map<qint64, std::shared_ptr<McpConnection>> m_connections;
    QList<PairedAi> m_paired;
    SerialChain m_pairingQueue;
    std::optional<QString> m_helperPath;
    std::optional<QString> m_startError;
    bool m_listening = false;
    Lifetime m_life;
};

} // namespace vt
