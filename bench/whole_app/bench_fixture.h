#pragma once
// What the whole-app benchmarks share: the built app pinned to the terminals' cores at the common
// grid, and the other terminals from Debian started on the same display with the same font, grid
// and scrollback.

#include "e2e/e2e_fixture.h"

#include <QProcess>
#include <QString>
#include <QStringList>

#include <initializer_list>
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
    // Starts the app pinned to the terminals' cores, signed in with its vault open (so the output
    // recorder compresses), with a local tab at the benchmark's grid.
    void startPinnedApp();
    // The app's pane brought to the grid: the window is resized by what a cell measures, and each
    // size is read from what the tab's shell records on SIGWINCH.
    void sizeAppGrid();
    // Starts another terminal on this display pinned to the cores, with the home and environment
    // the app's shells get.
    void startPeer(QProcess &process, const QString &terminal, const QStringList &command);
};

} // namespace vt::e2e
