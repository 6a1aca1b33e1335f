#pragma once
// An AI agent as the app meets it: a client program that starts the built MCP helper, which
// reaches the running app's socket below the person's home, and speaks MCP's JSON-RPC lines.

#include "domain/models/json.h"

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QString>

#include <chrono>

namespace vt::e2e {

class McpAgent
{
public:
    // Starts the client for the app whose person has `home` (the helper finds the socket there).
    explicit McpAgent(const QString &home);
    ~McpAgent();
    McpAgent(const McpAgent &) = delete;
    McpAgent &operator=(const McpAgent &) = delete;

    // Sends `initialize` as the client `name` and waits for its answer (which does not wait for
    // the person's pairing answer).
    void initialize(const QString &name);
    // Sends one request; returns its id at once.
    int request(const char *method, const Json &params);
    int call(const char *tool, const Json &arguments) { return request("tools/call", Json{{"name", tool}, {"arguments", arguments}}); }
    // The answer to request `id`; fails the test when none comes in time.
    Json reply(int id, std::chrono::milliseconds timeout = std::chrono::minutes(2));
    // A tool's structured answer, waiting for it.
    Json tool(const char *name, const Json &arguments) { return reply(call(name, arguments))["result"]["structuredContent"]; }

private:
    QProcess m_process;
    QByteArray m_pending;
    QList<Json> m_replies;
    int m_nextId = 0;
};

} // namespace vt::e2e
