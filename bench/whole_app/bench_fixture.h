#pragma once
// What the whole-app benchmarks share: the built app pinned to the terminals' cores at the common
// grid, and the other terminals from Debian started on the same display with the same font, grid
// and scrollback.

#include "e2e/e2e_fixture.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <optional>
#include <set>
#include <vector>

namespace vt::e2e {

constexpr int kBenchColumns = 134;
constexpr int kBenchRows = 45;

// A positive integer from the environment, else `fallback`.
int benchEnvInt(const char *name, int fallback);
// The cores the terminals under test run on (VT_BENCH_CORES, default "6,7").
QString benchCores();
// /proc/loadavg's three figures.
QString loadAverage();
double median(std::vector<double> v);
// Fails the test naming what bench/whole_app/run installs.
void requirePrograms(std::initializer_list<const char *> programs);
// Those of `all` that VT_BENCH_TERMINALS names (a comma list), in the order of `all`; all without it.
QStringList terminalsToRun(const QStringList &all);
// Prints the report and writes it to the file VT_BENCH_RESULT names, if any.
void printReport(const QString &table);
// A core list as taskset writes it ("6,7", "0-3,6").
std::set<int> coreSet(const QString &list);
// VT_BENCH_NICE: the nice value of every terminal and all it starts (e.g. -10 on a shared machine,
// so that the terminals' cores stay theirs while other work comes and goes there).
std::optional<int> terminalNice();

// VT_BENCH_STRESS CPU workers of stress-ng for as long as this lives, on every core but the
// terminals' (or on VT_BENCH_STRESS_CORES): what else a busy machine runs beside the terminals.
class Stress
{
public:
    Stress();
    ~Stress();
    Stress(const Stress &) = delete;
    Stress &operator=(const Stress &) = delete;

    // For the report: what ran beside the terminals.
    QString describe() const;

private:
    QProcess m_process;
    QString m_cores;
    int m_workers = 0;
};

// Another terminal's program and arguments: `terminal` ("xfce4-terminal", "alacritty", "kitty" or
// "xterm") at the common font, grid and scrollback, running `command` (a program and its arguments).
struct PeerCommand {
    QString program;
    QStringList args;
};
PeerCommand peerCommand(const QString &terminal, const QStringList &command);

class WholeAppFixture : public E2eTest
{
protected:
    // The settings files the other terminals read from the shared home (xfce4-terminal's).
    void writePeerSettings();
    // Starts the app pinned to the terminals' cores (at their nice value), signed in with its vault
    // open (so the output recorder compresses), with a local tab at the benchmark's grid.
    void startPinnedApp();
    // The app's pane brought to the grid: the window is resized by what a cell measures, and each
    // size is read from what the tab's shell records on SIGWINCH.
    void sizeAppGrid();
    // Starts another terminal on this display pinned to the cores (at the terminals' nice value),
    // with the home and environment the app's shells get.
    void startPeer(QProcess &process, const QString &terminal, const QStringList &command);
};

} // namespace vt::e2e
