// F1 find keystroke: one edit of the find field on a full 100,000-line buffer (scrollback at its
// largest) with 5,000 matches: the whole-buffer search, the window of 2,001 marks around the
// newest match and the jump to it, as the terminal page's find does on every keystroke. The
// reference is a plain case-insensitive `QString::indexOf` scan over the same lines as text.
#include "app/terminal/terminal_session.h"
#include "domain/ports/clock.h"
#include "features/terminal/terminal_find.h"
#include "l10n/app_localizations.h"
#include "platform/terminal/pty_launcher.h"
#include "platform/terminal/terminal_emulator.h"
#include "qt_bench_main.h"

#include <QLocale>
#include <QStringList>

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

struct Setup {
    std::unique_ptr<vt::AppLocalizations> l10n = vt::lookupAppLocalizations(QLocale(QLocale::Korean));
    vt::TerminalSessionSupport support{
        vt::SystemClock::instance(),
        [](int, int, const std::optional<QString> &) { return std::unique_ptr<vt::PtyProcess>(); }, *l10n};
    vt::TerminalSession session{QStringLiteral("pane-1"), lineCount, support};
    QStringList text;

    Setup()
    {
        session.terminal().resize(columns, rows);
        QString all;
        for (int i = 0; i < lineCount + rows; ++i) {
            text << lineAt(i);
            all += text.back() + QStringLiteral("\r\n");
        }
        session.terminal().write(all);
    }
};

Setup &setup()
{
    static Setup s;
    return s;
}

void ours(benchmark::State &state)
{
    Setup &s = setup();
    vt::TerminalFind find;
    const QString queries[] = {QStringLiteral("warning"), QStringLiteral("Warning")};
    int k = 0;
    for (auto _ : state) {
        find.setQuery(queries[k++ & 1], &s.session);
        benchmark::DoNotOptimize(find.hits().data());
    }
    state.counters["hits"] = double(find.hits().size());
    state.counters["marks"] = find.markCount();
    state.counters["lines"] = s.session.terminal().lineCount();
}

void ref(benchmark::State &state)
{
    Setup &s = setup();
    const int lines = s.session.terminal().lineCount();
    const QStringList text = s.text.mid(s.text.size() - lines);
    qint64 hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const QString &line : text)
            for (qsizetype at = line.indexOf(QLatin1String("warning"), 0, Qt::CaseInsensitive); at >= 0;
                 at = line.indexOf(QLatin1String("warning"), at + 7, Qt::CaseInsensitive))
                ++hits;
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = double(hits);
}

} // namespace

BENCHMARK(ours)->Unit(benchmark::kMillisecond);
BENCHMARK(ref)->Unit(benchmark::kMillisecond);

int main(int argc, char **argv)
{
    return qt_bench::run(argc, argv);
}
