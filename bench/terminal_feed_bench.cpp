// Terminal output through the emulator and the output log (ours) beside raw libvterm (ref), raw
// libvterm taking lines as whole rows (refWholeRows) and raw libvterm with a minimal scrollback copy
// (refScrollback), over four generated corpora: ASCII lines of varied length, Hangul (wide cells),
// SGR-heavy text and cursor addressing. Each layer's cost shows as the gap between neighbours.
// VT_BENCH_MIB sets each corpus's size (default 8).
#include "app/terminal/terminal_session.h"
#include "domain/ports/clock.h"
#include "domain/ports/pty_process.h"
#include "domain/terminal/output_log.h"
#include "l10n/app_localizations.h"
#include "platform/terminal/terminal_emulator.h"

#include "terminal_corpus.h"

#include <benchmark/benchmark.h>
#include <vterm.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using namespace terminal_corpus;

constexpr size_t chunkSize = 64 * 1024;
constexpr int maxLines = 10000;

template<typename Feed>
void feedCorpus(benchmark::State &state, Feed &&feed)
{
    const std::string &data = corpus(Corpus(state.range(0)));
    for (auto _ : state) {
        for (size_t at = 0; at < data.size(); at += chunkSize)
            feed(std::string_view(data).substr(at, chunkSize));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void ours(benchmark::State &state)
{
    vt::TerminalEmulator emulator(maxLines, int(state.range(1)), int(state.range(2)));
    vt::OutputLog log;
    feedCorpus(state, [&](std::string_view chunk) {
        const QByteArrayView bytes(chunk.data(), qsizetype(chunk.size()));
        emulator.write(bytes);
        log.add(bytes);
        benchmark::DoNotOptimize(emulator.takeDamage());
    });
}

void oursEmulatorOnly(benchmark::State &state)
{
    vt::TerminalEmulator emulator(maxLines, int(state.range(1)), int(state.range(2)));
    feedCorpus(state, [&](std::string_view chunk) {
        emulator.write(QByteArrayView(chunk.data(), qsizetype(chunk.size())));
        benchmark::DoNotOptimize(emulator.takeDamage());
    });
}

void oursOutputLogOnly(benchmark::State &state)
{
    vt::OutputLog log;
    feedCorpus(state, [&](std::string_view chunk) { log.add(QByteArrayView(chunk.data(), qsizetype(chunk.size()))); });
}

int noDamage(VTermRect, void *)
{
    return 1;
}
int noPush(int, const VTermScreenCell *, void *)
{
    return 1;
}
int noPushTail(int, int, const VTermScreenCell *, void *)
{
    return 1;
}

// The least a scrollback can do: the line's used cells, packed to 16 bytes, into a ring.
struct MinimalScrollback {
    struct Cell {
        uint32_t codePoint;
        uint32_t foreground;
        uint32_t background;
        uint32_t attrs;
    };
    std::vector<Cell> cells;
    std::vector<int> used;
    int columns = 0;
    size_t next = 0;

    static uint32_t color(const VTermColor &c)
    {
        if (VTERM_COLOR_IS_INDEXED(&c))
            return 0x1000000u | c.indexed.idx | (uint32_t(c.type & 0x6) << 24);
        return (uint32_t(c.rgb.red) << 16) | (uint32_t(c.rgb.green) << 8) | c.rgb.blue | (uint32_t(c.type & 0x6) << 24);
    }

    // Columns from `tail` on are all `in[tail]`.
    static int push(int cols, int tail, const VTermScreenCell *in, void *user)
    {
        auto *self = static_cast<MinimalScrollback *>(user);
        const size_t lines = self->used.size();
        const int width = std::min(cols, self->columns);
        int n = width;
        auto cell = [&](int c) -> const VTermScreenCell & { return in[std::min(c, tail)]; };
        while (n > 0 && cell(n - 1).chars[0] == 0 && VTERM_COLOR_IS_DEFAULT_BG(&cell(n - 1).bg))
            n = n > tail ? tail : n - 1;
        Cell *out = self->cells.data() + self->next * size_t(self->columns);
        for (int c = 0; c < n; ++c) {
            const VTermScreenCell &from = cell(c);
            uint32_t attrs = 0;
            std::memcpy(&attrs, &from.attrs, std::min(sizeof attrs, sizeof from.attrs));
            out[c] = Cell{from.chars[0], color(from.fg), color(from.bg), attrs | (uint32_t(from.width) << 24)};
        }
        self->used[self->next] = n;
        self->next = (self->next + 1) % lines;
        return 1;
    }
};

// Lines that scroll off reach the scrollback callback without their erased end written out (as
// ours take them), or as whole rows (`wholeRows`, the library's original callback).
void rawLibvterm(benchmark::State &state, MinimalScrollback *scrollback, bool wholeRows = false)
{
    const int columns = int(state.range(1));
    const int rows = int(state.range(2));
    VTerm *vt = vterm_new(rows, columns);
    vterm_set_utf8(vt, 1);
    VTermScreen *screen = vterm_obtain_screen(vt);
    VTermScreenCallbacks callbacks{};
    callbacks.damage = noDamage;
    if (wholeRows)
        callbacks.sb_pushline = noPush;
    else
        callbacks.sb_pushline_tail = scrollback ? &MinimalScrollback::push : noPushTail;
    vterm_screen_set_callbacks(screen, &callbacks, scrollback);
    vterm_screen_set_damage_merge(screen, VTERM_DAMAGE_SCREEN);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    feedCorpus(state, [&](std::string_view chunk) {
        vterm_input_write(vt, chunk.data(), chunk.size());
        vterm_screen_flush_damage(screen);
    });
    vterm_free(vt);
}

void ref(benchmark::State &state)
{
    rawLibvterm(state, nullptr);
}

void refWholeRows(benchmark::State &state)
{
    rawLibvterm(state, nullptr, true);
}

void refScrollback(benchmark::State &state)
{
    MinimalScrollback scrollback;
    scrollback.columns = int(state.range(1));
    scrollback.used.assign(size_t(maxLines - state.range(2)), 0);
    scrollback.cells.resize(scrollback.used.size() * size_t(scrollback.columns));
    rawLibvterm(state, &scrollback);
}

void sizes(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"corpus", "cols", "rows"});
    for (int kind = Ascii; kind <= Cursor; ++kind) {
        b->Args({kind, 80, 24});
        b->Args({kind, 200, 50});
    }
    b->Unit(benchmark::kMillisecond);
}

void narrow(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"corpus", "cols", "rows"});
    for (int kind = Ascii; kind <= Cursor; ++kind)
        b->Args({kind, 80, 24});
    b->Unit(benchmark::kMillisecond);
}

} // namespace

// corpus: 0 ASCII lines, 1 Hangul, 2 SGR-heavy, 3 cursor addressing.
BENCHMARK(ours)->Apply(sizes);
BENCHMARK(ref)->Apply(sizes);
BENCHMARK(refWholeRows)->Apply(sizes);
BENCHMARK(refScrollback)->Apply(sizes);
BENCHMARK(oursEmulatorOnly)->Apply(narrow);
BENCHMARK(oursOutputLogOnly)->Apply(narrow);

// Through the terminal session (oursSession): a process that hands over each 64 KiB chunk as the
// pseudo-terminal's reader does, and a session that checks it as UTF-8 once and feeds its
// emulator, its output log and a counting recording tap, with the damage taken per chunk as a view would.
namespace session_feed {

class FeedProcess final : public vt::PtyProcess
{
public:
    void write(const QString &) override {}
    void resize(int, int) override {}
    QCoro::Task<> terminate() override { co_return; }
    void feed(const QByteArray &chunk) { Q_EMIT output(chunk); }
};

// The session's start timer is stopped by the first resize; nothing here waits.
class StillClock final : public vt::Clock
{
public:
    vt::Instant now() const override { return {}; }
    QCoro::Task<> sleep(std::chrono::milliseconds) override { co_return; }
    std::unique_ptr<vt::ClockTimer> schedule(std::chrono::milliseconds, std::function<void()>) override
    {
        return std::make_unique<vt::ClockTimer>();
    }
};

void oursSession(benchmark::State &state)
{
    const int columns = int(state.range(1));
    const int rows = int(state.range(2));
    StillClock clock;
    const std::unique_ptr<vt::AppLocalizations> l10n = vt::lookupAppLocalizations(QLocale(QLocale::Korean));
    FeedProcess *process = nullptr;
    const vt::TerminalSessionSupport support{
        clock,
        [&process](int, int, const std::optional<QString> &) {
            auto started = std::make_unique<FeedProcess>();
            process = started.get();
            return started;
        },
        *l10n};
    vt::TerminalSession session(QStringLiteral("pane-1"), maxLines, support);
    int64_t tapped = 0;
    session.outputTap = [&tapped](const QByteArray &utf8) { tapped += utf8.size(); };
    session.start(std::nullopt);
    // A view's first size starts the shell (the emulator reports only a change of size).
    session.terminal().resize(columns + 1, rows);
    session.terminal().resize(columns, rows);
    feedCorpus(state, [&](std::string_view chunk) {
        process->feed(QByteArray::fromRawData(chunk.data(), qsizetype(chunk.size())));
        benchmark::DoNotOptimize(session.terminal().takeDamage());
    });
    benchmark::DoNotOptimize(tapped);
}

} // namespace session_feed

BENCHMARK(session_feed::oursSession)->Apply(sizes);

BENCHMARK_MAIN();
