// Masking known secret values beside the naive scan, on the same 184,320 bytes of terminal-like
// output (ASCII log, listing and shell lines, some Hangul, some credential-shaped lines and ten
// occurrences of known values), with 0, 10, 100 and 1,000 known values of 8 to 64 letters and
// digits, longest first.
//   values:  KnownValueMasker::mask, what SecretBook::mask runs on its snapshot, over the text
//            decoded once beforehand (callers that hold bytes decode first).
//   full:    maskSecrets (the six shape rules) and then the same values: the work-log path.
//   rules:   maskSecrets alone, for its share of `full`.
//   ref:     each value in turn found with std::string_view::find over the UTF-8 text and every
//            occurrence replaced by the mask, as the values' list means.
// Every variant counts the 184,320 input bytes per call.
#include "bench_rng.h"
#include "domain/rules/mask_secrets.h"
#include "domain/rules/secret_values.h"

#include <QStringList>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t kTextBytes = 184320;

using vt::bench::Rng;

std::string randomAlnum(Rng &rng, std::uint32_t length)
{
    static constexpr std::string_view alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    for (std::uint32_t i = 0; i < length; ++i)
        out += alphabet[rng.below(62)];
    return out;
}

// The known values of a book with `count` of them, longest first: the first `count` of one fixed
// sequence, so each smaller book is part of each larger one.
std::vector<std::string> knownValues(int count)
{
    Rng rng{0x5EC2E75u};
    std::vector<std::string> values;
    for (int i = 0; i < count; ++i)
        values.push_back(randomAlnum(rng, 8 + rng.below(57)));
    std::stable_sort(values.begin(), values.end(), [](const auto &a, const auto &b) { return a.size() > b.size(); });
    return values;
}

// Terminal-like output of exactly kTextBytes UTF-8 bytes, with ten occurrences of `planted`.
std::string outputText(const std::vector<std::string> &planted)
{
    Rng rng{0xC0FFEEu};
    static const char *words[] = {"build",  "deploy", "server", "request", "items", "status", "config",
                                  "worker", "queue",  "cache",  "index",   "token", "commit", "branch"};
    static const char *hangul[] = {"빌드가 끝났습니다", "파일 12개를 옮겼습니다", "연결을 다시 시도합니다",
                                   "설정 저장"};
    std::string out;
    int plantedCount = 0;
    while (out.size() < kTextBytes) {
        std::string line;
        switch (rng.below(8)) {
        case 0:
            line = "2026-12-14T10:" + std::to_string(10 + rng.below(50)) + ":00Z INFO " + words[rng.below(14)]
                   + " id=" + randomAlnum(rng, 12) + " path=/api/" + words[rng.below(14)]
                   + " status=200 took=" + std::to_string(rng.below(900)) + "ms";
            break;
        case 1:
            line = "-rw-r--r--  1 dev staff " + std::to_string(rng.below(99999)) + " Dec 14 10:00 "
                   + words[rng.below(14)] + "_" + words[rng.below(14)] + ".txt";
            break;
        case 2:
            line = std::string("$ git ") + words[rng.below(14)] + " --" + words[rng.below(14)] + " origin/"
                   + words[rng.below(14)] + " && make -j8";
            break;
        case 3:
            line =
                std::string(hangul[rng.below(4)]) + ": " + words[rng.below(14)] + " " + std::to_string(rng.below(100));
            break;
        case 4:
            line = "export " + std::string(words[rng.below(14)]) + "_KEY=" + randomAlnum(rng, 20)
                   + "; curl -H 'Authorization: Bearer " + randomAlnum(rng, 24) + "' https://api.example.com/v1";
            break;
        case 5:
            line = "connecting to postgres://app:" + randomAlnum(rng, 10) + "@db.internal:5432/shop ...";
            break;
        default:
            for (int i = 0, n = 6 + int(rng.below(10)); i < n; ++i)
                line += std::string(words[rng.below(14)]) + (i % 3 == 2 ? ", " : " ");
            break;
        }
        if (!planted.empty() && plantedCount < 10 && rng.below(60) == 0) {
            line += " value=" + planted[rng.below(std::uint32_t(planted.size()))];
            ++plantedCount;
        }
        out += line;
        out += '\n';
    }
    // Cut back to whole characters, then pad with ASCII to the exact size.
    out.resize(kTextBytes);
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80)
        out.pop_back();
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0)
        out.pop_back();
    out.append(kTextBytes - out.size(), '.');
    return out;
}

struct Input {
    std::vector<std::string> values;
    std::string text;
    QStringList qvalues;
    QString qtext;
};

const Input &input(int count)
{
    static std::map<int, Input> made;
    auto it = made.find(count);
    if (it == made.end()) {
        Input in;
        in.values = knownValues(count);
        // The same text for every book: it holds values of the 10-value book, which every larger
        // book holds too.
        in.text = outputText(knownValues(10));
        for (const std::string &v : in.values)
            in.qvalues.append(QString::fromStdString(v));
        in.qtext = QString::fromStdString(in.text);
        it = made.emplace(count, std::move(in)).first;
    }
    return it->second;
}

void values(benchmark::State &state)
{
    const Input &in = input(int(state.range(0)));
    const vt::KnownValueMasker masker(in.qvalues);
    for (auto _ : state)
        benchmark::DoNotOptimize(masker.mask(in.qtext));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kTextBytes));
}

void full(benchmark::State &state)
{
    const Input &in = input(int(state.range(0)));
    const vt::KnownValueMasker masker(in.qvalues);
    for (auto _ : state)
        benchmark::DoNotOptimize(masker.mask(vt::maskSecrets(in.qtext)));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kTextBytes));
}

void rules(benchmark::State &state)
{
    const Input &in = input(0);
    for (auto _ : state)
        benchmark::DoNotOptimize(vt::maskSecrets(in.qtext));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kTextBytes));
}

std::string naiveMask(const std::string &text, const std::vector<std::string> &values)
{
    static const std::string mask = "\u2022\u2022\u2022\u2022";
    std::string current = text;
    std::string next;
    for (const std::string &v : values) {
        std::string_view view(current);
        std::size_t at = view.find(v);
        if (at == std::string_view::npos)
            continue;
        next.clear();
        std::size_t kept = 0;
        for (; at != std::string_view::npos; at = view.find(v, at + v.size())) {
            next.append(view.substr(kept, at - kept));
            next += mask;
            kept = at + v.size();
        }
        next.append(view.substr(kept));
        current.swap(next);
    }
    return current;
}

void ref(benchmark::State &state)
{
    const Input &in = input(int(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(naiveMask(in.text, in.values));
    state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(kTextBytes));
}

// Checked once before timing: both ways mask the same.
const bool kSame = [] {
    for (int count : {0, 10, 100, 1000}) {
        const Input &in = input(count);
        const QString ours = vt::KnownValueMasker(in.qvalues).mask(in.qtext);
        if (ours.toStdString() != naiveMask(in.text, in.values))
            throw std::runtime_error("the maskers disagree at " + std::to_string(count) + " values");
    }
    return true;
}();

} // namespace

BENCHMARK(values)->Arg(0)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(full)->Arg(0)->Arg(10)->Arg(100)->Arg(1000);
BENCHMARK(rules);
BENCHMARK(ref)->Arg(0)->Arg(10)->Arg(100)->Arg(1000);

BENCHMARK_MAIN();
