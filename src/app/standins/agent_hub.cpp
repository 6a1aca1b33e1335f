#include "app/standins/agent_hub.h"

#include "data/local/sql_paired_ai_store.h"
#include "domain/async/detached.h"

#include <QFileInfo>
#include <QLoggingCategory>

namespace vt {

Q_LOGGING_CATEGORY(lcMcpHub, "vt.app.agents.hub")

QString PairedAi::shownName() const
{
    return displayName && !displayName->trimmed().isEmpty() ? *displayName : name;
}

QString McpConnection::shownName() const
{
    if (paired)
        return paired->shownName();
    if (!clientName.isEmpty())
        return clientName;
    const QString program = QFileInfo(parentExe).fileName();
    return program.isEmpty() ? QStringLiteral("AI") : program;
}

McpHub::McpHub(MacosMcpTransport &transport, SqlPairedAiStore &store, std::function<McpHubState()> state,
               QObject *parent)
    : NotifyingService(parent)
    , m_transport(transport)
    , m_store(store)
    , m_state(std::move(state))
{
}

QCoro::Task<> McpHub::start()
{
    try {
        auto reading = m_store.all();
        const std::vector<AiClientRow> rows = co_await reading;
        m_paired.clear();
        for (const AiClientRow &row : rows)
            m_paired.append(PairedAi{row.id, row.name, row.displayName});
    } catch (...) {
        m_error = describeException(std::current_exception());
    }
    try {
        auto starting = m_transport.start();
        co_await starting;
    } catch (...) {
        m_error = describeException(std::current_exception());
    }
    if (m_error)
        qCWarning(lcMcpHub).noquote() << QStringLiteral("MCP 시작 실패: ") + *m_error;
    Q_EMIT changed();
}

QCoro::Task<> McpHub::forgetAll()
{
    auto clearing = m_store.clear();
    co_await clearing;
    m_paired.clear();
    m_connections.clear();
    Q_EMIT changed();
}

std::optional<QString> McpHub::nameOf(const QString &id) const
{
    for (const PairedAi &ai : m_paired) {
        if (ai.id == id)
            return ai.shownName();
    }
    for (const McpConnection &connection : m_connections) {
        if (connection.paired && connection.paired->id == id)
            return connection.paired->shownName();
    }
    return std::nullopt;
}

} // namespace vt
