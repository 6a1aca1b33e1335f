#include "bench_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace vt::e2e {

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

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(u' ', 0, 2) : QString();
}

double median(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

void requirePrograms(std::initializer_list<const char *> programs)
{
    for (const char *program : programs)
        ASSERT_FALSE(QStandardPaths::findExecutable(QLatin1String(program)).isEmpty())
            << program << " is missing: bench/whole_app/run installs it";
}

PeerCommand peerCommand(const QString &terminal, const QStringList &command)
{
    const QString columns = QString::number(kBenchColumns);
    const QString rows = QString::number(kBenchRows);
    if (terminal == QLatin1String("xfce4-terminal")) {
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
    rc.write("[Configuration]\nFontName=D2Coding 10\nScrollingLines=10000\nMiscDefaultGeometry=134x45\n"
             "MiscMenubarDefault=FALSE\nMiscToolbarDefault=FALSE\nScrollingBar=TERMINAL_SCROLLBAR_NONE\n"
             "MiscCursorBlinks=FALSE\n");
}

void WholeAppFixture::startPinnedApp()
{
    startApp();
    // The app and every shell it starts share the terminals' two cores.
    QProcess::execute(QStringLiteral("taskset"), {QStringLiteral("-a"), QStringLiteral("-p"), QStringLiteral("-c"), benchCores(),
                                                  QString::number(app().pid())});
    signIn();
    createVault();
    openLocalTab();
    sizeAppGrid();
}

void WholeAppFixture::sizeAppGrid()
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
    for (int tries = 0; tries < 8 && g != QSize(kBenchColumns, kBenchRows); ++tries) {
        px += QSize(int(std::lround((kBenchColumns - g.width()) * cellW)), int(std::lround((kBenchRows - g.height()) * cellH)));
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
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    process.setProcessEnvironment(env);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QStringLiteral("taskset"), QStringList{QStringLiteral("-c"), benchCores(), peer.program} + peer.args);
    ASSERT_TRUE(process.waitForStarted(60000)) << peer.program.toStdString();
}

} // namespace vt::e2e
