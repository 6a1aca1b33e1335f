// The generated output corpora shared by the terminal benchmarks: ASCII lines of varied length,
// Hangul (wide cells), SGR-heavy text and cursor addressing. VT_BENCH_MIB sets each corpus's size
// (default 8).
#pragma once

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>

namespace terminal_corpus {

// Builds four kinds of pseudo-random terminal output in memory, so benchmarks can feed an emulator
// the same bytes on each run of a build. A caller asks corpus() for a kind; the first call runs
// generate() for all four and keeps the strings until the program ends. The enumerator value both
// offsets the random seed and indexes that stored array, so the order here must match the order
// there.
enum Corpus { Ascii, Hangul, Sgr, Cursor };

// Encodes one to three bytes, so c must stay below 0x10000. U+AC00, for example, becomes EA B0 80.
inline void appendUtf8(std::string &out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

inline size_t defaultMiB()
{
    // atoi gives 0 for text that is not a number, and the max turns that, like a negative value,
    // into 1 MiB.
    const char *env = std::getenv("VT_BENCH_MIB");
    return size_t(env ? std::max(1, std::atoi(env)) : 8);
}

inline std::string generate(Corpus kind, size_t mib = defaultMiB())
{
    const size_t size = mib * 1024 * 1024;
    std::mt19937 rng(20240501u + unsigned(kind));
    auto pick = [&](int n) { return int(rng() % unsigned(n)); };
    const char *words[] = {"build", "src/main.cpp", "warning:", "ok", "velmar", "terminal", "0x7ffd", "--verbose",
                           "a",     "of",           "the",      "42", "lib/",   "error",    "[100%]", "->"};
    std::string out;
    // Size is checked only between whole units, so the text ends past the target and never inside
    // a character or escape sequence. The extra 4096 bytes hold that last unit without a
    // reallocation.
    out.reserve(size + 4096);
    while (out.size() < size) {
        switch (kind) {
        case Ascii: { // lines from empty to about three rows of the narrow screen
            // The target is a minimum: words are added whole, so a target of 1 can give the 13
            // characters of "src/main.cpp ".
            const int target = pick(8) == 0 ? 0 : pick(240);
            const size_t begin = out.size();
            while (out.size() - begin < size_t(target))
                (out += words[pick(16)]) += ' ';
            out += "\r\n";
            break;
        }
        case Hangul: { // syllables, two cells each, in words
            const int words = 1 + pick(30);
            for (int w = 0; w < words; ++w) {
                for (int n = 1 + pick(4); n > 0; --n)
                    appendUtf8(out, char32_t(0xAC00 + pick(11172)));
                out += ' ';
            }
            out += "\r\n";
            break;
        }
        case Sgr: { // short words each in their own colours, as compilers and ls colour output
            for (int w = 0, n = 2 + pick(12); w < n; ++w) {
                switch (pick(4)) {
                case 0:
                    out += "\x1b[" + std::to_string(30 + pick(8)) + ";1m";
                    break;
                case 1:
                    out += "\x1b[38;5;" + std::to_string(pick(256)) + "m";
                    break;
                case 2:
                    out += "\x1b[38;2;" + std::to_string(pick(256)) + ';' + std::to_string(pick(256)) + ';'
                           + std::to_string(pick(256)) + "m";
                    break;
                default:
                    out += "\x1b[4;" + std::to_string(40 + pick(8)) + "m";
                    break;
                }
                out += words[pick(16)];
                out += "\x1b[0m ";
            }
            out += "\r\n";
            break;
        }
        case Cursor: // a full-screen program redrawing fields: move, short text, erase
            // Rows 1 to 50 and columns 1 to 200, counted from 1 as the sequence expects. This kind
            // emits no line breaks.
            out += "\x1b[" + std::to_string(1 + pick(50)) + ';' + std::to_string(1 + pick(200)) + 'H';
            out += words[pick(16)];
            switch (pick(4)) {
            case 0:
                out += "\x1b[K";
                break;
            case 1:
                out += "\x1b[" + std::to_string(1 + pick(20)) + 'C' + words[pick(16)];
                break;
            case 2:
                out += "\x1b[" + std::to_string(1 + pick(10)) + 'D' + words[pick(16)];
                break;
            default:
                out += "\x1b[" + std::to_string(1 + pick(200)) + 'G' + words[pick(16)];
                break;
            }
            break;
        }
    }
    return out;
}

inline const std::string &corpus(Corpus kind)
{
    // Built once, at the first call for any kind: 32 MiB at the default size. Make that call
    // before timing starts.
    static const std::string data[] = {generate(Ascii), generate(Hangul), generate(Sgr), generate(Cursor)};
    return data[kind];
}

} // namespace terminal_corpus
