#pragma once

#include "app/mcp/mcp_hub.h"
#include "domain/models/json.h"
#include "domain/models/server_grade.h"
#include "domain/models/work_log_event.h"
#include "domain/permissions/permissions.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vt {

class CfDashboard;
class CfZoneBook;
class Clock;
class DnsRequestBoard;
class Ec2Book;
class HostBook;
class HostKeyBoard;
class LocalFiles;
class McpTools;
class OutputRecorder;
class PortRequestBoard;
class PreviewBook;
class SecretBook;
class SshKeyTool;
class SshOpeningBook;
class TunnelRequestBoard;
class WorkBoard;
class WorkLogBook;
class AiSessions;
class AiSessionHandle;

// What the tools are given once they exist, beside what they are built with. Each may be absent.
struct McpToolsParts {
    WorkLogBook *logs = nullptr;
    OutputRecorder *recorder = nullptr;
    SecretBook *secrets = nullptr;
    const LocalFiles *localFiles = nullptr;
    CfZoneBook *zones = nullptr;
    DnsRequestBoard *dns = nullptr;
    PreviewBook *previews = nullptr;
    TunnelRequestBoard *tunnels = nullptr;
    const SshKeyTool *keyTool = nullptr;
    HostKeyBoard *hostKeys = nullptr;
    std::function<std::optional<QString>(const QString &name)> pairedIdOf;
    Ec2Book *ec2 = nullptr;
    SshOpeningBook *openings = nullptr;
    CfDashboard *dashboard = nullptr;
    PortRequestBoard *ports = nullptr;
    Clock *clock = nullptr; // the system clock when absent
};

// What a work-log entry about an agent's session names: its pane's host (none for this machine),
// its shown name and its record id.
struct LoggedSession {
    std::optional<QString> hostId;
    QString name;
    QString recordId;
};

// What a session's login user is on its server, learned once per session.
struct LoginFacts {
    QString home;
    bool root = false;
};

// A rejected tool argument: its name, or the name with a short explanation.
class BadToolInput : public std::runtime_error
{
public:
    explicit BadToolInput(const QString &text)
        : std::runtime_error(text.toStdString())
    {
    }
    QString text() const { return QString::fromStdString(what()); }
};

namespace mcp {

// The published tool definitions, in order; built once.
const Json &toolDefs();
// The permission action of a tool; none for a name that is not a tool.
std::optional<AiAction> actionOf(const QString &tool);
// The key names `send_keys` takes, in published order.
const QStringList &keyNames();

// The tool guide: a resource, "instructions" and get_status's "guide".
const QString &toolGuide();
inline const QString rulesUri = QStringLiteral("velmar-term://rules");
inline const QString guideUri = QStringLiteral("velmar-term://guide");
inline const QString permissionsUri = QStringLiteral("velmar-term://permissions");

// Argument readers. "Absent" is a missing key or null.
QString reqStr(const Json &arguments, const char *key);
std::optional<QString> optStr(const Json &arguments, const char *key); // "" counts as absent
std::optional<qint64> optInt(const Json &arguments, const char *key);  // 5.0 reads as 5
QStringList list(const Json &arguments, const char *key);              // absent: empty
// "timeout_seconds": absent 30, clamped to 1..50.
std::chrono::seconds timeLimit(const Json &arguments);

// Failures shared by the tools.
Json invalid(const QString &text);
Json err(const QString &code);

// Hides private-key blocks: each from its BEGIN line to its END line, or to the end of the text.
QString maskPrivateKeys(const QString &text);
// A copy of `value` with every text passed through `mask`; keys are never masked.
Json maskDeep(const Json &value, const std::function<QString(const QString &)> &mask);

// Registers list_hosts, get_host, link_host_kestrow, the DNS, tunnel and EC2 tools and
// get_zone_summary into `tools.handlers`.
void addHostCloudTools(McpTools &tools);
// The status of one of the caller's git host-key requests ("hk-…"), waiting up to `wait_seconds`
// (at most 50) for the person's decision.
QCoro::Task<Json> hostKeyStatus(McpTools *tools, Json arguments, QString aiId);
// Registers request_work, get_work_request, request_more_time and report_result.
void registerWorkTools(McpTools &tools);
// Registers create_deploy_key, install_deploy_key, install_deploy_token and list_deploy_keys.
void registerDeployTools(McpTools &tools);

} // namespace mcp

// The tool set agents call: definitions, the call frame (action, decision, handler, masking) and
// the three resources. Handlers plug into the dispatch table; a tool without one answers that it
// is unknown. Built exactly once by start-up; UI thread only.
class McpTools : public McpToolSet
{
public:
    using Handler = std::function<QCoro::Task<Json>(const Json &arguments, const QString &aiId, const AiState &state,
                                                    const WorkLogActor &actor, const QString &aiName)>;

    // Every collaborator may be absent: no hosts, sessions or work board; staging; the default
    // rules; 30 minutes.
    McpTools(HostBook *hosts = nullptr, AiSessions *sessions = nullptr, WorkBoard *work = nullptr,
             std::function<ServerGrade()> localGrade = {}, std::function<QString()> rules = {},
             std::function<int()> workDefaultMinutes = {});

    Json toolDefs() const override { return mcp::toolDefs(); }
    QString resourceText(const QString &uri) const override;
    QString guide() const override { return mcp::toolGuide(); }
    // The agent's sessions that are not closed.
    int mySessionCount(const QString &aiId) const override;
    int activeWorkRequests(const QString &aiId) const override;
    QCoro::Task<Json> call(QString aiId, QString tool, Json arguments, AiState state, QString shownName) override;

    // Stops every command the tools run beside a terminal; returns at once. Each run still ends,
    // is shown in its pane and logged as usual.
    void killRunning();
    int killRunningCalls() const { return m_kills; }
    // wait_output's `run_id` branch, once `session` was found and may be read: the run's result
    // when it ends within `limit`, else "running" again.
    QCoro::Task<Json> waitRun(std::shared_ptr<AiSessionHandle> session, QString runId,
                              std::chrono::milliseconds limit);
    // The outline of the caller's request rebuilt from the work log, for one no longer on the
    // work board (after a restart).
    QCoro::Task<Json> pastWork(QString aiId, QString requestId) const;

    // The answer to a denial; with both ids an ended work mode says how it ended.
    Json denied(Denial denial, const std::optional<QString> &aiId = std::nullopt,
                const std::optional<QString> &hostId = std::nullopt) const;
    // Records one entry about an agent's action on a session, with the agent's active request on
    // that host; nothing without a work log.
    void logSession(WorkLogType type, const WorkLogActor &actor, const LoggedSession &session, const QString &aiId,
                    const std::optional<QString> &command = std::nullopt,
                    const std::optional<qint64> &exitCode = std::nullopt) const;
    // Masks one text: stored secrets, private-key blocks, then `tokens`.
    QString mask(const QString &text, const QStringList &tokens) const;
    // The clock given in `parts`, else the system's.
    Clock &clock() const;

    HostBook *const hosts;
    AiSessions *const sessions;
    WorkBoard *const work;
    const std::function<ServerGrade()> localGrade;
    const std::function<QString()> rules;
    const std::function<int()> workDefaultMinutes;
    // Given after construction.
    McpToolsParts parts;
    // Tool name → handler; the tools register here.
    std::map<QString, Handler> handlers;
    // Whether an approved agent request turned this preview on, and dropping that memory once it is
    // off; start-up sets both from the tunnel request board. Unset: no preview counts as turned on
    // by an agent.
    std::function<bool(const QString &previewId)> tunnelOpenedByAi;
    std::function<void(const QString &previewId)> forgetAiTunnel;
    // Session id → its login facts, kept for the life of the tool set (remote_files.h).
    std::map<QString, LoginFacts> loginFacts;

private:
    QCoro::Task<Json> dispatch(QString tool, Json arguments, QString aiId, AiState state, WorkLogActor actor,
                               QString aiName);
    QStringList deployTokens() const;
    QString rulesText() const;
    QString permissionsText() const;

    struct Runs;
    void addRunTools();
    void addPastWorkTools();
    Runs &runs();

    int m_kills = 0;
    std::shared_ptr<Runs> m_runs;
};

} // namespace vt
