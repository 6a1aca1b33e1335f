// The whole app as a person runs it, beside the terminals people already use: `cat` of each corpus
// of terminal_corpus.h in a local tab of the built Velmar_Term on its own Xvfb, and in
// xfce4-terminal (VTE), alacritty and kitty on the same display, at the same grid (134 x 45), font
// (D2Coding 10 pt) and scrollback (10,000 lines), pinned to the same two cores, interleaved round by
// round. Each round is a new session (a new tab, a new terminal process): its first cat (ASCII) is
// counted apart from the later ones. The shell times each cat until the terminal answered a cursor
// position query sent after it; CPU is the terminal process's (every thread) from /proc.
//
// The SSH variant (WholeApp.SshCatBesideOpenSsh) cats one large ASCII file through a saved host on
// the tests' sshd fixture (key login), in a new tab of the host per round, beside OpenSSH's `ssh -t`
// to the same server in xfce4-terminal, with the same cipher; the CPU counted on that side is the
// terminal's and the ssh client's.
//
// The app's speed is reported to the others' median and to the fastest of them; each cat also
// gives the terminal's main thread's time on a core and runnable but waiting for one.
//
// Not part of the test suite: run on demand with bench/whole_app/run (which installs the other
// terminals when missing). VT_BENCH_MIB sets the corpus size (default 8), VT_BENCH_SSH_MIB the SSH
// file's (default 50), VT_BENCH_ROUNDS the rounds (default 3), VT_BENCH_CORES the two cores
// (default "6,7"); VT_BENCH_RESULT names a file that receives the table as Markdown.
// VT_BENCH_TERMINALS picks terminals of the local run (a comma list of "app", "xfce4-terminal",
// "alacritty", "kitty"; default all). VT_BENCH_CORPORA names the cats after the first (e.g.
// "sgr,sgr,sgr"; default each corpus once). VT_BENCH_STRESS=N keeps N `stress-ng --cpu` workers busy
// on every core but the terminals' for the whole run (VT_BENCH_STRESS_CORES names other cores), as a
// machine whose other work goes on beside the terminal; VT_BENCH_NICE sets the terminals' nice
// value. VT_BENCH_PERF attaches `perf` to the app for each of its rounds, the cats only: its
// arguments ("record -g", "stat", or "record -C 6,7" for the cores), the output going to
// perf-app-<round>.data in VT_BENCH_PERF_DIR (default /tmp).
#include "../terminal_corpus.h"
#include "bench_fixture.h"
#include "data/local/gzip.h"
#include "support/local_sshd.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <set>

namespace vt::e2e {
namespace {

struct CorpusFile {
    terminal_corpus::Corpus kind;
    const char *name;
};
constexpr CorpusFile kCorpora[] = {{terminal_corpus::Ascii, "ascii"},
                                   {terminal_corpus::Hangul, "hangul"},
                                   {terminal_corpus::Sgr, "sgr"},
                                   {terminal_corpus::Cursor, "cursor"}};
const QStringList kOtherTerminals{QStringLiteral("xfce4-terminal"), QStringLiteral("alacritty"), QStringLiteral("kitty")};

// `perf` attached to a process from construction to destruction, counting only while enabled
// (through its control fifo, acknowledged, so nothing of the set-up is counted and nothing of the
// measured part is missed).
class PerfAttach
{
public:
    PerfAttach(qint64 pid, const QString &output)
    {
        const QStringList args = qEnvironmentVariable("VT_BENCH_PERF").split(u' ', Qt::SkipEmptyParts);
        if (args.isEmpty())
            return;
        m_ctl = QDir::temp().filePath(QStringLiteral("vt-perf-ctl-%1").arg(::getpid()));
        m_ack = m_ctl + QStringLiteral("-ack");
        QFile::remove(m_ctl);
        QFile::remove(m_ack);
        if (::mkfifo(QFile::encodeName(m_ctl).constData(), 0600) != 0 || ::mkfifo(QFile::encodeName(m_ack).constData(), 0600) != 0)
            return;
        m_perf.setProcessChannelMode(QProcess::ForwardedChannels);
        QStringList all = args + QStringList{QStringLiteral("-D"), QStringLiteral("-1"), QStringLiteral("--control"),
                                             QStringLiteral("fifo:%1,%2").arg(m_ctl, m_ack), QStringLiteral("-o"), output};
        // Whole cores ("-C 6,7", "-a") take everything that runs there, the app among it.
        if (!args.contains(QStringLiteral("-C")) && !args.contains(QStringLiteral("-a")))
            all << QStringLiteral("-p") << QString::number(pid);
        m_perf.start(QStringLiteral("perf"), all);
        if (!m_perf.waitForStarted(10000))
            return;
        command("enable");
        std::printf("perf attached to %lld: %s\n", pid, qPrintable(output));
    }
    ~PerfAttach()
    {
        if (m_perf.state() == QProcess::NotRunning)
            return;
        command("disable");
        ::kill(pid_t(m_perf.processId()), SIGINT);
        m_perf.waitForFinished(120000);
        QFile::remove(m_ctl);
        QFile::remove(m_ack);
    }

private:
    // Opening the fifos waits for perf to open its ends.
    void command(const char *what)
    {
        QFile ctl(m_ctl);
        QFile ack(m_ack);
        if (!ctl.open(QIODevice::WriteOnly))
            return;
        ctl.write(what);
        ctl.write("\n");
        ctl.flush();
        if (ack.open(QIODevice::ReadOnly))
            (void)ack.readLine();
    }

    QProcess m_perf;
    QString m_ctl;
    QString m_ack;
};

// One cat: wall seconds, terminal CPU seconds, the terminal's peak resident memory during it, and
// its main thread's seconds on a core and runnable but waiting for one (up to the answer).
struct Sample {
    double seconds = 0;
    double cpu = 0;
    double peakMiB = 0;
    double mainRun = 0;
    double mainWait = 0;
};

// Samples by terminal, then by "first" or a corpus name.
using Results = std::map<QString, std::map<QString, std::vector<Sample>>>;

// CPU seconds per MiB that zlib at the recorder's settings spends on each corpus, cut as the
// recorder cuts it (flushes of 184,320 bytes): what a terminal that records nothing does not pay.
double gzipCpuPerMiB(const std::string &data)
{
    const auto cpuNow = [] {
        rusage u{};
        ::getrusage(RUSAGE_THREAD, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
    };
    constexpr size_t piece = 184'320;
    const double start = cpuNow();
    for (size_t at = 0; at < data.size(); at += piece) {
        const size_t n = std::min(piece, data.size() - at);
        (void)gzipCompress(QByteArrayView(data.data() + at, qsizetype(n)));
    }
    return (cpuNow() - start) / (double(data.size()) / (1 << 20));
}

// One cat of a session: its name in the table and the corpus file it reads.
struct Cat {
    QString name;
    QString corpus;
};

class WholeApp : public WholeAppFixture
{
protected:
    QString corpusFile(const QString &corpus) const { return homePath(QStringLiteral("corpus-") + corpus); }

    // A corpus as a file of the home, with its size and what gzip costs on it.
    void writeCorpus(const QString &corpus, const std::string &data)
    {
        QFile f(corpusFile(corpus));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(data.data(), qint64(data.size())), qint64(data.size()));
        m_mib[corpus] = double(data.size()) / (1 << 20);
        m_gzip[corpus] = gzipCpuPerMiB(data);
    }

    // The script the terminals run, and xfce4-terminal's settings.
    void writeScript()
    {
        const QString script = homePath(QStringLiteral("run_corpora.sh"));
        QFile::remove(script);
        ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(qgetenv("VT_TEST_SOURCE_DIR")) + QStringLiteral("/bench/whole_app/run_corpora.sh"),
                                script));
        writePeerSettings();
    }

    // The script's command line: the session's cats, timed, into `result`; `pids` are the
    // processes whose CPU counts.
    QString command(const QString &pids, const QString &result) const
    {
        QStringList files;
        for (const Cat &c : m_cats)
            files << corpusFile(c.corpus);
        return homePath(QStringLiteral("run_corpora.sh")) + u' ' + pids + u' ' + result + u' ' + files.join(u' ');
    }

    void collect(const QString &terminal, const QString &result)
    {
        const QStringList lines = waitForFile(result, 600s).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), qsizetype(m_cats.size())) << terminal.toStdString();
        for (int i = 0; i < lines.size(); ++i) {
            const QStringList f = lines[i].split(u' ');
            ASSERT_EQ(f.size(), 10) << lines[i].toStdString();
            const Sample s{f[2].toDouble() - f[1].toDouble(), (f[4].toDouble() - f[3].toDouble()) / 100.0,
                           f[5].toDouble() / 1024, (f[8].toDouble() - f[6].toDouble()) / 1e9,
                           (f[9].toDouble() - f[7].toDouble()) / 1e9};
            m_results[terminal][m_cats[size_t(i)].name].push_back(s);
        }
    }

    // Another terminal, pinned to the cores, running `inner` (a bash command line) until it ends;
    // its figures are filed under `label` (by default the terminal's name).
    void runOther(const QString &terminal, const QString &inner, const QString &result, const QString &label = {})
    {
        QProcess p;
        ASSERT_NO_FATAL_FAILURE(startPeer(p, terminal, {QStringLiteral("bash"), QStringLiteral("-c"), inner}));
        collect(label.isEmpty() ? terminal : label, result);
        p.waitForFinished(60000);
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(10000);
        }
    }

    // Each terminal in turn per round, the order rotated each round; `run(terminal, round)`.
    void interleave(const QStringList &order, const std::function<void(const QString &, int)> &run)
    {
        const int rounds = benchEnvInt("VT_BENCH_ROUNDS", 3);
        for (int round = 0; round < rounds; ++round) {
            for (int i = 0; i < order.size(); ++i) {
                const QString &terminal = order[(i + round) % order.size()];
                std::printf("round %d: %s\n", round + 1, qPrintable(terminal));
                std::fflush(stdout);
                run(terminal, round);
                if (HasFatalFailure())
                    return;
            }
        }
    }

    // The table of figures; the app's ratios are to the median of `others`.
    QString report(const QString &loadBefore, const QString &loadAfter, const QStringList &others)
    {
        QString out;
        auto line = [&](const QString &s) { out += s + u'\n'; };
        line(QStringLiteral("load average before: %1; after: %2; cores %3; %4 rounds; %5")
                 .arg(loadBefore, loadAfter, benchCores())
                 .arg(benchEnvInt("VT_BENCH_ROUNDS", 3))
                 .arg(m_stress));
        line(QString());
        line(QStringLiteral("| cat | MiB | terminal | MiB/s (median) | CPU s/MiB | CPU s/MiB less gzip | peak RSS MiB (median, max) "
                            "| main thread on a core / waiting for one, s |"));
        line(QStringLiteral("|---|---|---|---|---|---|---|---|"));
        std::map<QString, std::pair<double, double>> ratios; // by cat: (throughput, cpu) of the app to the others' median
        std::map<QString, std::pair<double, QString>> toFastest; // by cat: the app's throughput to the fastest other's, and its name
        std::set<QString> shown;
        for (const Cat &cat : m_cats) {
            if (!shown.insert(cat.name).second)
                continue; // a cat repeated in a session is one row
            const double mib = m_mib.value(cat.corpus);
            std::map<QString, std::pair<double, double>> fig; // terminal: (MiB/s, CPU s/MiB)
            for (const auto &[terminal, byCat] : m_results) {
                const auto it = byCat.find(cat.name);
                if (it == byCat.end())
                    continue;
                std::vector<double> secs, cpu, peak, mainRun, mainWait;
                for (const Sample &s : it->second) {
                    secs.push_back(s.seconds);
                    cpu.push_back(s.cpu);
                    peak.push_back(s.peakMiB);
                    mainRun.push_back(s.mainRun);
                    mainWait.push_back(s.mainWait);
                }
                fig[terminal] = {mib / median(secs), median(cpu) / mib};
                const bool ours = terminal == QLatin1String("Velmar_Term");
                line(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7, %8 | %9 / %10 |")
                         .arg(cat.name)
                         .arg(mib, 0, 'f', 1)
                         .arg(terminal)
                         .arg(fig[terminal].first, 0, 'f', 1)
                         .arg(fig[terminal].second, 0, 'f', 3)
                         .arg(ours ? QString::number(fig[terminal].second - m_gzip.value(cat.corpus), 'f', 3) : QString())
                         .arg(median(peak), 0, 'f', 0)
                         .arg(*std::max_element(peak.begin(), peak.end()), 0, 'f', 0)
                         .arg(median(mainRun), 0, 'f', 2)
                         .arg(median(mainWait), 0, 'f', 2));
            }
            std::vector<double> speed, cpu;
            QString fastest;
            for (const QString &o : others) {
                if (fig.count(o)) {
                    speed.push_back(fig[o].first);
                    cpu.push_back(fig[o].second);
                    if (fastest.isEmpty() || fig[o].first > fig[fastest].first)
                        fastest = o;
                }
            }
            if (fig.count(QStringLiteral("Velmar_Term")) && !speed.empty()) {
                const auto &ours = fig[QStringLiteral("Velmar_Term")];
                ratios[cat.name] = {ours.first / median(speed), ours.second / median(cpu)};
                toFastest[cat.name] = {ours.first / fig[fastest].first, fastest};
                m_cpuLessGzip[cat.name] = (ours.second - m_gzip.value(cat.corpus)) / median(cpu);
            }
        }
        line(QString());
        line(QStringLiteral("| cat | speed / median(%1) | speed / fastest | CPU per MiB / theirs | without the recorder's gzip |")
                 .arg(others.join(QStringLiteral(", "))));
        line(QStringLiteral("|---|---|---|---|---|"));
        for (const Cat &cat : m_cats) {
            if (!ratios.count(cat.name))
                continue;
            line(QStringLiteral("| %1 | %2 | %3 (%4) | %5 | %6 |")
                     .arg(cat.name)
                     .arg(ratios[cat.name].first, 0, 'f', 2)
                     .arg(toFastest[cat.name].first, 0, 'f', 2)
                     .arg(toFastest[cat.name].second)
                     .arg(ratios[cat.name].second, 0, 'f', 2)
                     .arg(m_cpuLessGzip[cat.name], 0, 'f', 2));
            ratios.erase(cat.name);
        }
        line(QString());
        QStringList gzip;
        for (auto it = m_gzip.cbegin(); it != m_gzip.cend(); ++it)
            gzip << it.key() + u' ' + QString::number(it.value(), 'f', 3);
        line(QStringLiteral("gzip (level 6, 184,320-byte flushes) CPU s/MiB: ") + gzip.join(QStringLiteral(", ")));
        return out;
    }

    std::vector<Cat> m_cats;
    QMap<QString, double> m_mib;
    QMap<QString, double> m_gzip;
    std::map<QString, double> m_cpuLessGzip;
    QString m_stress = QStringLiteral("no stress"); // what ran beside the terminals
    Results m_results;
};

TEST_F(WholeApp, CatBesideVteAndAlacritty)
{
    const QStringList terminals = terminalsToRun(QStringList{QStringLiteral("app")} + kOtherTerminals);
    for (const QString &t : terminals) {
        if (t != QLatin1String("app")) {
            ASSERT_NO_FATAL_FAILURE(requirePrograms({qPrintable(t)}));
        }
    }
    ASSERT_NO_FATAL_FAILURE(requirePrograms({"taskset"}));
    // Each session's first cat (ASCII) is counted apart from the later ones. VT_BENCH_CORPORA
    // names the later cats instead (a comma list; a corpus named twice is cat twice a session).
    m_cats.push_back({QStringLiteral("first (ascii)"), QStringLiteral("ascii")});
    const QStringList picked = qEnvironmentVariable("VT_BENCH_CORPORA").split(u',', Qt::SkipEmptyParts);
    for (const CorpusFile &c : kCorpora) {
        ASSERT_NO_FATAL_FAILURE(writeCorpus(QLatin1String(c.name), terminal_corpus::corpus(c.kind)));
        if (picked.isEmpty())
            m_cats.push_back({QLatin1String(c.name), QLatin1String(c.name)});
    }
    for (const QString &name : picked) {
        ASSERT_TRUE(m_mib.contains(name)) << "no corpus " << name.toStdString();
        m_cats.push_back({name, name});
    }
    ASSERT_NO_FATAL_FAILURE(writeScript());
    const QString loadBefore = loadAverage();
    const Stress stress;
    m_stress = stress.describe();
    ASSERT_NO_FATAL_FAILURE(startPinnedApp());

    interleave(terminals,
               [&](const QString &terminal, int round) {
                   if (terminal == QLatin1String("app")) {
                       openLocalTab();
                       const QString result = homePath(QStringLiteral("result-app-%1").arg(round));
                       const QString perfDir = qEnvironmentVariable("VT_BENCH_PERF_DIR", QStringLiteral("/tmp"));
                       PerfAttach perf(app().pid(), perfDir + QStringLiteral("/perf-app-%1.data").arg(round + 1));
                       typeLine(command(QString::number(app().pid()), result));
                       collect(QStringLiteral("Velmar_Term"), result);
                   } else {
                       const QString result = homePath(QStringLiteral("result-%1-%2").arg(terminal).arg(round));
                       // The script learns the terminal's pid from its parent: the terminal spawns the shell.
                       runOther(terminal, QStringLiteral("exec ") + command(QStringLiteral("$PPID"), result), result);
                   }
               });
    if (!HasFatalFailure())
        printReport(report(loadBefore, loadAverage(), terminalsToRun(kOtherTerminals)));
}

class WholeAppSsh : public WholeApp
{
protected:
    // A node of the key dialog (where it is now: it changes size as it goes).
    Node inDialog(const QString &what, const Match &match)
    {
        return ui().waitFor(what, [&](const Node &n) {
            if (!match(n))
                return false;
            const std::optional<Node> dialog = ui().find(named(QStringLiteral("키 더하기"), QStringLiteral("filler")));
            return dialog && dialog->extents().contains(n.centre());
        });
    }

    // A key made in the app, as a person makes one, and put into the server's authorized keys.
    void makeKey(test::LocalSshd &sshd)
    {
        openPage(QStringLiteral("호스트"));
        clickNamed(QStringLiteral("키"));
        clickNamed(QStringLiteral("키 더하기"), QStringLiteral("push button"));
        clickNamed(QStringLiteral("새로 만들기 (ed25519)"));
        click(inDialog(QStringLiteral("the key's name field"), withRole(QStringLiteral("text"))));
        display().type(QStringLiteral("bench-key"));
        clickNamed(QStringLiteral("만들기"), QStringLiteral("push button"));
        const Node line = ui().waitFor(QStringLiteral("the new key's public line"), [](const Node &n) {
            return n.name().startsWith(QLatin1String("ssh-ed25519 "));
        });
        sshd.authorize(line.name().trimmed());
        // The dialog's button, not the window's of the same name.
        click(inDialog(QStringLiteral("the key dialog's close button"), named(QStringLiteral("닫기"), QStringLiteral("push button"))));
    }

    void saveHost(const test::LocalSshd &sshd)
    {
        // The hosts page's own tab, not the side navigation's entry of the same name.
        ui().waitGone(QStringLiteral("the key dialog"), named(QStringLiteral("키 더하기"), QStringLiteral("filler")));
        const std::vector<Node> tabs = ui().findAll(named(QStringLiteral("호스트"), QStringLiteral("check box")));
        ASSERT_EQ(tabs.size(), 2u) << ui().dump().toStdString();
        click(tabs.back());
        fillNewHost(QStringLiteral("bench-host"), sshd.port(), test::LocalSshd::alice.name);
        clickNamed(QStringLiteral("SSH 키"));
        // The picker's menu is drawn, not made of accessible rows: the key is the next row after
        // "none". Return on the field itself (a menu not open yet) opens it.
        clickNamed(QStringLiteral("키 고르기"), QStringLiteral("push button"));
        ASSERT_TRUE(waitUntil([&] {
            display().key(QStringLiteral("Down"));
            display().key(QStringLiteral("Return"));
            return waitUntil([&] { return ui().find(named(QStringLiteral("bench-key · ED25519"))).has_value(); }, 3s);
        })) << ui().dump().toStdString();
        clickNamed(QStringLiteral("개발"), QStringLiteral("check box"));
        clickNamed(QStringLiteral("저장"), QStringLiteral("push button"));
        ui().waitFor(QStringLiteral("the saved host's row"), named(QStringLiteral("bench-host")));
    }

    // A new connection to the saved host, with the remote shell ready for input: the first from
    // the host's row (a new tab, the server's key trusted), later ones from the ended tab's
    // reconnect button (the host's row leads to its tab).
    void openHost(int round)
    {
        if (round == 0) {
            openPage(QStringLiteral("호스트"));
            const Node row = ui().waitFor(QStringLiteral("the saved host's row"), named(QStringLiteral("bench-host")));
            display().doubleClick(row.centre());
            ui().waitFor(QStringLiteral("the server's key"), named(QStringLiteral("bench-host — 처음 보는 서버예요")));
            clickNamed(QStringLiteral("신뢰하고 연결"), QStringLiteral("push button"));
        } else {
            clickNamed(QStringLiteral("다시 연결"), QStringLiteral("push button"));
        }
        const QString ready = homePath(QStringLiteral("remote-ready-%1").arg(round));
        ASSERT_TRUE(waitUntil([&] { return !terminals().empty(); })) << ui().dump().toStdString();
        click(terminals().front());
        // Typed until the remote shell answers (only it has SSH_CONNECTION): the first keys may
        // reach the pane before the login ends.
        ASSERT_TRUE(waitUntil([&] {
            typeLine(QStringLiteral("[ -n \"$SSH_CONNECTION\" ] && stty size > ") + ready);
            return waitUntil([&] { return !readFile(ready).trimmed().isEmpty(); }, 5s);
        })) << "the remote shell did not answer\n" << ui().dump().toStdString();
        const QString size = readFile(ready).trimmed();
        if (size != QStringLiteral("%1 %2").arg(kBenchRows).arg(kBenchColumns))
            std::printf("note: the server's terminal is %s (rows columns)\n", qPrintable(size));
    }
};

TEST_F(WholeAppSsh, SshCatBesideOpenSsh)
{
    ASSERT_NO_FATAL_FAILURE(requirePrograms({"xfce4-terminal", "ssh", "ssh-keygen", "taskset"}));
    test::LocalSshd sshd;
    VT_REQUIRE_SSHD(sshd);
    const int mib = benchEnvInt("VT_BENCH_SSH_MIB", 50);
    const QString corpus = QStringLiteral("ssh-ascii");
    ASSERT_NO_FATAL_FAILURE(writeCorpus(corpus, terminal_corpus::generate(terminal_corpus::Ascii, size_t(mib))));
    m_cats.push_back({QStringLiteral("ascii over SSH"), corpus});
    ASSERT_NO_FATAL_FAILURE(writeScript());

    // OpenSSH's own key, from its own tool.
    const QString key = homePath(QStringLiteral("ssh-key"));
    ASSERT_EQ(QProcess::execute(QStringLiteral("ssh-keygen"), {QStringLiteral("-q"), QStringLiteral("-t"), QStringLiteral("ed25519"),
                                                               QStringLiteral("-N"), QString(), QStringLiteral("-f"), key}),
              0);
    sshd.authorize(readFile(key + QStringLiteral(".pub")).trimmed());

    const QString loadBefore = loadAverage();
    const Stress stress;
    m_stress = stress.describe();
    ASSERT_NO_FATAL_FAILURE(startPinnedApp());
    ASSERT_NO_FATAL_FAILURE(makeKey(sshd));
    ASSERT_NO_FATAL_FAILURE(saveHost(sshd));

    // The app offers aes256-gcm first; ssh is given the same cipher. The script counts the
    // terminal's CPU and the ssh client's: bash hands its pid to ssh with exec.
    const QString ssh = QStringLiteral("exec ssh -t -F /dev/null -i %1 -o IdentitiesOnly=yes -o BatchMode=yes "
                                       "-o StrictHostKeyChecking=no -o UserKnownHostsFile=/dev/null -o LogLevel=ERROR "
                                       "-c aes256-gcm@openssh.com -p %2 %3@127.0.0.1 ")
                            .arg(key)
                            .arg(sshd.port())
                            .arg(test::LocalSshd::alice.name);
    interleave({QStringLiteral("app"), QStringLiteral("ssh")}, [&](const QString &terminal, int round) {
        if (terminal == QLatin1String("app")) {
            ASSERT_NO_FATAL_FAILURE(openHost(round));
            const QString result = homePath(QStringLiteral("result-app-ssh-%1").arg(round));
            typeLine(command(QString::number(app().pid()), result));
            collect(QStringLiteral("Velmar_Term"), result);
            typeLine(QStringLiteral("exit"));
        } else {
            const QString result = homePath(QStringLiteral("result-ssh-%1").arg(round));
            runOther(QStringLiteral("xfce4-terminal"), ssh + u'"' + command(QStringLiteral("$PPID,$$"), result) + u'"',
                     result, QStringLiteral("ssh in xfce4-terminal"));
        }
    });
    if (!HasFatalFailure())
        printReport(report(loadBefore, loadAverage(), {QStringLiteral("ssh in xfce4-terminal")}));
}

} // namespace
} // namespace vt::e2e
