// Keystroke echo: a key clicked on the terminal view of a local session with `cat` running in its
// pseudo-terminal, timed until the paint that shows the echoed character (ours), beside the bare
// pseudo-terminal: the byte written to the master of a forked `cat` and its echo read back (ref).
//
// Each iteration is one key; its time is set by hand. Before a key of `ours` the view is given the
// rest of its frame interval after its last paint; the reference pauses as long between its keys.
// `ours_burst` types each key 5 ms after the last paint, as a fast typist or a held key does: an
// echo must not wait for the frame interval that paces a flood, so both should match.
// p50 and p99 over the keys of a run are reported as counters, in microseconds.
#include "app/terminal/terminal_session.h"
#include "domain/ports/clock.h"
#include "features/terminal/terminal_view.h"
#include "l10n/app_localizations.h"
#include "platform/terminal/pty_launcher.h"
#include "platform/terminal/terminal_emulator.h"
#include "qt_bench_main.h"
#include "ui/theme/terminal_look.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTest>
#include <QThread>

#include <benchmark/benchmark.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <vector>

namespace {

constexpr int keys = 500;
constexpr int lineKeys = 60; // a Return after this many keys keeps cat's line short

void report(benchmark::State &state, std::vector<double> &micros)
{
    if (micros.empty())
        return;
    std::sort(micros.begin(), micros.end());
    auto at = [&](double q) { return micros[std::min(micros.size() - 1, size_t(q * double(micros.size())))]; };
    state.counters["p50_us"] = at(0.50);
    state.counters["p99_us"] = at(0.99);
}

// A local session whose shell has become `cat`, drawn by a view in a shown window.
struct Pane {
    Pane()
        : support{clock, [this](int c, int r, const std::optional<QString> &f) { return launcher->start(c, r, f); },
                  *l10n}
    {
        QProcessEnvironment env;
        env.insert(QStringLiteral("HOME"), QDir::tempPath());
        env.insert(QStringLiteral("PATH"), QStringLiteral("/usr/bin:/bin"));
        env.insert(QStringLiteral("SHELL"), QStringLiteral("/bin/sh"));
        env.insert(QStringLiteral("PS1"), QStringLiteral("$ "));
        launcher.emplace(clock, env);
        session = std::make_unique<vt::TerminalSession>(QStringLiteral("bench"), 1000, support);
        view = std::make_unique<vt::TerminalView>(session->terminal(), &session->controller(),
                                                  vt::TerminalLook(vt::TerminalPrefs()));
        view->resize(1000, 640);
        view->show();
        view->setFocus();
        session->start(std::nullopt);
        waitFor([&] { return session->process() != nullptr; });
        waitFor([&] { return !session->screenText().trimmed().isEmpty(); });
        session->process()->write(QStringLiteral("exec cat\n"));
        waitFor([&] { return session->screenText().contains(QStringLiteral("exec cat")); });
        QTest::qWait(200);
    }

    template<typename F>
    static void waitFor(F done)
    {
        QElapsedTimer t;
        t.start();
        while (!done() && t.elapsed() < 20000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!done())
            qFatal("terminal_echo_bench: the pane did not get ready");
    }

    vt::SystemClock clock;
    std::unique_ptr<vt::AppLocalizations> l10n = vt::lookupAppLocalizations(QLocale(QLocale::Korean));
    std::optional<vt::PtyLauncher> launcher;
    vt::TerminalSessionSupport support;
    std::unique_ptr<vt::TerminalSession> session;
    std::unique_ptr<vt::TerminalView> view;
};

std::unique_ptr<Pane> thePane; // made at first use, gone before the application

Pane &pane()
{
    if (!thePane)
        thePane = std::make_unique<Pane>();
    return *thePane;
}

// Keys clicked `pause` ms after the view's last paint, each timed until the paint that shows it.
void typeKeys(benchmark::State &state, int pause)
{
    Pane &p = pane();
    vt::TerminalView &view = *p.view;
    vt::TerminalEmulator &emu = p.session->terminal();
    std::vector<double> micros;
    micros.reserve(keys);
    int typed = 0;
    QElapsedTimer sincePaint;
    sincePaint.start();
    const auto paints = QObject::connect(&view, &vt::TerminalView::painted, &view, [&] { sincePaint.start(); });
    for (auto _ : state) {
        // Not timed: the pause after the last paint (cat's copy of a line may come after its echo).
        while (sincePaint.elapsed() <= pause)
            QTest::qWait(1);
        const bool newLine = ++typed % lineKeys == 0;
        const char letter = char('a' + typed % 26);
        const int line = emu.lineCount() - emu.rows() + emu.cursorRow();
        const int column = emu.cursorColumn();
        const QRect cell = view.cellRect(line, column).toAlignedRect();
        bool shown = false;
        QElapsedTimer clock;
        const auto connection = QObject::connect(&view, &vt::TerminalView::painted, &view, [&] {
            if (emu.line(line).cell(column).codePoint == char32_t(letter) && view.lastPaintRegion().intersects(cell))
                shown = true;
        });
        clock.start();
        QTest::keyClick(&view, Qt::Key(Qt::Key_A + (letter - 'a')), Qt::NoModifier);
        while (!shown)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        const qint64 nanos = clock.nsecsElapsed();
        QObject::disconnect(connection);
        state.SetIterationTime(double(nanos) * 1e-9);
        micros.push_back(double(nanos) / 1000.0);
        if (newLine) {
            QTest::keyClick(&view, Qt::Key_Return);
            QTest::qWait(5);
        }
    }
    QObject::disconnect(paints);
    report(state, micros);
}

void ours(benchmark::State &state)
{
    typeKeys(state, vt::TerminalView::frameInterval + 2);
}

void ours_burst(benchmark::State &state)
{
    typeKeys(state, 5);
}

// `cat` on a bare pseudo-terminal: one byte written to the master, its echo read back.
struct BarePty {
    BarePty()
    {
        struct winsize size {
            50, 200, 0, 0
        };
        pid = forkpty(&master, nullptr, nullptr, &size);
        if (pid == 0) {
            execlp("cat", "cat", static_cast<char *>(nullptr));
            _exit(127);
        }
        if (pid < 0)
            qFatal("terminal_echo_bench: forkpty failed");
        QThread::msleep(100);
    }
    ~BarePty()
    {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
        close(master);
    }
    // Reads what is left (cat's copy of a finished line).
    void drain() const
    {
        char buffer[256];
        pollfd fd{master, POLLIN, 0};
        while (poll(&fd, 1, 20) > 0 && read(master, buffer, sizeof buffer) > 0) {
        }
    }
    // Reads until `letter` comes back.
    void readEcho(char letter) const
    {
        char buffer[256];
        for (;;) {
            pollfd fd{master, POLLIN, 0};
            if (poll(&fd, 1, 5000) <= 0)
                qFatal("terminal_echo_bench: no echo from the bare pseudo-terminal");
            const ssize_t n = read(master, buffer, sizeof buffer);
            if (n > 0 && std::find(buffer, buffer + n, letter) != buffer + n)
                return;
        }
    }
    int master = -1;
    pid_t pid = -1;
};

void ref(benchmark::State &state)
{
    static BarePty pty;
    std::vector<double> micros;
    micros.reserve(keys);
    int typed = 0;
    for (auto _ : state) {
        // Not timed: the same pause between keys as ours, so both meet the machine alike.
        QThread::msleep(vt::TerminalView::frameInterval + 2);
        const bool newLine = ++typed % lineKeys == 0;
        const char letter = char('a' + typed % 26);
        QElapsedTimer clock;
        clock.start();
        if (write(pty.master, &letter, 1) != 1)
            qFatal("terminal_echo_bench: write failed");
        pty.readEcho(letter);
        const qint64 nanos = clock.nsecsElapsed();
        state.SetIterationTime(double(nanos) * 1e-9);
        micros.push_back(double(nanos) / 1000.0);
        if (newLine) {
            const char cr = '\r';
            if (write(pty.master, &cr, 1) == 1)
                pty.drain();
        }
    }
    report(state, micros);
}

} // namespace

BENCHMARK(ours)->Iterations(keys)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ours_burst)->Iterations(keys)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(ref)->Iterations(keys)->UseManualTime()->Unit(benchmark::kMicrosecond);

int main(int argc, char **argv)
{
    return qt_bench::run(argc, argv, [] { thePane.reset(); });
}
