// A full 200 x 50 frame of each terminal corpus painted by the terminal view into an image (ours)
// beside one `drawText` per run of equal colours on each row, with the runs, colours and font
// prepared outside the timing (ref). The emulator holds the end of the corpus; the first frame is
// painted before timing so that glyph caches are warm for both.
#include "features/terminal/terminal_glyphs.h"
#include "features/terminal/terminal_view.h"
#include "platform/terminal/terminal_emulator.h"
#include "qt_bench_main.h"
#include "terminal_corpus.h"
#include "ui/theme/terminal_look.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

using namespace terminal_corpus;

constexpr int columns = 200;
constexpr int rows = 50;
constexpr size_t tailBytes = 1 << 20;

struct Screen {
    std::unique_ptr<vt::TerminalEmulator> emulator;
    std::unique_ptr<vt::TerminalView> view;
    QImage image;
};

// The emulator fed with the corpus's last MiB (from a line start or an escape), shown in a view
// sized to 200 x 50 cells.
Screen &screen(Corpus kind)
{
    static std::unique_ptr<Screen> screens[4];
    std::unique_ptr<Screen> &s = screens[kind];
    if (s)
        return *s;
    s = std::make_unique<Screen>();
    const std::string &data = corpus(kind);
    size_t from = data.size() > tailBytes ? data.size() - tailBytes : 0;
    while (from < data.size() && data[from] != '\n' && data[from] != '\x1b')
        ++from;
    s->emulator = std::make_unique<vt::TerminalEmulator>(1000, columns, rows);
    s->emulator->write(QString::fromUtf8(data.data() + from, qsizetype(data.size() - from)));
    s->view = std::make_unique<vt::TerminalView>(*s->emulator, nullptr, vt::TerminalLook(vt::TerminalPrefs()));
    const QSizeF cell = s->view->cellSize();
    s->view->resize(int(columns * cell.width()) + 2 * vt::TerminalView::paddingX,
                    int(rows * cell.height()) + 2 * vt::TerminalView::paddingY);
    s->view->show();
    QCoreApplication::processEvents();
    s->image = QImage(s->view->size(), QImage::Format_ARGB32_Premultiplied);
    return *s;
}

QColor colorOf(vt::CellColor color, bool foreground, const vt::TerminalColors &theme)
{
    using Kind = vt::CellColor::Kind;
    if (color.kind() == Kind::defaultColor)
        return foreground ? theme.foreground : theme.background;
    if (color.kind() == Kind::rgb)
        return QColor::fromRgb(QRgb(0xFF000000u | color.rgbValue()));
    const QColor ansi[16] = {theme.black,       theme.red,           theme.green,       theme.yellow,
                             theme.blue,        theme.magenta,       theme.cyan,        theme.white,
                             theme.brightBlack, theme.brightRed,     theme.brightGreen, theme.brightYellow,
                             theme.brightBlue,  theme.brightMagenta, theme.brightCyan,  theme.brightWhite};
    const int i = color.index();
    if (i < 16)
        return ansi[i];
    if (i < 232) {
        static constexpr int levels[6] = {0, 95, 135, 175, 215, 255};
        const int n = i - 16;
        return QColor(levels[n / 36], levels[(n / 6) % 6], levels[n % 6]);
    }
    const int grey = 8 + (i - 232) * 10;
    return QColor(grey, grey, grey);
}

struct Run {
    qreal x;
    int cells;
    QString text;
    QColor foreground;
    QColor background;
    bool hasBackground;
};

void ours(benchmark::State &state)
{
    Screen &s = screen(Corpus(state.range(0)));
    s.view->render(&s.image);
    for (auto _ : state) {
        s.view->render(&s.image);
        benchmark::DoNotOptimize(s.image.constBits());
    }
}

// Each frame after the next 16 KiB of the corpus, as in a flood: most of a screen's glyphs were
// never drawn at their places before. The feeding is outside the timing.
void oursNewText(benchmark::State &state)
{
    Screen &s = screen(Corpus(state.range(0)));
    const std::string &data = corpus(Corpus(state.range(0)));
    constexpr size_t step = 16 * 1024;
    size_t at = 0;
    for (auto _ : state) {
        state.PauseTiming();
        if (at + step > data.size())
            at = 0;
        s.emulator->write(QByteArrayView(data.data() + at, qsizetype(step)));
        at += step;
        state.ResumeTiming();
        s.view->render(&s.image);
        benchmark::DoNotOptimize(s.image.constBits());
    }
}

// Every Hangul syllable's glyph found afresh, as a new view does the first time each is shown.
void hangulShapes(benchmark::State &state)
{
    const QFont font = vt::TerminalLook(vt::TerminalPrefs()).style().font();
    for (auto _ : state) {
        vt::TerminalGlyphs glyphs;
        glyphs.reset(font);
        for (char32_t cp = 0xAC00; cp <= 0xD7A3; ++cp)
            benchmark::DoNotOptimize(glyphs.shape(cp, vt::TerminalGlyphs::regular).advance);
    }
}
BENCHMARK(hangulShapes)->Unit(benchmark::kMillisecond);

void ref(benchmark::State &state)
{
    Screen &s = screen(Corpus(state.range(0)));
    const vt::TerminalEmulator &emu = *s.emulator;
    const vt::TerminalColors theme = vt::TerminalLook(vt::TerminalPrefs()).terminalTheme();
    const QFont font = vt::TerminalLook(vt::TerminalPrefs()).style().font();
    const QSizeF cell = s.view->cellSize();
    const qreal ascent = QFontMetricsF(font).ascent();
    std::vector<std::vector<Run>> lines(rows);
    for (int row = 0; row < rows; ++row) {
        const vt::TerminalLine &line = emu.line(emu.lineCount() - rows + row);
        for (int c = 0; c < columns;) {
            const vt::TerminalCell first = line.cell(c);
            Run run{vt::TerminalView::paddingX + c * cell.width(),
                    0,
                    {},
                    colorOf(first.foreground, true, theme),
                    colorOf(first.background, false, theme),
                    !first.background.isDefault()};
            while (c < columns) {
                const vt::TerminalCell next = line.cell(c);
                if (next.foreground != first.foreground || next.background != first.background)
                    break;
                if (next.width != 0) {
                    const char32_t cp = next.codePoint ? next.codePoint : U' ';
                    run.text += QString::fromUcs4(&cp, 1);
                }
                ++run.cells;
                ++c;
            }
            lines[size_t(row)].push_back(std::move(run));
        }
    }
    for (auto _ : state) {
        QPainter p(&s.image);
        p.fillRect(s.image.rect(), theme.background);
        p.setFont(font);
        for (int row = 0; row < rows; ++row) {
            const qreal y = vt::TerminalView::paddingY + row * cell.height();
            for (const Run &run : lines[size_t(row)]) {
                if (run.hasBackground)
                    p.fillRect(QRectF(run.x, y, run.cells * cell.width(), cell.height()), run.background);
                p.setPen(run.foreground);
                p.drawText(QPointF(run.x, y + ascent), run.text);
            }
        }
        p.end();
        benchmark::DoNotOptimize(s.image.constBits());
    }
}

void corpora(benchmark::internal::Benchmark *b)
{
    b->ArgNames({"corpus"});
    for (int kind : {Ascii, Hangul, Sgr, Cursor})
        b->Arg(kind);
    b->Unit(benchmark::kMillisecond);
}

} // namespace

BENCHMARK(ours)->Apply(corpora);
BENCHMARK(oursNewText)->Apply(corpora);
BENCHMARK(ref)->Apply(corpora);

int main(int argc, char **argv)
{
    return qt_bench::run(argc, argv);
}
