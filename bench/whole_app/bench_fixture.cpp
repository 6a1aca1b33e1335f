/*
 * Sets up equal conditions for timing the app against other terminal emulators: the same cores,
 * niceness, font and grid, with an optional background load. Environment variables steer it and
 * are read where they are needed, so a run is configured without rebuilding. The core list from
 * benchCores ties the parts together: the app is pinned to it after it starts, peers are launched
 * under taskset with it, and Stress by default takes the cores it leaves free. writePeerSettings
 * has to run before startPeer launches xfce4-terminal, whose scrollback and hidden menu bar come
 * from that file alone.
 */
#include "bench_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace vt::e2e {

// Unset, unparsable, zero and negative values all give the fallback, so a variable read through
// this cannot ask for 0.
int benchEnvInt(const char *name, int fallback)
{
    const int v = qEnvironmentVariableIntValue(name);
    return v > 0 ? v : fallback;
}

QString benchCores()
{
    const QString v = qEnvironmentVariable("VT_BENCH_CORES");
    return v.isEmpty() ? QStringLiteral("6,7") : v;
}

// Keeps the first three space-separated fields, the 1, 5 and 15 minute averages, and drops the
// task counts and last pid after them. Gives an empty string if the file cannot be opened.
QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2) : QString();
}

// Takes its own copy because it sorts. An even count averages the middle two: {3, 1, 10, 2} sorts
// to 1, 2, 3, 10 and gives 2.5. No samples give 0, which a caller cannot tell from a measured 0.
double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// The assertion returns from this function at the first missing program, so later ones are not
// named. It does not stop the caller, which has to check for a fatal failure itself.
void requirePrograms(std::initializer_list<const char *> programs)
{
    for (const char *program : programs)
        ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
            << program << " is missing: bench/whole_app/run installs it";
}

// The result keeps the order of `all`, not that of the variable. Names must match exactly, spaces
// included, and unknown ones are dropped without a message, so the list can come back empty.
QStringList terminalsToRun(const QStringList &all)
{
    const QString v = qEnvironmentVariable("VT_BENCH_TERMINALS");
    if (v.isEmpty())
        return all;
    const QStringList named = v.split(u',', Qt::SkipEmptyParts);
    QStringList picked;
    for (const QString &t : all)
        if (named.contains(t))
            picked << t;
    return picked;
}

void printReport(const QString &table)
{
    std::printf("\n%s", qPrintable(table));
    // The file is truncated, so a second report to the same path replaces the first.
    if (const QString file = qEnvironmentVariable("VT_BENCH_RESULT"); !file.isEmpty()) {
        QFile f(file);
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(table.toUtf8());
    }
}

// Reads the list form taskset accepts: "0-2,6" gives 0, 1, 2 and 6. Overlapping parts merge in the
// set, and a range whose end is below its start adds nothing.
std::set<int> coreSet(const QString &list)
{
    std::set<int> out;
    for (const QString &part : list.split(u',', Qt::SkipEmptyParts)) {
        const QStringList ends = part.split(u'-');
        const int first = ends.front().trimmed().toInt();
        const int last = ends.size() > 1 ? ends.back().trimmed().toInt() : first;
        for (int c = first; c <= last; ++c)
            out.insert(c);
    }
    return out;
}

// An explicit 0 is a value here and differs from unset: 0 still makes the callers apply a
// niceness, while nullopt makes them leave it alone.
std::optional<int> terminalNice()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("VT_BENCH_NICE", &ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// Returning early leaves the process unstarted, which the destructor sees as nothing to stop.
Stress::Stress()
{
    const int workers = qEnvironmentVariableIntValue("VT_BENCH_STRESS");
    if (workers <= 0)
        return;
    m_cores = qEnvironmentVariable("VT_BENCH_STRESS_CORES");
    if (m_cores.isEmpty()) {
        // The load defaults to the online cores the terminals do not use: with eight cores and
        // "6,7" it gets "0,1,2,3,4,5".
        const std::set<int> theirs = coreSet(benchCores());
        QStringList rest;
        for (int c = 0; c < int(::sysconf(_SC_NPROCESSORS_ONLN)); ++c)
            if (!theirs.count(c))
                rest << QString::number(c);
        m_cores = rest.join(u',');
    }
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.setStandardOutputFile(QProcess::nullDevice());
    // The time limit ends the load by itself if this program dies without running the destructor.
    m_process.start(QStringLiteral("stress-ng"), {QStringLiteral("--cpu"), QString::number(workers), QStringLiteral("--taskset"), m_cores,
                                                   QStringLiteral("--timeout"), QStringLiteral("4h")});
    // The count is stored only after a successful start, so describe() reports the load that was
    // started rather than the one asked for.
    if (m_process.waitForStarted(10000))
        m_workers = workers;
    else
        std::printf("note: stress-ng did not start: %s\n", qPrintable(m_process.errorString()));
}

Stress::~Stress()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate(); // stress-ng ends its workers with itself
    // The wait gives stress-ng time to stop its workers; a kill cannot be handled, so it is the
    // last resort.
    if (!m_process.waitForFinished(20000)) {
        m_process.kill();
        m_process.waitForFinished(10000);
    }
}

QString Stress::describe() const
{
    return m_workers ? QStringLiteral("stress-ng --cpu %1 on cores %2").arg(m_workers).arg(m_cores) : QStringLiteral("no stress");
}

// Gives each terminal the same font, grid and 10000 lines of scrollback in its own option syntax.
// The command must stay last, since what follows -x or -e is taken as the program to run. Any name
// not matched above the final return gets alacritty.
PeerCommand peerCommand(const QString &terminal, const QStringList &command)
{
    const QString columns = QString::number(kBenchColumns);
    const QString rows = QString::number(kBenchRows);
    if (terminal == QLatin1String("xfce4-terminal")) {
        // Without --disable-server the launch could hand its window to an instance already
        // running, outside the pinning and the process the caller holds.
        return {terminal, QStringList{QStringLiteral("--disable-server"), QStringLiteral("--geometry=%1x%2").arg(columns, rows),
                                      QStringLiteral("--font=D2Coding 10"), QStringLiteral("-x")}
                              + command};
    }
    if (terminal == QLatin1String("kitty")) {
        // No configuration file; the cursor does not blink (the others' default).
        return {terminal, QStringList{QStringLiteral("--config"), QStringLiteral("NONE"), QStringLiteral("-o"),
                                      QStringLiteral("font_family=D2Coding"), QStringLiteral("-o"), QStringLiteral("font_size=10"),
                                      QStringLiteral("-o"), QStringLiteral("scrollback_lines=10000"), QStringLiteral("-o"),
                                      QStringLiteral("remember_window_size=no"), QStringLiteral("-o"),
                                      QStringLiteral("initial_window_width=%1c").arg(columns), QStringLiteral("-o"),
                                      QStringLiteral("initial_window_height=%1c").arg(rows), QStringLiteral("-o"),
                                      QStringLiteral("cursor_blink_interval=0")}
                              + command};
    }
    if (terminal == QLatin1String("xterm")) {
        return {terminal, QStringList{QStringLiteral("-fa"), QStringLiteral("D2Coding"), QStringLiteral("-fs"), QStringLiteral("10"),
                                      QStringLiteral("-geometry"), QStringLiteral("%1x%2").arg(columns, rows), QStringLiteral("-sl"),
                                      QStringLiteral("10000"), QStringLiteral("-e")}
                              + command};
    }
    return {QStringLiteral("alacritty"),
            QStringList{QStringLiteral("--config-file"), QStringLiteral("/dev/null"), QStringLiteral("-o"), QStringLiteral("font.size=10"),
                        QStringLiteral("-o"), QStringLiteral("font.normal.family=D2Coding"), QStringLiteral("-o"),
                        QStringLiteral("scrolling.history=10000"), QStringLiteral("-o"),
                        QStringLiteral("window.dimensions.columns=%1").arg(columns), QStringLiteral("-o"),
                        QStringLiteral("window.dimensions.lines=%1").arg(rows), QStringLiteral("-e")}
                + command};
}

void WholeAppFixture::writePeerSettings()
{
    // xfce4-terminal reads its settings from here (the app and the shell see the same home).
    QDir().mkpath(homePath(QStringLiteral(".config/xfce4/terminal")));
    QFile rc(homePath(QStringLiteral(".config/xfce4/terminal/terminalrc")));
    ASSERT_TRUE(rc.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The grid is a literal here, so a change to kBenchColumns or kBenchRows does not reach it;
    // peerCommand passes those on the command line.
    rc.write("[Configuration]\nFontName=D2Coding 10\nScrollingLines=10000\nMiscDefaultGeometry=134x45\n"
             "MiscMenubarDefault=FALSE\nMiscToolbarDefault=FALSE\nScrollingBar=TERMINAL_SCROLLBAR_NONE\n"
             "MiscCursorBlinks=FALSE\n");
}

// The order matters: affinity and niceness are set before openLocalTab so that the shell inherits
// them, and sizeAppGrid comes last because it types into that shell.
void WholeAppFixture::startPinnedApp()
{
    startApp();
    // The app and every shell it starts share the terminals' two cores.
    QProcess::execute(QStringLiteral("taskset"), {QStringLiteral("-a"), QStringLiteral("-p"), QStringLiteral("-c"), benchCores(),
                                                  QString::number(app().pid())});
    // Each thread by itself: the ones it starts later, and the shells, inherit from their starter.
    if (const std::optional<int> n = terminalNice()) {
        // Linux keeps niceness per thread, so setting it on the process id would change the main
        // thread alone. A refusal, as when lowering the value without privilege, is only noted and
        // the run goes on.
        const QStringList tasks = QDir(QStringLiteral("/proc/%1/task").arg(app().pid())).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &tid : tasks)
            if (::setpriority(PRIO_PROCESS, id_t(tid.toInt()), *n) != 0)
                std::printf("note: nice %d not set on the app's thread %s: %s\n", *n, qPrintable(tid), std::strerror(errno));
    }
    signIn();
    createVault();
    openLocalTab();
    sizeAppGrid();
}

// Window sizes are in pixels but the target is in cells, so this measures the cell by a trial
// resize and then corrects the window until the shell reports the wanted grid.
void WholeAppFixture::sizeAppGrid()
{
    const QString window = display().windowOf(app().pid());
    const QString winch = homePath(QStringLiteral("winch"));
    const auto geometry = [&] {
        const QString out = display().xdotool({QStringLiteral("getwindowgeometry"), window});
        const QRegularExpressionMatch m = QRegularExpression(QStringLiteral("Geometry: (\\d+)x(\\d+)")).match(out);
        return QSize(m.captured(1).toInt(), m.captured(2).toInt());
    };
    // A line counts only with three fields, rows second and columns third. Anything else gives an
    // invalid QSize, which callers take as no reading.
    const auto lastWinch = [&] {
        const QStringList lines = readFile(winch).split(u'\n', Qt::SkipEmptyParts);
        const QStringList f = lines.isEmpty() ? QStringList() : lines.last().split(u' ');
        return f.size() == 3 ? QSize(f[2].toInt(), f[1].toInt()) : QSize();
    };
    // The size after a resize: the shell's next SIGWINCH line, or the last one when none comes.
    const auto resizeTo = [&](QSize px) {
        // Growth of the file marks the new signal. A resize that leaves the grid unchanged sends
        // none and so waits the full five seconds.
        const qsizetype before = readFile(winch).size();
        display().resizeWindow(window, px);
        QElapsedTimer t;
        t.start();
        while (readFile(winch).size() == before && t.elapsed() < 5000)
            QThread::msleep(50);
        QThread::msleep(300); // a resize may come in steps: the last one counts
        return lastWinch();
    };
    // Removed first so that an answer left from an earlier call cannot be read as this one.
    QFile::remove(homePath(QStringLiteral("size")));
    typeLine(QStringLiteral("stty size > ") + homePath(QStringLiteral("size")));
    const QStringList first = waitForFile(homePath(QStringLiteral("size"))).split(u' ');
    const QSize px0 = geometry();
    // stty prints rows before columns, hence the swapped indexes.
    const QSize grid0(first.value(1).toInt(), first.value(0).toInt());
    const QSize grid1 = resizeTo(px0 - QSize(200, 200));
    // The pixels removed over the columns lost: 150 columns falling to 125 gives 200 / 25 = 8.0.
    // With no reading or no loss the guess stands in, which also avoids dividing by zero.
    const double cellW = grid1.isValid() && grid0.width() > grid1.width() ? 200.0 / (grid0.width() - grid1.width()) : 8;
    const double cellH = grid1.isValid() && grid0.height() > grid1.height() ? 200.0 / (grid0.height() - grid1.height()) : 17;
    std::printf("app window %dx%d px: %dx%d cells; cell %.1fx%.1f px\n", px0.width(), px0.height(), grid0.width(),
                grid0.height(), cellW, cellH);
    QSize px = px0 - QSize(200, 200);
    QSize g = grid1.isValid() ? grid1 : grid0;
    // Each try starts from the grid last reported, so rounding errors in the cell size are
    // corrected: nine columns short at 8.0 px adds 72 px.
    for (int tries = 0; tries < 8 && g != QSize(kBenchColumns, kBenchRows); ++tries) {
        px += QSize(int(std::lround((kBenchColumns - g.width()) * cellW)), int(std::lround((kBenchRows - g.height()) * cellH)));
        // A grid that needs a window outside these bounds is never reached and ends in the note
        // below.
        px = px.boundedTo(QSize(1600, 1000)).expandedTo(QSize(400, 300));
        const QSize now = resizeTo(px);
        if (now.isValid())
            g = now;
    }
    if (g != QSize(kBenchColumns, kBenchRows))
        std::printf("note: the app's grid is %dx%d, not %dx%d\n", g.width(), g.height(), kBenchColumns, kBenchRows);
}

void WholeAppFixture::startPeer(QProcess &process, const QString &terminal, const QStringList &command)
{
    const PeerCommand peer = peerCommand(terminal, command);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display().name());
    env.insert(QStringLiteral("HOME"), homePath(QString()));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), homePath(QStringLiteral(".config")));
    env.insert(QStringLiteral("LANG"), QStringLiteral("ko_KR.UTF-8"));
    env.insert(QStringLiteral("TERM"), QStringLiteral("xterm-256color"));
    // Keeps the peer from finding the desktop's session bus through the inherited environment.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // taskset and nice replace themselves with the program they launch, so the terminal is pinned
    // from its first thread and keeps the process id that `process` holds.
    const QStringList pinned = QStringList{QStringLiteral("taskset"), QStringLiteral("-c"), benchCores(), peer.program} + peer.args;
    if (const std::optional<int> n = terminalNice())
        process.start(QStringLiteral("nice"), QStringList{QStringLiteral("-n"), QString::number(*n)} + pinned);
    else
        process.start(pinned.front(), pinned.mid(1));
    ASSERT_TRUE(process.waitForStarted(60000)) << peer.program.toStdString();
}

} // namespace vt::e2e
