// Keystroke to echo on screen, for the whole app as a person runs it beside the terminals people
// already use: the built Velmar_Term and xterm, alacritty, kitty and xfce4-terminal (VTE) on the
// same Xvfb, at the same grid (134 x 45), font (D2Coding 10 pt) and scrollback, each terminal and
// everything it starts pinned to the same two cores, the driver and the display on others.
//
// A sample: "x" sent through XTest, timed from just before it is sent until a grab of the screen
// (MIT-SHM, every 0.2 ms) over the cells where the echo lands differs from the grab before it; then
// BackSpace, and the next key once the cells are as before, after a random pause of 20-70 ms (so
// that no key keeps the same phase to a terminal's frame timer). Where the echo lands is found
// once per session by a key whose whole change is awaited (the second of two: the first one's change
// can hold a redraw of its own).
//
// Three cases, each a new session per round (the app's tab is kept; a peer is started anew):
// - "idle prompt": bash at its prompt ("$ ");
// - "flood": bash at its prompt while `yes` floods another terminal: for the app, a second pane of
//   the same tab (split below, so the measured pane keeps its 134 columns); for a peer, a second
//   window of the same program on the same cores, over the lower half of the measured one;
// - "vim": vim (no settings file) in insert mode.
// Rounds interleave the terminals, the order rotated each round.
//
// Not part of the test suite: bench/whole_app/run --gtest_filter=Latency.* (which installs the
// other terminals when missing). VT_BENCH_SAMPLES (per terminal and case, default 210),
// VT_BENCH_ROUNDS (default 3), VT_BENCH_CORES (default "6,7"), VT_BENCH_TERMINALS (a comma list of
// "app", "xterm", "alacritty", "kitty", "xfce4-terminal"; default all), VT_BENCH_CASES (a comma list
// of the cases' names; default all), VT_BENCH_RESULT (a file for
// the Markdown table); VT_BENCH_POLL_US (the pause between the probe's grabs, default 200 us, see
// `pollPause`); VT_E2E_APP runs another build of the app. VT_BENCH_STRESS,
// VT_BENCH_STRESS_CORES and VT_BENCH_NICE as for the throughput bench (whole_app_bench.cpp): the
// stress's default cores include the driver's, whose screen probe then shares them, so
// VT_BENCH_STRESS_CORES can leave those out.
#include "bench_fixture.h"
#include "screen_probe.h"

#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <sys/prctl.h>

#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <map>

namespace vt::e2e {
namespace latency_bench {

using Clock = std::chrono::steady_clock;

const QStringList kCases{QStringLiteral("idle prompt"), QStringLiteral("flood"), QStringLiteral("vim")};
const QStringList kVim{QStringLiteral("vim"), QStringLiteral("-u"), QStringLiteral("NONE"), QStringLiteral("-N"),
                       QStringLiteral("-i"), QStringLiteral("NONE"), QStringLiteral("-n"), QStringLiteral("-c"),
                       QStringLiteral("set bs=2"), QStringLiteral("-c"), QStringLiteral("startinsert")};
// One line of the flood, as long as a typical log line.
const QString kFloodLine = QStringLiteral("flood 0123456789 the quick brown fox jumps over the lazy dog 0123456789 abcdefghij");

const QStringList kTerminals{QStringLiteral("app"), QStringLiteral("xterm"), QStringLiteral("alacritty"), QStringLiteral("kitty"),
                             QStringLiteral("xfce4-terminal")};

double percentile(std::vector<double> v, double q)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(std::ceil(q * double(v.size())) - 1))];
}

// The pause between the probe's grabs (VT_BENCH_POLL_US). Given, the driver's timer slack is cut to
// a microsecond as well, so that the pause is what was asked: a sample is seen at the first grab
// after the echo, and the default pause with the default slack puts a grab every 0.25-0.35 ms.
int pollPause()
{
    const int pause = benchEnvInt("VT_BENCH_POLL_US", 200);
    if (qEnvironmentVariableIsSet("VT_BENCH_POLL_US"))
        prctl(PR_SET_TIMERSLACK, 1000UL, 0, 0, 0);
    return pause;
}

class Latency : public WholeAppFixture
{
protected:
    // The probe lets go of the display before the fixture stops it: Xlib ends the process when a
    // connection's server is gone.
    void TearDown() override
    {
        m_probe.reset();
        WholeAppFixture::TearDown();
    }

    ScreenProbe &probe()
    {
        if (!m_probe)
            m_probe = std::make_unique<ScreenProbe>(display().name());
        return *m_probe;
    }

    // The area's pixels once they stayed the same for 150 ms.
    QByteArray settle(const QRect &area)
    {
        QByteArray last = probe().grab(area);
        auto still = Clock::now();
        const auto start = still;
        while (Clock::now() - still < 150ms) {
            if (Clock::now() - start > 20s)
                break; // something in it keeps moving: the samples will say so
            QThread::msleep(5);
            QByteArray now = probe().grab(area);
            if (now != last) {
                last = std::move(now);
                still = Clock::now();
            }
        }
        return last;
    }

    // Waits until the area differs from `before`.
    bool waitChange(const QRect &area, const QByteArray &before, std::chrono::milliseconds timeout)
    {
        const auto start = Clock::now();
        while (probe().shows(area, before)) {
            if (Clock::now() - start > timeout)
                return false;
            QThread::usleep(500);
        }
        return true;
    }

    // Where an echo lands inside `area` (the window or the pane), from the change one key makes,
    // widened by a few pixels; the key is taken back.
    QRect echoRegion(const QRect &area)
    {
        const QByteArray before = settle(area);
        probe().key("x");
        if (!waitChange(area, before, 10s))
            return {};
        const QByteArray after = settle(area);
        probe().key("BackSpace");
        int left = area.width(), right = -1, top = area.height(), bottom = -1;
        const auto *a = reinterpret_cast<const quint32 *>(before.constData());
        const auto *b = reinterpret_cast<const quint32 *>(after.constData());
        for (int y = 0; y < area.height(); ++y) {
            for (int x = 0; x < area.width(); ++x) {
                if (a[y * area.width() + x] != b[y * area.width() + x]) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
            }
        }
        if (right < 0)
            return {};
        settle(area);
        return QRect(area.x() + left, area.y() + top, right - left + 1, bottom - top + 1).adjusted(-4, -2, 4, 2).intersected(area);
    }

    // `count` keys into what has the keyboard, their echo watched inside `area`.
    void sample(const QString &terminal, const QString &caseName, const QRect &area, int count)
    {
        // From a second key: the first one's change can hold a redraw of its own (vim's first key
        // redraws half of the screen), which would make every grab that much larger.
        QRect region = echoRegion(area);
        if (!region.isEmpty())
            region = echoRegion(area);
        ASSERT_FALSE(region.isEmpty()) << terminal.toStdString() << ", " << caseName.toStdString() << ": no echo seen";
        std::fprintf(stderr, "%s, %s: echo watched in %dx%d at %d,%d\n", qPrintable(terminal), qPrintable(caseName),
                     region.width(), region.height(), region.x(), region.y());
        QByteArray before = settle(region);
        std::vector<double> &out = m_samples[caseName][terminal];
        for (int i = 0; i < count; ++i) {
            QThread::usleep(20'000 + QRandomGenerator::global()->bounded(50'000));
            if (!probe().shows(region, before))
                before = settle(region); // the cells changed by themselves (a late repaint): start from them
            const std::optional<std::chrono::nanoseconds> took =
                probe().timeToChange(region, before, "x", 2s, std::chrono::microseconds(m_pollPause));
            if (!took) {
                ++m_missed[caseName][terminal];
                before = settle(region);
                continue;
            }
            out.push_back(double(took->count()) / 1e6);
            probe().key("BackSpace");
            const auto start = Clock::now();
            while (!probe().shows(region, before) && Clock::now() - start < 2s)
                QThread::usleep(500);
        }
    }

    // The app's case: its tab has the keyboard (the measured pane is the first).
    void runApp(const QString &caseName, int count)
    {
        std::vector<Node> panes = terminals();
        ASSERT_FALSE(panes.empty());
        if (caseName == QLatin1String("flood")) {
            click(panes.front());
            display().key(QStringLiteral("super+shift+d"));
            ASSERT_TRUE(waitUntil([&] { return terminals().size() == 2; })) << "the pane did not split";
            panes = terminals();
            click(panes.back());
            const QString pidFile = homePath(QStringLiteral("flood-pid"));
            QFile::remove(pidFile);
            typeLine(QStringLiteral("sh -c 'echo $$ > %1; exec yes \"%2\"'").arg(pidFile, kFloodLine));
            const qint64 flood = waitForFile(pidFile).toLongLong();
            click(panes.front());
            const QRect area = panes.front().extents();
            sample(QStringLiteral("app"), caseName, area, count);
            ::kill(pid_t(flood), SIGTERM);
            // The flood's pane goes, at its prompt again (an idle shell closes without asking).
            click(panes.back());
            settle(panes.back().extents());
            display().key(QStringLiteral("super+w"));
            ASSERT_TRUE(waitUntil([&] { return terminals().size() == 1; })) << "the flood's pane did not close";
            return;
        }
        click(panes.front());
        const QRect area = panes.front().extents();
        if (caseName == QLatin1String("vim"))
            typeLine(kVim.join(u' ').replace(QStringLiteral("set bs=2"), QStringLiteral("'set bs=2'")));
        else
            typeLine(QStringLiteral("clear"));
        settle(area);
        sample(QStringLiteral("app"), caseName, area, count);
        if (caseName == QLatin1String("vim")) {
            display().key(QStringLiteral("Escape"));
            typeLine(QStringLiteral(":q!"));
            settle(area);
        }
    }

    // A peer's case: a new window (and for the flood a second one), closed at the end.
    void runPeer(const QString &terminal, const QString &caseName, int count)
    {
        // Some terminals set HOME from the password file: the shell's settings and its start mark
        // are named by absolute paths.
        const QString rc = homePath(QStringLiteral("peer-bashrc"));
        const QString started = homePath(QStringLiteral("peer-shells"));
        if (!QFile::exists(rc)) {
            QFile f(rc);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("PS1='$ '\necho \"$$\" >> '%1'\n").arg(started).toUtf8());
        }
        const int shells = readFile(started).count(u'\n');
        const bool isVim = caseName == QLatin1String("vim");
        QProcess measured;
        ASSERT_NO_FATAL_FAILURE(startPeer(measured, terminal,
                                          isVim ? kVim
                                                : QStringList{QStringLiteral("bash"), QStringLiteral("--noprofile"),
                                                              QStringLiteral("--rcfile"), rc, QStringLiteral("-i")}));
        const QString window = display().windowOf(measured.processId());
        probe().moveWindow(window, {0, 0});
        if (!isVim) { // the shell tells when it runs
            ASSERT_TRUE(waitUntil([&] { return readFile(started).count(u'\n') > shells; }, 60s));
        }
        QProcess flood;
        const QRect area = probe().windowRect(window);
        if (caseName == QLatin1String("flood")) {
            ASSERT_NO_FATAL_FAILURE(startPeer(flood, terminal, {QStringLiteral("yes"), kFloodLine}));
            probe().moveWindow(display().windowOf(flood.processId()), {0, area.height() / 2});
        }
        // The measured window's upper half stays in view; the pointer rests there.
        probe().focus(window, area.topLeft() + QPoint(area.width() / 2, area.height() / 8));
        const QRect top(area.x(), area.y(), area.width(), area.height() / 2);
        settle(top);
        sample(terminal, caseName, top, count);
        for (QProcess *p : {&flood, &measured}) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(10000);
            }
        }
    }

    QString report(const QString &loadBefore, const QString &loadAfter, const QStringList &terminals, const QString &stress)
    {
        QString out;
        auto line = [&](const QString &s) { out += s + u'\n'; };
        line(QStringLiteral("load average before: %1; after: %2; cores %3; %4 rounds; %5").arg(loadBefore, loadAfter, benchCores())
                 .arg(benchEnvInt("VT_BENCH_ROUNDS", 3))
                 .arg(stress));
        line(QString());
        line(QStringLiteral("| case | terminal | keys | p50 ms | p95 ms | p99 ms | max ms | no echo in 2 s |"));
        line(QStringLiteral("|---|---|---|---|---|---|---|---|"));
        for (const QString &c : kCases) {
            for (const QString &t : terminals) {
                const auto it = m_samples[c].find(t);
                if (it == m_samples[c].end())
                    continue;
                const std::vector<double> &v = it->second;
                line(QStringLiteral("| %1 | %2 | %3 | %4 | %5 | %6 | %7 | %8 |")
                         .arg(c, t == QLatin1String("app") ? QStringLiteral("Velmar_Term") : t)
                         .arg(v.size())
                         .arg(percentile(v, 0.50), 0, 'f', 2)
                         .arg(percentile(v, 0.95), 0, 'f', 2)
                         .arg(percentile(v, 0.99), 0, 'f', 2)
                         .arg(v.empty() ? 0.0 : *std::max_element(v.begin(), v.end()), 0, 'f', 1)
                         .arg(m_missed[c][t]));
            }
        }
        return out;
    }

    std::unique_ptr<ScreenProbe> m_probe;
    const int m_pollPause = pollPause();
    std::map<QString, std::map<QString, std::vector<double>>> m_samples; // by case, then terminal
    std::map<QString, std::map<QString, int>> m_missed;
};

TEST_F(Latency, KeyToEchoBesideOtherTerminals)
{
    const QStringList terminals = terminalsToRun(kTerminals);
    for (const QString &t : terminals) {
        if (t != QLatin1String("app")) {
            ASSERT_NO_FATAL_FAILURE(requirePrograms({qPrintable(t)}));
        }
    }
    ASSERT_NO_FATAL_FAILURE(requirePrograms({"vim", "taskset"}));
    ASSERT_NO_FATAL_FAILURE(writePeerSettings());
    const QString loadBefore = loadAverage();
    const Stress stress;
    if (terminals.contains(QStringLiteral("app"))) {
        ASSERT_NO_FATAL_FAILURE(startPinnedApp());
    }

    const int rounds = benchEnvInt("VT_BENCH_ROUNDS", 3);
    const int perRound = (benchEnvInt("VT_BENCH_SAMPLES", 210) + rounds - 1) / rounds;
    const QString namedCases = qEnvironmentVariable("VT_BENCH_CASES");
    for (int round = 0; round < rounds; ++round) {
        for (const QString &c : kCases) {
            if (!namedCases.isEmpty() && !namedCases.split(u',').contains(c))
                continue;
            for (int i = 0; i < terminals.size(); ++i) {
                const QString &t = terminals[(i + round) % terminals.size()];
                std::printf("round %d: %s, %s\n", round + 1, qPrintable(c), qPrintable(t));
                std::fflush(stdout);
                if (t == QLatin1String("app"))
                    runApp(c, perRound);
                else
                    runPeer(t, c, perRound);
                if (HasFatalFailure())
                    return;
            }
        }
    }
    printReport(report(loadBefore, loadAverage(), terminals, stress.describe()));
}

} // namespace latency_bench
} // namespace vt::e2e
