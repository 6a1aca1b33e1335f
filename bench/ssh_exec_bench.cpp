// S1 SSH bulk: our SSH adapter reading an exec channel of `head -c N /dev/zero` (1 and 3 GiB)
// beside OpenSSH's `ssh` running the same command on the same sshd with the same cipher
// (aes256-gcm). The difference method: (3 GiB - 1 GiB) / (t3 - t1) is the throughput, free of
// connect, login and process start.
//            ours: one connection made before the loop; each iteration is one `run` whose output
//                  chunks are counted on the UI thread as the app receives them.
//            ref:  `ssh -c aes256-gcm@openssh.com ... 'head -c N /dev/zero' > /dev/null`, one process
//                  per iteration (connect and login included, which the difference cancels).
// Run: ssh_exec_bench --benchmark_repetitions=3 --benchmark_enable_random_interleaving=true
#include "data/ssh/client_ssh_connector.h"
#include "domain/ports/command_channel.h"
#include "support/local_sshd.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>

#include <sys/resource.h>

namespace {

using namespace vt;

constexpr qint64 kGiB = qint64(1) << 30;

test::LocalSshd *sshd = nullptr;
QString keyPath;

QCoro::Task<bool> trustAny(HostKeyInfo)
{
    co_return true;
}

QByteArray command(qint64 bytes)
{
    return "head -c " + QByteArray::number(bytes) + " /dev/zero";
}

// CPU seconds of this process's threads, or of its children that have been waited for.
double cpuSeconds(int who)
{
    rusage use{};
    ::getrusage(who, &use);
    const auto seconds = [](const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; };
    return seconds(use.ru_utime) + seconds(use.ru_stime);
}

// The client's CPU per GiB read: on two shared cores the server, `head` and the client compete, so
// this moves the wall figures as much as the client's own speed does.
void countCpu(benchmark::State &state, double cpu, qint64 bytes)
{
    state.counters["cpu_s_per_GiB"] = cpu / (double(state.iterations() * bytes) / double(kGiB));
}

void ssh_exec_ours(benchmark::State &state)
{
    const qint64 bytes = state.range(0) * kGiB;
    ClientSshConnector connector;
    SshLogin login;
    login.host = QStringLiteral("127.0.0.1");
    login.port = sshd->port();
    login.user = test::LocalSshd::alice.name;
    login.password = test::LocalSshd::alice.password;
    SshAttempt attempt = connector.start(login, 80, 24, {}, trustAny);
    std::unique_ptr<PtyProcess> shell = QCoro::waitFor(attempt.process);
    auto *channel = dynamic_cast<CommandChannel *>(shell.get());
    const double cpuBefore = cpuSeconds(RUSAGE_SELF);
    for (auto _ : state) {
        qint64 got = 0;
        bool ended = false;
        std::shared_ptr<CommandRun> run = channel->run(QString::fromLatin1(command(bytes)));
        QObject::connect(run.get(), &CommandRun::standardOutput, [&got](const QByteArray &c) { got += c.size(); });
        QObject::connect(run.get(), &CommandRun::ended, [&ended] { ended = true; });
        while (!ended)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (got != bytes)
            state.SkipWithError("short read");
    }
    countCpu(state, cpuSeconds(RUSAGE_SELF) - cpuBefore, bytes);
    state.SetBytesProcessed(state.iterations() * bytes);
}

void ssh_exec_ref(benchmark::State &state)
{
    const qint64 bytes = state.range(0) * kGiB;
    const QStringList args{QStringLiteral("-F"),
                           QStringLiteral("/dev/null"),
                           QStringLiteral("-i"),
                           keyPath,
                           QStringLiteral("-o"),
                           QStringLiteral("IdentitiesOnly=yes"),
                           QStringLiteral("-o"),
                           QStringLiteral("BatchMode=yes"),
                           QStringLiteral("-o"),
                           QStringLiteral("StrictHostKeyChecking=no"),
                           QStringLiteral("-o"),
                           QStringLiteral("UserKnownHostsFile=/dev/null"),
                           QStringLiteral("-o"),
                           QStringLiteral("LogLevel=ERROR"),
                           QStringLiteral("-c"),
                           QStringLiteral("aes256-gcm@openssh.com"),
                           QStringLiteral("-p"),
                           QString::number(sshd->port()),
                           test::LocalSshd::alice.name + QStringLiteral("@127.0.0.1"),
                           QString::fromLatin1(command(bytes))};
    const double cpuBefore = cpuSeconds(RUSAGE_CHILDREN);
    for (auto _ : state) {
        QProcess ssh;
        ssh.setStandardOutputFile(QProcess::nullDevice());
        ssh.start(QStringLiteral("ssh"), args);
        if (!ssh.waitForFinished(-1) || ssh.exitCode() != 0)
            state.SkipWithError("ssh failed");
    }
    countCpu(state, cpuSeconds(RUSAGE_CHILDREN) - cpuBefore, bytes);
    state.SetBytesProcessed(state.iterations() * bytes);
}

BENCHMARK(ssh_exec_ours)->Arg(1)->Arg(3)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ssh_exec_ref)->Arg(1)->Arg(3)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    test::LocalSshd server;
    if (!server.running()) {
        std::fprintf(stderr, "sshd: %s\n", qPrintable(server.reason()));
        return 1;
    }
    sshd = &server;
    keyPath = dir.filePath(QStringLiteral("key"));
    QProcess keygen;
    keygen.start(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                                QStringLiteral("-N"), QString(), QStringLiteral("-f"), keyPath});
    keygen.waitForFinished(-1);
    QFile pub(keyPath + QStringLiteral(".pub"));
    if (!pub.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "ssh-keygen failed\n");
        return 1;
    }
    server.authorize(QString::fromLatin1(pub.readAll()).trimmed());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
