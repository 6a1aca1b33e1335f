// One careless MCP client against the app: the runner's socket server, the channel, the app's
// transport and the hub on this process's event loop, as the app runs them. An unpaired client
// (its helper started under python3, so its pairing question stays open) writes ping lines as fast
// as it can and reads its answers; meanwhile a paired client times one ping after another, and a
// second launch of the built Velmar_Term hands its link to this process's single-instance server.
//
// ours: with the flood (VT_BENCH_FLOOD lines, 1,000,000 by default); ref: the same pings and
// hand-off without it. Counters: the paired client's ping p50/p99/max (ms), the hand-off (ms), the
// process's resident size before the flood and its largest growth during it (MB), and the flood's
// lines per second. One iteration per repetition; run with --benchmark_repetitions=3
// --benchmark_enable_random_interleaving=true.
#include "app/mcp/mcp_hub.h"
#include "data/local/local_database.h"
#include "data/local/sql_paired_ai_store.h"
#include "engine/channel_names.h"
#include "engine/method_channel.h"
#include "platform/paths/mcp_socket_path.h"
#include "platform/runner/runner_mcp_transport.h"
#include "qt_bench_main.h"
#include "runner/mcp_socket_server.h"
#include "runner/single_instance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

namespace {

using Clock = std::chrono::steady_clock;
using namespace vt;

constexpr int minPings = 500;

long floodLines()
{
    const QByteArray set = qgetenv("VT_BENCH_FLOOD");
    return set.isEmpty() ? 1'000'000 : set.toLong();
}

double residentMb()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? double(fields[1].toLongLong()) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0) : 0;
}

// A child with pipes on its stdin and stdout.
struct Child {
    pid_t pid = -1;
    int in = -1;  // its stdin
    int out = -1; // its stdout

    static Child spawn(const std::vector<std::string> &argv)
    {
        int toChild[2];
        int fromChild[2];
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0)
            std::abort();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
        std::vector<char *> args;
        for (const std::string &a : argv)
            args.push_back(const_cast<char *>(a.c_str()));
        args.push_back(nullptr);
        Child c;
        if (::posix_spawn(&c.pid, args[0], &actions, nullptr, args.data(), environ) != 0)
            std::abort();
        posix_spawn_file_actions_destroy(&actions);
        ::close(toChild[0]);
        ::close(fromChild[1]);
        c.in = toChild[1];
        c.out = fromChild[0];
        return c;
    }

    bool writeAll(const char *data, size_t size) const
    {
        while (size > 0) {
            const ssize_t n = ::write(in, data, size);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            data += n;
            size -= size_t(n);
        }
        return true;
    }

    // Ends its input and waits for it; the exit code, or -1.
    int finish()
    {
        if (in >= 0)
            ::close(std::exchange(in, -1));
        int status = 0;
        while (pid > 0 && ::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (out >= 0)
            ::close(std::exchange(out, -1));
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

// Reads whole lines from a child's stdout.
class LineReader
{
public:
    explicit LineReader(int fd)
        : m_fd(fd)
    {
    }
    bool next(std::string &line)
    {
        while (true) {
            const size_t at = m_buffer.find('\n');
            if (at != std::string::npos) {
                line = m_buffer.substr(0, at);
                m_buffer.erase(0, at + 1);
                return true;
            }
            char piece[4096];
            const ssize_t n = ::read(m_fd, piece, sizeof piece);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            m_buffer.append(piece, size_t(n));
        }
    }

private:
    int m_fd;
    std::string m_buffer;
};

// Allows a client started by this program, holds the question of anything under an interpreter.
class BenchPrompt : public PairingPrompt
{
public:
    QCoro::Task<bool> ask(QString, std::shared_ptr<const Completer<void>>, ExecInfo parent) override
    {
        if (!parent.interpreter())
            co_return true;
        std::shared_ptr<Completer<bool>> held = m_held;
        auto waiting = held->wait();
        const bool answer = co_await waiting;
        co_return answer;
    }
    void release()
    {
        if (!m_held->isCompleted())
            m_held->complete(false);
    }

private:
    std::shared_ptr<Completer<bool>> m_held = std::make_shared<Completer<bool>>();
};

// The runner's server and the app's hub, as the app wires them, on a fresh database.
struct Rig {
    Rig()
        : native(new MethodChannel(&messenger, channels::mcp, ChannelSide::native, &messenger))
        , server(native, McpSocketOptions{mcpSocketPath(), HelperPin{helper(), pinnedHelperDigest()}})
        , db(dir.filePath(QStringLiteral("velmar_term.sqlite")))
        , store(db)
        , transport(&messenger)
        , hub(transport, store, [] { return McpHubState{false, QStringLiteral("dev"), true}; })
    {
        QCoro::waitFor(db.open());
        hub.prompt = &prompt;
        QCoro::waitFor(hub.start());
        if (hub.startError())
            qFatal("MCP start failed: %s", qPrintable(*hub.startError()));
    }
    ~Rig()
    {
        prompt.release();
        QCoreApplication::processEvents();
        QCoro::waitFor(db.close());
    }
    static QString helper() { return QFileInfo(QStringLiteral(VT_MCP_HELPER)).canonicalFilePath(); }
    bool anyPaired() const
    {
        const auto live = hub.connections();
        return std::any_of(live.begin(), live.end(), [](const auto &c) { return c->paired.has_value(); });
    }

    BinaryMessenger messenger;
    MethodChannel *native;
    McpSocketServer server;
    QTemporaryDir dir;
    LocalDatabase db;
    SqlPairedAiStore store;
    RunnerMcpTransport transport;
    BenchPrompt prompt;
    McpHub hub;
};

// Runs the event loop until `done` holds, calling `each` at least every 20 ms.
template<typename Done, typename Each>
void spin(Done done, Each each)
{
    QTimer tick;
    tick.start(20);
    while (!done()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        each();
    }
}

double percentile(std::vector<double> sorted, double q)
{
    return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, size_t(q * double(sorted.size())))];
}

void BM_flood(benchmark::State &state, bool flood)
{
    const long lines = flood ? floodLines() : 0;
    for (auto _ : state) {
        Rig rig;
        SingleInstance instance(SingleInstance::defaultRunDir());
        if (!instance.claim())
            qFatal("another instance holds %s", qPrintable(SingleInstance::defaultRunDir()));
        std::atomic<int> handedOver{0};
        QObject::connect(&instance, &SingleInstance::activated, [&handedOver] { ++handedOver; });

        // The paired client: started by this program, allowed at its first message.
        Child paired = Child::spawn({Rig::helper().toStdString()});
        LineReader pairedReplies(paired.out);
        const std::string init =
            R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
            "\n";
        paired.writeAll(init.data(), init.size());
        spin([&] { return rig.anyPaired(); }, [] {});
        std::string line;
        pairedReplies.next(line);

        const double rssBefore = residentMb();
        double rssPeak = rssBefore;
        std::atomic<long> answered{0};
        std::atomic<bool> floodDone{!flood};
        std::optional<Child> flooder;
        std::thread floodWriter;
        std::thread floodReader;
        const auto floodStart = Clock::now();
        double floodSeconds = 0;
        if (flood) {
            flooder = Child::spawn({"/usr/bin/python3", "-c",
                                    "import subprocess, sys; sys.exit(subprocess.call([sys.argv[1]]))",
                                    Rig::helper().toStdString()});
            floodReader = std::thread([&, fd = flooder->out] {
                char piece[65536];
                long seen = 0;
                while (seen < lines) {
                    const ssize_t n = ::read(fd, piece, sizeof piece);
                    if (n < 0 && errno == EINTR)
                        continue;
                    if (n <= 0)
                        break;
                    seen += std::count(piece, piece + n, '\n');
                    answered = seen;
                }
                floodSeconds = std::chrono::duration<double>(Clock::now() - floodStart).count();
                floodDone = true;
            });
            floodWriter = std::thread([&, c = &*flooder] {
                std::string chunk;
                const std::string ping = R"({"jsonrpc":"2.0","id":1,"method":"ping"})"
                                         "\n";
                const long perChunk = 1600;
                for (long i = 0; i < perChunk; ++i)
                    chunk += ping;
                for (long sent = 0; sent < lines; sent += perChunk) {
                    const long n = std::min(perChunk, lines - sent);
                    if (!c->writeAll(chunk.data(), size_t(n) * ping.size()))
                        break;
                }
            });
        }

        // Paired pings, one after another, for as long as the flood lasts (at least minPings).
        std::vector<double> pingMs; // the pinger's until it is joined
        std::atomic<int> pings{0};
        std::atomic<bool> pingerDone{false};
        std::thread pinger([&] {
            const std::string ping = R"({"jsonrpc":"2.0","id":2,"method":"ping"})"
                                     "\n";
            std::string reply;
            while (pings < minPings || !floodDone) {
                const auto t = Clock::now();
                if (!paired.writeAll(ping.data(), ping.size()) || !pairedReplies.next(reply))
                    break;
                pingMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t).count());
                ++pings;
                std::this_thread::sleep_for(std::chrono::milliseconds(2)); // spread over the flood
            }
            pingerDone = true;
        });

        // A second launch once the flood is well under way.
        std::atomic<double> handOffMs{-1};
        std::atomic<int> handOffExit{-1};
        std::thread launcher([&] {
            while (flood && answered < std::min(lines / 4, 50'000L) && !floodDone)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            const auto t = Clock::now();
            Child second = Child::spawn({VT_RUNNER_PROGRAM});
            handOffExit = second.finish();
            handOffMs = std::chrono::duration<double, std::milli>(Clock::now() - t).count();
        });

        QElapsedTimer sampled;
        sampled.start();
        // The loop answers the pings, so it runs until the pinger has its last answer.
        spin([&] { return floodDone && pingerDone && handOffExit >= 0 && (handedOver > 0 || handOffExit != 0); },
             [&] {
                 if (sampled.elapsed() >= 50) {
                     rssPeak = std::max(rssPeak, residentMb());
                     sampled.restart();
                 }
             });
        rssPeak = std::max(rssPeak, residentMb());
        pinger.join();
        launcher.join();
        if (flood) {
            floodWriter.join();
            floodReader.join();
            flooder->finish();
        }
        paired.finish();

        std::sort(pingMs.begin(), pingMs.end());
        state.counters["ping_p50_ms"] = percentile(pingMs, 0.50);
        state.counters["ping_p99_ms"] = percentile(pingMs, 0.99);
        state.counters["ping_max_ms"] = pingMs.empty() ? 0 : pingMs.back();
        state.counters["pings"] = double(pingMs.size());
        state.counters["handoff_ms"] = handOffExit == 0 ? handOffMs.load() : -1;
        state.counters["rss_before_mb"] = rssBefore;
        state.counters["rss_growth_mb"] = rssPeak - rssBefore;
        state.counters["flood_lines"] = double(answered.load());
        state.counters["flood_lines_per_s"] = floodSeconds > 0 ? double(answered.load()) / floodSeconds : 0;
    }
}

BENCHMARK_CAPTURE(BM_flood, ours, true)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(BM_flood, ref, false)->Iterations(1)->UseRealTime()->Unit(benchmark::kSecond);

} // namespace

int main(int argc, char **argv)
{
    // The socket, the single-instance server and the second launch all live in a private home.
    static QTemporaryDir home(QStringLiteral("/tmp/vt-flood-XXXXXX"));
    qputenv("HOME", home.path().toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_RUNTIME_DIR", (home.path() + QStringLiteral("/run")).toUtf8());
    ::mkdir((home.path() + QStringLiteral("/run")).toUtf8().constData(), 0700);
    ::signal(SIGPIPE, SIG_IGN);
    return qt_bench::run(argc, argv);
}
