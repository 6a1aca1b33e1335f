// The MCP server as the app runs it, for the SDK tests: the runner's socket server, the channel,
// the app's transport and the hub over a real database, with a scripted pairing answer and a tool
// set whose only tools are get_status and one that fails. Prints "ready" once listening; reads
// commands on stdin: "stop", "resume" (the emergency stop), "dev", "staging" (this machine's grade),
// and with "--prompt hold" "allow" or "deny" (the answer to the question open now, else to the
// next one); "rows" prints "ok rows N", the number of stored pairings; "approve" and "extend" are
// the person approving every pending work request and giving every active one 10 more minutes.
//
//   vt_mcp_harness --helper PATH [--prompt allow|deny|hold]
#include "app/agents/ai_stop.h"
#include "app/agents/work_board.h"
#include "app/mcp/mcp_hub.h"
#include "app/mcp/mcp_protocol.h"
#include "app/mcp/mcp_tools.h"
#include "app/mcp/remote_files.h"
#include "data/local/io_local_files.h"
#include "data/local/local_database.h"
#include "data/local/sql_paired_ai_store.h"
#include "domain/ports/clock.h"
#include "engine/channel_names.h"
#include "engine/method_channel.h"
#include "platform/paths/mcp_socket_path.h"
#include "platform/runner/runner_mcp_transport.h"
#include "runner/mcp_socket_server.h"
#include "support/async.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QTemporaryDir>

#include <unistd.h>

#include <cstdio>

namespace {

using namespace vt;

class HarnessTools : public McpToolSet
{
public:
    Json toolDefs() const override
    {
        return Json::array({Json{{"name", "get_status"},
                                 {"description", "velmar-term 연결 상태"},
                                 {"inputSchema", {{"type", "object"}, {"properties", Json::object()}}}}});
    }
    QString resourceText(const QString &uri) const override { return QStringLiteral("# ") + uri + QLatin1Char('\n'); }
    QString guide() const override { return QStringLiteral("# velmar-term 도구 안내\n"); }
    int mySessionCount(const QString &) const override { return 0; }
    int activeWorkRequests(const QString &) const override { return 0; }
    QCoro::Task<Json> call(QString, QString tool, Json, AiState, QString) override
    {
        if (tool == QLatin1String("list_hosts"))
            throw std::runtime_error("harness tool failed");
        co_return toolOk(Json{{"tool", toStd(tool)}});
    }
};

// Answers at once, or (held) with the answer the test gives on stdin.
class AnswerPrompt : public PairingPrompt
{
public:
    explicit AnswerPrompt(std::optional<bool> fixed)
        : m_fixed(fixed)
    {
    }
    QCoro::Task<bool> ask(QString, std::shared_ptr<const Completer<void>>, ExecInfo) override
    {
        if (m_fixed)
            co_return *m_fixed;
        if (m_next) {
            const bool answer = *m_next;
            m_next.reset();
            co_return answer;
        }
        auto held = std::make_shared<Completer<bool>>();
        m_held = held;
        auto waiting = held->wait();
        const bool answer = co_await waiting;
        co_return answer;
    }
    void answer(bool allow)
    {
        if (const std::shared_ptr<Completer<bool>> held = std::exchange(m_held, nullptr))
            held->complete(allow);
        else
            m_next = allow;
    }

private:
    std::optional<bool> m_fixed;
    std::optional<bool> m_next;
    std::shared_ptr<Completer<bool>> m_held;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = QCoreApplication::arguments();
    const qsizetype helperAt = args.indexOf(QStringLiteral("--helper"));
    if (helperAt < 0 || helperAt + 1 >= args.size()) {
        std::fputs("usage: vt_mcp_harness --helper PATH [--prompt allow|deny|hold] [--tools frame]\n", stderr);
        return 2;
    }
    const QString helper = QFileInfo(args[helperAt + 1]).canonicalFilePath();
    const qsizetype promptAt = args.indexOf(QStringLiteral("--prompt"));
    const QString promptMode = promptAt < 0 ? QStringLiteral("allow") : args.value(promptAt + 1);
    const std::optional<bool> fixedAnswer =
        promptMode == QLatin1String("hold") ? std::nullopt : std::optional(promptMode != QLatin1String("deny"));

    BinaryMessenger messenger;
    auto *native = new MethodChannel(&messenger, channels::mcp, ChannelSide::native, &messenger);
    McpSocketServer server(native, McpSocketOptions{mcpSocketPath(), HelperPin{helper, pinnedHelperDigest()}});
    QTemporaryDir dir;
    LocalDatabase db(dir.filePath(QStringLiteral("velmar_term.sqlite")));
    test::await(db.open());
    SqlPairedAiStore store(db);
    RunnerMcpTransport transport(&messenger);
    WorkBoard board(SystemClock::instance(), [] { return 30; });
    AiStop stop(board);
    bool development = false;
    McpHub hub(transport, store, [&] {
        return McpHubState{stop.stopped(), development ? QStringLiteral("dev") : QStringLiteral("staging"), true};
    });
    HarnessTools tools;
    // The app's own tool set with one handler, for the published definitions and the call frame.
    McpTools frame(nullptr, nullptr, &board);
    mcp::addHostCloudTools(frame); // no host book and no cloud services: their absent answers
    frame.handlers[QStringLiteral("get_host")] = [](const Json &arguments, const QString &, const AiState &,
                                                    const WorkLogActor &, const QString &) -> QCoro::Task<Json> {
        co_return toolOk(Json{{"host_id", toStd(mcp::reqStr(arguments, "host_id"))}});
    };
    // The secret tools without a secret book, as before the vault opens.
    mcp::registerSecretTools(frame);
    // The work request tools over the board, with this machine's folders for local roots.
    IoLocalFiles localFiles;
    frame.parts.localFiles = &localFiles;
    mcp::registerWorkTools(frame);
    AnswerPrompt prompt(fixedAnswer);
    const bool useFrame = args.contains(QStringLiteral("frame"));
    hub.tools = useFrame ? static_cast<McpToolSet *>(&frame) : &tools;
    hub.prompt = &prompt;
    test::await(hub.start());
    if (hub.startError()) {
        std::fprintf(stderr, "vt_mcp_harness: %s\n", qPrintable(*hub.startError()));
        return 1;
    }

    QSocketNotifier commands(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&commands, &QSocketNotifier::activated, [&] {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) {
            QCoreApplication::quit();
            return;
        }
        pending.append(buf, n);
        while (pending.contains('\n')) {
            const QByteArray command = pending.left(pending.indexOf('\n')).trimmed();
            pending.remove(0, pending.indexOf('\n') + 1);
            if (command == "rows") {
                std::printf("ok rows %zu\n", test::await(store.all()).size());
                std::fflush(stdout);
                continue;
            }
            if (command == "approve") {
                for (const WorkRequest *request : board.pending())
                    board.approve(request->id);
            } else if (command == "extend") {
                for (const WorkRequest *request : board.active())
                    board.extend(request->id, 10);
            } else if (command == "stop")
                stop.stop();
            else if (command == "resume")
                stop.resume();
            else if (command == "allow" || command == "deny")
                prompt.answer(command == "allow");
            else
                development = command == "dev";
            std::printf("ok %s\n", command.constData());
            std::fflush(stdout);
        }
    });
    std::printf("ready %s\n", qPrintable(mcpSocketPath()));
    std::fflush(stdout);
    return QCoreApplication::exec();
}
