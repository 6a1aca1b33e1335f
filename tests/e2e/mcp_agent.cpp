/*
 * Drives the client process over its standard streams, one JSON message per line. Requests go out
 * under rising ids and return at once; answers are collected later by id, so several can be open
 * together. Bytes and parsed messages not yet claimed stay in the object between calls, and the
 * process is pumped by blocking waits rather than an event loop.
 */
#include "e2e/mcp_agent.h"

#include "e2e/accessible_tree.h"

#include <QProcessEnvironment>

namespace vt::e2e {

McpAgent::McpAgent(const QString &home)
{
    // MCP clients start their servers with a reduced environment; the helper needs only HOME.
    QProcessEnvironment env;
    env.insert(QStringLiteral("HOME"), home);
    env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
    m_process.setProcessEnvironment(env);
    // Standard error stays out of the stream that is parsed as JSON and is quoted when an answer
    // fails to come.
    m_process.setProcessChannelMode(QProcess::SeparateChannels);
    m_process.start(QStringLiteral(VT_MCP_TEST_CLIENT), {QStringLiteral(VT_MCP_HELPER)});
    if (!m_process.waitForStarted(30000))
        fail(QStringLiteral("the MCP client did not start: ") + m_process.errorString());
}

McpAgent::~McpAgent()
{
    // End of input lets the client finish by itself; it is killed only after 10 s.
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(10000)) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

void McpAgent::initialize(const QString &name)
{
    const Json answer = reply(request("initialize", Json{{"protocolVersion", "2025-06-18"},
                                                         {"capabilities", Json::object()},
                                                         {"clientInfo", Json{{"name", toStd(name)}, {"version", "1"}}}}));
    if (!answer.contains("result"))
        fail(QStringLiteral("initialize was refused: ") + dumpJsonText(answer));
    // A notification carries no id and gets no answer, so nothing is awaited here.
    m_process.write(R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
                    "\n");
}

int McpAgent::request(const char *method, const Json &params)
{
    const int id = ++m_nextId;
    m_process.write(dumpJson(Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}}) + '\n');
    // Pushes the buffered line out now, since no event loop would do it.
    m_process.waitForBytesWritten(10000);
    return id;
}

Json McpAgent::reply(int id, std::chrono::milliseconds timeout)
{
    const auto take = [&]() -> std::optional<Json> {
        for (qsizetype i = 0; i < m_replies.size(); ++i) {
            // Messages without an id compare as null and stay queued, as do answers to other
            // requests: with 1 and 2 open, asking for 2 first leaves 1 for later.
            if (m_replies[i].value("id", Json()) == id)
                return m_replies.takeAt(i);
        }
        return std::nullopt;
    };
    std::optional<Json> found;
    const bool answered = waitUntil(
        [&] {
            m_process.waitForReadyRead(50);
            m_pending += m_process.readAllStandardOutput();
            // One read may hold several lines or end inside one; the unfinished tail waits in
            // m_pending for the next read.
            for (qsizetype at = m_pending.indexOf('\n'); at >= 0; at = m_pending.indexOf('\n')) {
                m_replies.append(parseJson(m_pending.left(at)));
                m_pending.remove(0, at + 1);
            }
            // The queue is searched before the process state, so an answer sent just before the
            // client ended still counts.
            return bool(found = take()) || m_process.state() == QProcess::NotRunning;
        },
        timeout);
    if (!answered || !found) {
        fail(QStringLiteral("no answer to MCP request %1 (the client %2); its errors: %3")
                 .arg(id)
                 .arg(m_process.state() == QProcess::NotRunning ? QStringLiteral("ended") : QStringLiteral("runs"),
                      QString::fromUtf8(m_process.readAllStandardError())));
    }
    return *found;
}

} // namespace vt::e2e
