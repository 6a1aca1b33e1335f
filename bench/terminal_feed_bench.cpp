// Terminal output through the emulator and the output log (ours) beside raw libvterm (ref), over
// the same generated corpus: ASCII and Hangul lines, colour escapes, long wrapped lines, cursor
// addressing, progress redraws and window titles. VT_BENCH_MIB sets its size (default 64).
#include "domain/terminal/output_log.h"
#include "platform/terminal/terminal_emulator.h"

#include <QStringDecoder>

#include <benchmark/benchmark.h>
#include <vterm.h>

#include <cstdlib>
#include <random>
#include <string>

namespace {

constexpr size_t chunkSize = 64 * 1024;

const std::string &corpus()
{
    static const std::string data = [] {
        const char *env = std::getenv("VT_BENCH_MIB");
        const size_t size = size_t(env ? std::max(1, std::atoi(env)) : 64) * 1024 * 1024;
        std::mt19937 rng(20240501);
        auto pick = [&](int n) { return int(rng() % unsigned(n)); };
        const char *words[] = {"build", "src/main.cpp", "warning:", "ok", "velmar", "terminal", "0x7ffd", "--verbose"};
        const char *hangul[] = {"안녕하세요", "터미널", "출력", "기록을", "받아", "푸는", "중", "서버"};
        std::string out;
        out.reserve(size + 4096);
        while (out.size() < size) {
            switch (pick(7)) {
            case 0: // plain ASCII
                for (int w = 0, n = 4 + pick(10); w < n; ++w)
                    out += std::string(words[pick(8)]) + ' ';
                out += "\r\n";
                break;
            case 1: // Hangul, two cells each
                for (int w = 0, n = 3 + pick(8); w < n; ++w)
                    out += std::string(hangul[pick(8)]) + ' ';
                out += "\r\n";
                break;
            case 2: // colour escapes
                for (int w = 0, n = 4 + pick(8); w < n; ++w)
                    out += "\x1b[" + std::to_string(31 + pick(7)) + ";1m" + words[pick(8)] + "\x1b[0m \x1b[38;5;"
                           + std::to_string(pick(256)) + "m#\x1b[39m ";
                out += "\r\n";
                break;
            case 3: // a long line that wraps
                for (int i = 0; i < 300; ++i)
                    out += char('a' + pick(26));
                out += "\r\n";
                break;
            case 4: // cursor addressing
                out += "\x1b[" + std::to_string(1 + pick(24)) + ";" + std::to_string(1 + pick(70)) + "Hxy\x1b[K";
                break;
            case 5: // progress redraws
                for (int p = 0; p <= 100; p += 10)
                    out += "\rprogress " + std::to_string(p) + "% [" + std::string(size_t(p / 10), '=') + ">]\x1b[K";
                out += "\r\n";
                break;
            default: // window title
                out += "\x1b]0;user@host: ~/src\x07$ ls\r\n";
                break;
            }
        }
        return out;
    }();
    return data;
}

template<typename Feed>
void feedCorpus(benchmark::State &state, Feed &&feed)
{
    const std::string &data = corpus();
    for (auto _ : state) {
        for (size_t at = 0; at < data.size(); at += chunkSize)
            feed(std::string_view(data).substr(at, chunkSize));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void oursEmulatorAndLog(benchmark::State &state)
{
    vt::TerminalEmulator emulator(10000, int(state.range(0)), int(state.range(1)));
    vt::OutputLog log;
    QStringDecoder decoder(QStringDecoder::Utf8);
    feedCorpus(state, [&](std::string_view chunk) {
        const QByteArrayView bytes(chunk.data(), qsizetype(chunk.size()));
        emulator.write(bytes);
        log.add(decoder.decode(bytes));
        benchmark::DoNotOptimize(emulator.takeDamage());
    });
}

void oursEmulatorOnly(benchmark::State &state)
{
    vt::TerminalEmulator emulator(10000, int(state.range(0)), int(state.range(1)));
    feedCorpus(state, [&](std::string_view chunk) {
        emulator.write(QByteArrayView(chunk.data(), qsizetype(chunk.size())));
        benchmark::DoNotOptimize(emulator.takeDamage());
    });
}

void oursOutputLogOnly(benchmark::State &state)
{
    vt::OutputLog log;
    QStringDecoder decoder(QStringDecoder::Utf8);
    feedCorpus(state, [&](std::string_view chunk) {
        log.add(decoder.decode(QByteArrayView(chunk.data(), qsizetype(chunk.size()))));
    });
}

int noDamage(VTermRect, void *)
{
    return 1;
}
int noPush(int, const VTermScreenCell *, void *)
{
    return 1;
}

void refRawLibvterm(benchmark::State &state)
{
    VTerm *vt = vterm_new(int(state.range(1)), int(state.range(0)));
    vterm_set_utf8(vt, 1);
    VTermScreen *screen = vterm_obtain_screen(vt);
    VTermScreenCallbacks callbacks{};
    callbacks.damage = noDamage;
    callbacks.sb_pushline = noPush;
    vterm_screen_set_callbacks(screen, &callbacks, nullptr);
    vterm_screen_set_damage_merge(screen, VTERM_DAMAGE_SCREEN);
    vterm_screen_enable_altscreen(screen, 1);
    vterm_screen_reset(screen, 1);
    feedCorpus(state, [&](std::string_view chunk) {
        vterm_input_write(vt, chunk.data(), chunk.size());
        vterm_screen_flush_damage(screen);
    });
    vterm_free(vt);
}

} // namespace

BENCHMARK(oursEmulatorAndLog)->Args({80, 24})->Args({200, 50})->Unit(benchmark::kMillisecond);
BENCHMARK(refRawLibvterm)->Args({80, 24})->Args({200, 50})->Unit(benchmark::kMillisecond);
BENCHMARK(oursEmulatorOnly)->Args({80, 24})->Unit(benchmark::kMillisecond);
BENCHMARK(oursOutputLogOnly)->Args({80, 24})->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
