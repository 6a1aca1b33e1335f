// The whole app as a person runs it, beside the terminals people already use: `cat` of each corpus
// of terminal_corpus.h in a local tab of the built Velmar_Term on its own Xvfb, and in
// xfce4-terminal (VTE) and alacritty on the same display, at the same grid (134 x 45), font
// (D2Coding 10 pt) and scrollback (10,000 lines), pinned to the same two cores, interleaved round by
// round. Each round is a new session (a new tab, a new terminal process): its first cat (ASCII) is
// counted apart from the later ones. The shell times each cat until the terminal answered a cursor
// position query sent after it; CPU is the terminal process's (every thread) from /proc.
//
// Not part of the test suite: run on demand with bench/whole_app/run (which installs the two other
// terminals when missing). VT_BENCH_MIB sets the corpus size (default 8), VT_BENCH_ROUNDS the
// rounds (default 3), VT_BENCH_CORES the two cores (default "6,7"); VT_BENCH_RESULT names a file
// that receives the table as Markdown. VT_BENCH_TERMINALS picks terminals (a comma list of "app",
// "xfce4-terminal", "alacritty"; default all). VT_BENCH_PERF attaches `perf` to the app for each of
// its rounds, the cats only: its arguments ("record -g", "stat", or "record -C 6,7" for the cores),
// the output going to
// perf-app-<round>.data in VT_BENCH_PERF_DIR (default /tmp).
#include "../terminal_corpus.h"
#include "data/local/gzip.h"
#include "e2e/e2e_fixture.h"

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
#include <map>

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
constexpr int kColumns = 134;
constexpr int kRows = 45;

int envInt(const char *name, int fallback)
{
    const int v = qEnvironmentVariableIntValue(name);
    return v > 0 ? v : fallback;
}

QString cores()
{
    const QString v = qEnvironmentVariable("VT_BENCH_CORES");
    return v.isEmpty() ? QStringLiteral("6,7") : v;
}

QStringList terminalsToRun()
{
    const QStringList all{QStringLiteral("app"), QStringLiteral("xfce4-terminal"), QStringLiteral("alacritty")};
    const QString v = qEnvironmentVariable("VT_BENCH_TERMINALS");
    if (v.isEmpty())
        return all;
    QStringList picked;
    for (const QString &t : all)
        if (v.split(u',').contains(t))
            picked << t;
    return picked;
}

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

// One cat: wall seconds and terminal CPU seconds.
struct Sample {
    double seconds = 0;
    double cpu = 0;
};

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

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

class WholeApp : public E2eTest
{
protected:
    // The corpora as files of the home, and the script the terminals run.
    void writeCorpora()
    {
        for (const CorpusFile &c : kCorpora) {
            QFile f(homePath(QStringLiteral("corpus-") + QLatin1String(c.name)));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            const std::string &data = terminal_corpus::corpus(c.kind);
            ASSERT_EQ(f.write(data.data(), qint64(data.size())), qint64(data.size()));
            m_mib[QLatin1String(c.name)] = double(data.size()) / (1 << 20);
        }
        const QString script = homePath(QStringLiteral("run_corpora.sh"));
        QFile::remove(script);
        ASSERT_TRUE(QFile::copy(QString::fromLocal8Bit(qgetenv("VT_TEST_SOURCE_DIR")) + QStringLiteral("/bench/whole_app/run_corpora.sh"),
                                script));
        // xfce4-terminal reads its settings from here (the app and the shell see the same home).
        QDir().mkpath(homePath(QStringLiteral(".config/xfce4/terminal")));
        QFile rc(homePath(QStringLiteral(".config/xfce4/terminal/terminalrc")));
        ASSERT_TRUE(rc.open(QIODevice::WriteOnly | QIODevice::Truncate));
        rc.write("[Configuration]\nFontName=D2Coding 10\nScrollingLines=10000\nMiscDefaultGeometry=134x45\n"
                 "MiscMenubarDefault=FALSE\nMiscToolbarDefault=FALSE\nScrollingBar=TERMINAL_SCROLLBAR_NONE\n");
    }

    // The files one session cats: the first is its first output.
    QStringList sessionFiles() const
    {
        QStringList files{homePath(QStringLiteral("corpus-ascii"))};
        for (const CorpusFile &c : kCorpora)
            files << homePath(QStringLiteral("corpus-") + QLatin1String(c.name));
        return files;
    }

    QString command(const QString &terminalPid, const QString &result) const
    {
        return homePath(QStringLiteral("run_corpora.sh")) + u' ' + terminalPid + u' ' + result + u' '
               + sessionFiles().join(u' ');
    }

    void collect(const QString &terminal, const QString &result)
    {
        const QStringList lines = waitForFile(result, 600s).split(u'\n', Qt::SkipEmptyParts);
        ASSERT_EQ(lines.size(), sessionFiles().size()) << terminal.toStdString();
        for (int i = 0; i < lines.size(); ++i) {
            const QStringList f = lines[i].split(u' ');
            ASSERT_EQ(f.size(), 5) << lines[i].toStdString();
            const Sample s{f[2].toDouble() - f[1].toDouble(), (f[4].toDouble() - f[3].toDouble()) / 100.0};
            const QString name = i == 0 ? QStringLiteral("first") : f[0].mid(int(strlen("corpus-")));
            m_results[terminal][name].push_back(s);
        }
    }

    // The app's pane brought to the grid: the window is resized by what a cell measures, and each
    // size is read from what the tab's shell records on SIGWINCH.
    void sizeAppGrid()
    {
        const QString window = display().windowOf(app().pid());
        const QString winch = homePath(QStringLiteral("winch"));
        const auto geometry = [&] {
            const QString out = display().xdotool({QStringLiteral("getwindowgeometry"), window});
            const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(out);
            return QSize(m.captured(1).toInt(), m.captured(2).toInt());
        };
        const auto lastWinch = [&] {
            const QStringList lines = readFile(winch).split(u'\n', Qt::SkipEmptyParts);
            const QStringList f = lines.isEmpty() ? QStringList() : lines.last().split(u' ');
            return f.size() == 3 ? QSize(f[2].toInt(), f[1].toInt()) : QSize();
        };
        // The size after a resize: the shell's next SIGWINCH line, or the last one when none comes.
        const auto resizeTo = [&](QSize px) {
            const qsizetype before = readFile(winch).size();
            display().resizeWindow(window, px);
            QElapsedTimer t;
            t.start();
            while (readFile(winch).size() == before && t.elapsed() < 5000)
                QThread::msleep(50);
            QThread::msleep(300); // a resize may come in steps: the last one counts
            return lastWinch();
        };
        QFile::remove(homePath(QStringLiteral("size")));
        typeLine(QStringLiteral("stty size > ") + homePath(QStringLiteral("size")));
        const QStringList first = waitForFile(homePath(QStringLiteral("size"))).split(u' ');
        const QSize px0 = geometry();
        const QSize grid0(first.value(1).toInt(), first.value(0).toInt());
        const QSize grid1 = resizeTo(px0 - QSize(200, 200));
        const double cellW = grid1.isValid() && grid0.width() > grid1.width() ? 200.0 / (grid0.width() - grid1.width()) : 8;
        const double cellH = grid1.isValid() && grid0.height() > grid1.height() ? 200.0 / (grid0.height() - grid1.height()) : 17;
        std::printf("app window %dx%d px: %dx%d cells; cell %.1fx%.1f px\n", px0.width(), px0.height(), grid0.width(),
                    grid0.height(), cellW, cellH);
        QSize px = px0 - QSize(200, 200);
        QSize g = grid1.isValid() ? grid1 : grid0;
        for (int tries = 0; tries < 8 && g != QSize(kColumns, kRows); ++tries) {
            px += QSize(int(std::lround((kColumns - g.width()) * cellW)), int(std::lround((kRows - g.height()) * cellH)));
            px = px.boundedTo(QSize(1600, 1000)).expandedTo(QSize(400, 300));
            const QSize now = resizeTo(px);
            if (now.isValid())
                g = now;
        }
        if (g != QSize(kColumns, kRows))
            std::printf("note: the app's grid is %dx%d, not %dx%d\n", g.width(), g.height(), kColumns, kRows);
    }

    void runApp(int round)
    {
        openLocalTab();
        const QString result = homePath(QStringLiteral("result-app-%1").arg(round));
        const QString perfDir = qEnvironmentVariable("VT_BENCH_PERF_DIR", QStringLiteral("/tmp"));
        PerfAttach perf(app().pid(), perfDir + QStringLiteral("/perf-app-%1.data").arg(round + 1));
        typeLine(command(QString::number(app().pid()), result));
        collect(QStringLiteral("Velmar_Term"), result);
    }

    void runOther(const QString &terminal, int round)
    {
        const QString result = homePath(QStringLiteral("result-%1-%2").arg(terminal).arg(round));
        // The script learns the terminal's pid from its parent: the terminal spawns the shell.
        const QString inner = QStringLiteral("exec ") + command(QStringLiteral("$PPID"), result);
        QStringList args;
        QString program;
        if (terminal == QLatin1String("xfce4-terminal")) {
            program = QStringLiteral("xfce4-terminal");
            args = {QStringLiteral("--disable-server"), QStringLiteral("--geometry=134x45"),
                    QStringLiteral("--font=D2Coding 10"), QStringLiteral("-x"), QStringLiteral("bash"),
                    QStringLiteral("-c"), inner};
        } else {
            program = QStringLiteral("alacritty");
            args = {QStringLiteral("--config-file"), QStringLiteral("/dev/null"),
                    QStringLiteral("-o"), QStringLiteral("font.size=10"),
                    QStringLiteral("-o"), QStringLiteral("font.normal.family=D2Coding"),
                    QStringLiteral("-o"), QStringLiteral("scrolling.history=10000"),
                    QStringLiteral("-o"), QStringLiteral("window.dimensions.columns=134"),
                    QStringLiteral("-o"), QStringLiteral("window.dimensions.lines=45"),
                    QStringLiteral("-e"), QStringLiteral("bash"), QStringLiteral("-c"), inner};
        }
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), display().name());
        env.insert(QStringLiteral("HOME"), homePath(QString()));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), homePath(QStringLiteral(".config")));
        env.insert(QStringLiteral("LANG"), QStringLiteral("ko_KR.UTF-8"));
        env.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
        env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
        p.setProcessEnvironment(env);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QStringLiteral("taskset"), QStringList{QStringLiteral("-c"), cores(), program} + args);
        ASSERT_TRUE(p.waitForStarted(60000)) << program.toStdString();
        collect(terminal, result);
        p.waitForFinished(60000);
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished(10000);
        }
    }

    QString report(const QString &loadBefore, const QString &loadAfter)
    {
        QString out;
        auto line = [&](const QString &s) { out += s + u'\n'; };
        const QStringList others{QStringLiteral("xfce4-terminal"), QStringLiteral("alacritty")};
        line(QStringLiteral("load average before: %1; after: %2; cores %3; %4 rounds; corpus %5 MiB")
                 .arg(loadBefore, loadAfter, cores())
                 .arg(envInt("VT_BENCH_ROUNDS", 3))
                 .arg(m_mib.value(QStringLiteral("ascii")), 0, 'f', 1));
        line(QString());
        line(QStringLiteral("| cat | terminal | MiB/s (median) | CPU s/MiB | CPU s/MiB less gzip |"));
        line(QStringLiteral("|---|---|---|---|---|"));
        QStringList names{QStringLiteral("first")};
        for (const CorpusFile &c : kCorpora)
            names << QLatin1String(c.name);
        std::map<QString, std::pair<double, double>> ratios; // by cat: (throughput, cpu) of the app to the others' median
        for (const QString &name : names) {
            const QString corpus = name == QLatin1String("first") ? QStringLiteral("ascii") : name;
            const double mib = m_mib.value(corpus);
            std::map<QString, std::pair<double, double>> fig; // terminal: (MiB/s, CPU s/MiB)
            for (const auto &[terminal, byCat] : m_results) {
                const auto it = byCat.find(name);
                if (it == byCat.end())
                    continue;
                std::vector<double> secs, cpu;
                for (const Sample &s : it->second) {
                    secs.push_back(s.seconds);
                    cpu.push_back(s.cpu);
                }
                fig[terminal] = {mib / median(secs), median(cpu) / mib};
                const bool ours = terminal == QLatin1String("Velmar_Term");
                line(QStringLiteral("| %1 | %2 | %3 | %4 | %5 |")
                         .arg(name == QLatin1String("first") ? QStringLiteral("first (ascii)") : name, terminal)
                         .arg(fig[terminal].first, 0, 'f', 1)
                         .arg(fig[terminal].second, 0, 'f', 3)
                         .arg(ours ? QString::number(fig[terminal].second - m_gzip.value(corpus), 'f', 3) : QStringLiteral("")));
            }
            std::vector<double> speed, cpu;
            for (const QString &o : others) {
                if (fig.count(o)) {
                    speed.push_back(fig[o].first);
                    cpu.push_back(fig[o].second);
                }
            }
            if (fig.count(QStringLiteral("Velmar_Term")) && !speed.empty()) {
                const auto &ours = fig[QStringLiteral("Velmar_Term")];
                ratios[name] = {ours.first / median(speed), ours.second / median(cpu)};
                m_cpuLessGzip[name] = (ours.second - m_gzip.value(corpus)) / median(cpu);
            }
        }
        line(QString());
        line(QStringLiteral("| cat | speed / median(VTE, alacritty) | CPU per MiB / theirs | without the recorder's gzip |"));
        line(QStringLiteral("|---|---|---|---|"));
        for (const QString &name : names) {
            if (!ratios.count(name))
                continue;
            line(QStringLiteral("| %1 | %2 | %3 | %4 |")
                     .arg(name)
                     .arg(ratios[name].first, 0, 'f', 2)
                     .arg(ratios[name].second, 0, 'f', 2)
                     .arg(m_cpuLessGzip[name], 0, 'f', 2));
        }
        line(QString());
        line(QStringLiteral("gzip (level 6, 184,320-byte flushes) CPU s/MiB: ascii %1, hangul %2, sgr %3, cursor %4")
                 .arg(m_gzip.value(QStringLiteral("ascii")), 0, 'f', 3)
                 .arg(m_gzip.value(QStringLiteral("hangul")), 0, 'f', 3)
                 .arg(m_gzip.value(QStringLiteral("sgr")), 0, 'f', 3)
                 .arg(m_gzip.value(QStringLiteral("cursor")), 0, 'f', 3));
        return out;
    }

    QMap<QString, double> m_mib;
    QMap<QString, double> m_gzip;
    std::map<QString, double> m_cpuLessGzip;
    Results m_results;
};

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2) : QString();
}

TEST_F(WholeApp, CatBesideVteAndAlacritty)
{
    for (const char *program : {"xfce4-terminal", "alacritty", "taskset"})
        ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
            << program << " is missing: bench/whole_app/run installs it";
    writeCorpora();
    for (const CorpusFile &c : kCorpora)
        m_gzip[QLatin1String(c.name)] = gzipCpuPerMiB(terminal_corpus::corpus(c.kind));
    const QString loadBefore = loadAverage();

    startApp();
    // The app and every shell it starts share the terminals' two cores.
    QProcess::execute(QStringLiteral("taskset"), {QStringLiteral("-a"), QStringLiteral("-p"), QStringLiteral("-c"), cores(),
                                                  QString::number(app().pid())});
    signIn();
    createVault();
    openLocalTab();
    sizeAppGrid();

    const int rounds = envInt("VT_BENCH_ROUNDS", 3);
    const QStringList order = terminalsToRun();
    for (int round = 0; round < rounds; ++round) {
        for (int i = 0; i < order.size(); ++i) {
            const QString &terminal = order[(i + round) % order.size()];
            std::printf("round %d: %s\n", round + 1, qPrintable(terminal));
            std::fflush(stdout);
            if (terminal == QLatin1String("app"))
                runApp(round);
            else
                runOther(terminal, round);
            if (HasFatalFailure())
                return;
        }
    }
    const QString table = report(loadBefore, loadAverage());
    std::printf("\n%s", qPrintable(table));
    if (const QString file = qEnvironmentVariable("VT_BENCH_RESULT"); !file.isEmpty()) {
        QFile f(file);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(table.toUtf8());
    }
}

} // namespace
} // namespace vt::e2e
