// F1 find keystroke: one edit of the find field on a full buffer (the scrollback at its largest,
// 100,000 lines, under a 40-row screen) with 5,000 matches: the whole-buffer search, the window of
// 2,001 marks around the newest match and the jump to it, as the terminal page's find does on every
// keystroke. `oursNoMatch`: the same with a query found nowhere; `oursAfterOutput`: a line of
// output (one line in, the oldest out) before each edit, so the search catches up with it;
// `oursBuildText`: the scrollback's kept text built from nothing, as the first search does. The
// reference is a plain case-insensitive `QString::indexOf` scan over the same lines as text.
// Counters: the resident growth per scrollback line of the filled buffer and of the first search
// (the kept search text), the search text's own bytes per line, and the first search's CPU time
// (which builds that text).
#include "app/terminal/terminal_session.h"
#include "domain/ports/clock.h"
#include "domain/terminal/scrollback_text.h"
#include "features/terminal/terminal_find.h"
#include "l10n/app_localizations.h"
#include "platform/terminal/pty_launcher.h"
#include "platform/terminal/terminal_emulator.h"
#include "qt_bench_main.h"

#include <QFile>
#include <QLocale>
#include <QStringList>

#include <ctime>
#include <unistd.h>

namespace {

constexpr int lineCount = 100000;
constexpr int columns = 120;
constexpr int rows = 40;

// Build-log-like lines; every 20th carries the word searched for.
QString lineAt(int i)
{
    if (i % 20 == 0)
        return QStringLiteral("[%1] compiling module_%2.cpp: Warning unused parameter 'ctx'").arg(i).arg(i % 977);
    return QStringLiteral("[%1] compiling module_%2.cpp -O2 -Wall -Wextra -fPIC -o build/obj_%3.o") .arg(i).arg(i % 977).arg(i % 31);
}

double residentBytes()
{
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = statm.readAll().split(' ');
    return fields.size() > 1 ? fields[1].toDouble() * double(sysconf(_SC_PAGESIZE)) : 0;
}

// This thread's CPU time: the machine's other work does not count in.
double cpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

struct Setup {
    std::unique_ptr<vt::AppLocalizations> l10n = vt::lookupAppLocalizations(QLocale(QLocale::Korean));
    vt::TerminalSessionSupport support{
        vt::SystemClock::instance(),
        [](int, int, const std::optional<QString> &) { return std::unique_ptr<vt::PtyProcess>(); }, *l10n};
    vt::TerminalSession session{QStringLiteral("pane-1"), lineCount, support};
    QStringList text;
    double bufferPerLine = 0;
    double searchPerLine = 0;
    double firstSearchMs = 0;
    int written = 0;

    Setup()
    {
        session.terminal().resize(columns, rows);
        QString all;
        for (written = 0; written < lineCount + rows; ++written) {
            text << lineAt(written);
            all += text.back() + QStringLiteral("\r\n");
        }
        const double before = residentBytes();
        session.terminal().write(all);
        const double filled = residentBytes();
        const double start = cpuMs();
        vt::searchTerminal(session.terminal(), QStringLiteral("warning"));
        firstSearchMs = cpuMs() - start;
        const double searched = residentBytes();
        const int kept = session.terminal().scrollbackCount();
        bufferPerLine = (filled - before) / kept;
        searchPerLine = (searched - filled) / kept;
    }
    // One more line of output, as a busy program adds between two keystrokes.
    void addLine()
    {
        text << lineAt(written++);
        session.terminal().write(text.back() + QStringLiteral("\r\n"));
    }
};

Setup &setup()
{
    static Setup s;
    return s;
}

// Edits the find's query in turn between `a` and `b`, with a line of output before each when asked.
void find(benchmark::State &state, const QString &a, const QString &b, bool output)
{
    Setup &s = setup();
    vt::TerminalFind find;
    int k = 0;
    for (auto _ : state) {
        if (output) {
            state.PauseTiming();
            s.addLine();
            state.ResumeTiming();
        }
        find.setQuery((k++ & 1) ? b : a, &s.session);
        benchmark::DoNotOptimize(find.hits().data());
    }
    const vt::TerminalEmulator &buffer = s.session.terminal();
    const vt::ScrollbackText &kept = buffer.scrollback()->searchText();
    state.counters["hits"] = double(find.hits().size());
    state.counters["marks"] = find.markCount();
    state.counters["lines"] = buffer.lineCount();
    state.counters["bufferB/line"] = s.bufferPerLine;
    state.counters["searchB/line"] = s.searchPerLine;
    state.counters["firstMs"] = s.firstSearchMs;
    state.counters["textB/line"] =
        (double(kept.byteCount() - kept.line(0).start) + double(kept.size()) * sizeof(vt::ScrollbackText::Line))
        / kept.size();
}

// The same query over the buffer's lines as plain text.
void scan(benchmark::State &state, QLatin1String query)
{
    Setup &s = setup();
    const int lines = s.session.terminal().lineCount();
    const QStringList text = s.text.mid(s.text.size() - lines);
    qint64 hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const QString &line : text)
            for (qsizetype at = line.indexOf(query, 0, Qt::CaseInsensitive); at >= 0;
                 at = line.indexOf(query, at + query.size(), Qt::CaseInsensitive))
                ++hits;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits);
}

void ours(benchmark::State &state)
{
    find(state, QStringLiteral("warning"), QStringLiteral("Warning"), false);
}

void ref(benchmark::State &state)
{
    scan(state, QLatin1String("warning"));
}

void oursNoMatch(benchmark::State &state)
{
    find(state, QStringLiteral("segfault"), QStringLiteral("Segfault"), false);
}

void refNoMatch(benchmark::State &state)
{
    scan(state, QLatin1String("segfault"));
}

void oursAfterOutput(benchmark::State &state)
{
    find(state, QStringLiteral("warning"), QStringLiteral("Warning"), true);
}

// What the first search adds: the kept text of every scrollback line, built anew.
void oursBuildText(benchmark::State &state)
{
    const vt::Scrollback &lines = *setup().session.terminal().scrollback();
    for (auto _ : state) {
        vt::ScrollbackText text;
        text.catchUp(lines);
        benchmark::DoNotOptimize(text.bytes());
    }
}

} // namespace

BENCHMARK(ours)->Unit(benchmark::kMillisecond);
BENCHMARK(ref)->Unit(benchmark::kMillisecond);
BENCHMARK(oursNoMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(refNoMatch)->Unit(benchmark::kMillisecond);
BENCHMARK(oursAfterOutput)->Unit(benchmark::kMillisecond);
BENCHMARK(oursBuildText)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return qt_bench::run(argc, argv);
}
