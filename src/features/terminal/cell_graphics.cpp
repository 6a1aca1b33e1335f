#include "features/terminal/cell_graphics.h"

#include <QPainter>
#include <QPainterPath>
#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <cmath>

namespace vt {
namespace {

// The arms of U+2500..U+257F from the centre: up, right, down, left; '0' none, 'L' light, 'H' heavy,
// 'D' double. Dashed lines ('-' horizontal, '|' vertical, with their dash count and weight), arcs
// ('a') and diagonals ('/') are drawn apart.
constexpr std::array<const char *, 128> kBoxArms = {
    "0L0L", "0H0H", "L0L0", "H0H0", "-3L", "-3H", "|3L", "|3H", // 2500
    "-4L",  "-4H",  "|4L",  "|4H",  "0LL0", "0HL0", "0LH0", "0HH0", // 2508
    "00LL", "00LH", "00HL", "00HH", "LL00", "LH00", "HL00", "HH00", // 2510
    "L00L", "L00H", "H00L", "H00H", "LLL0", "LHL0", "HLL0", "LLH0", // 2518
    "HLH0", "HHL0", "LHH0", "HHH0", "L0LL", "L0LH", "H0LL", "L0HL", // 2520
    "H0HL", "H0LH", "L0HH", "H0HH", "0LLL", "0LLH", "0HLL", "0HLH", // 2528
    "0LHL", "0LHH", "0HHL", "0HHH", "LL0L", "LL0H", "LH0L", "LH0H", // 2530
    "HL0L", "HL0H", "HH0L", "HH0H", "LLLL", "LLLH", "LHLL", "LHLH", // 2538
    "HLLL", "LLHL", "HLHL", "HLLH", "HHLL", "LLHH", "LHHL", "HHLH", // 2540
    "LHHH", "HLHH", "HHHL", "HHHH", "-2L",  "-2H",  "|2L",  "|2H", // 2548
    "0D0D", "D0D0", "0DL0", "0LD0", "0DD0", "00LD", "00DL", "00DD", // 2550
    "LD00", "DL00", "DD00", "L00D", "D00L", "D00D", "LDL0", "DLD0", // 2558
    "DDD0", "L0LD", "D0DL", "D0DD", "0DLD", "0LDL", "0DDD", "LD0D", // 2560
    "DL0L", "DD0D", "LDLD", "DLDL", "DDDD", "a",    "a",    "a",    // 2568
    "a",    "/",    "/",    "/",    "000L", "L000", "0L00", "00L0", // 2570
    "000H", "H000", "0H00", "00H0", "0H0L", "L0H0", "0L0H", "H0L0", // 2578
};

// A line's pixels across its direction: [first, last).
struct Span {
    int first;
    int last;
};

class BoxPainter
{
public:
    BoxPainter(QPainter &p, const QRect &cell, const QColor &color)
        : p(p)
        , cell(cell)
        , color(color)
        , light(std::max(1, int(std::lround(cell.width() / 9.0))))
        , cx(cell.left() + (cell.width() - light) / 2)
        , cy(cell.top() + (cell.height() - light) / 2)
    {
    }

    // Every arm is drawn from its edge toward the centre, where it meets the arms across it: a
    // single line crosses the centre to a single line opposite, stops on the nearer line across at
    // a tee and on the farther one at a corner; of a double line's two lines, the one on the side
    // of an arm across stops at its nearer line (the inside of a junction), the other goes on to the
    // opposite arm or round the corner to the farther line.
    void arms(const char *code)
    {
        const char up = code[0], right = code[1], down = code[2], left = code[3];
        arm(up, true, true, left, right, down);
        arm(down, true, false, left, right, up);
        arm(left, false, true, up, down, right);
        arm(right, false, false, up, down, left);
    }

    void dashes(bool across, int count, char weight)
    {
        const Span line = spans(weight, across ? cy : cx).front();
        const int length = across ? cell.width() : cell.height();
        for (int i = 0; i < count; ++i) {
            const int from = length * i / count;
            const int to = length * (i + 1) / count;
            const int dash = std::max(1, (to - from) * 2 / 3);
            const int start = from + (to - from - dash) / 2;
            if (across)
                fill(QRect(cell.left() + start, line.first, dash, line.last - line.first));
            else
                fill(QRect(line.first, cell.top() + start, line.last - line.first, dash));
        }
    }

    void arc(char32_t c)
    {
        // From the midpoint of one edge to that of the other, round through the centre.
        const qreal x = cx + light / 2.0;
        const qreal y = cy + light / 2.0;
        const qreal r = std::min(cell.width(), cell.height()) / 2.0;
        const bool toRight = c == 0x256D || c == 0x2570;
        const bool toDown = c == 0x256D || c == 0x256E;
        const qreal ex = toRight ? cell.right() + 1 : cell.left();
        const qreal ey = toDown ? cell.bottom() + 1 : cell.top();
        const qreal sx = toRight ? 1 : -1;
        const qreal sy = toDown ? 1 : -1;
        QPainterPath path(QPointF(ex, y));
        path.lineTo(x + sx * r, y);
        path.quadTo(QPointF(x, y), QPointF(x, y + sy * r));
        path.lineTo(x, ey);
        stroke(path);
    }

    void diagonal(char32_t c)
    {
        const QRectF box(cell.left(), cell.top(), cell.width(), cell.height());
        QPainterPath path;
        if (c != 0x2572) {
            path.moveTo(box.topRight());
            path.lineTo(box.bottomLeft());
        }
        if (c != 0x2571) {
            path.moveTo(box.topLeft());
            path.lineTo(box.bottomRight());
        }
        stroke(path);
    }

private:
    // A light line is `light` wide, a heavy one twice that about the same middle; a double line is
    // two light lines with a light line's room between them, where a light line would run.
    QVarLengthArray<Span, 2> spans(char weight, int centre) const
    {
        if (weight == 'D')
            return {Span{centre - light, centre}, Span{centre + light, centre + 2 * light}};
        if (weight == 'H') {
            const int first = centre - light / 2;
            return {Span{first, first + 2 * light}};
        }
        return {Span{centre, centre + light}};
    }

    // One arm: `vertical` for up and down, `fromStart` for up and left (drawn from the top or the
    // left edge). `lowSide` and `highSide` are the arms across it (left and right of a vertical arm,
    // up and down of a horizontal one); `opposite` the arm it may run on into.
    void arm(char weight, bool vertical, bool fromStart, char lowSide, char highSide, char opposite)
    {
        if (weight == '0')
            return;
        const int along = vertical ? cy : cx;
        const int edgeStart = vertical ? cell.top() : cell.left();
        const int edgeEnd = vertical ? cell.bottom() + 1 : cell.right() + 1;
        // Where a line that runs on to the opposite arm ends: past the centre line, into it.
        const int through = fromStart ? along + light : along;
        const auto near = [&](char across) {
            const QVarLengthArray<Span, 2> s = spans(across, along);
            return fromStart ? s.front().last : s.back().first;
        };
        const auto far = [&](char across) {
            const QVarLengthArray<Span, 2> s = spans(across, along);
            return fromStart ? s.back().last : s.front().first;
        };
        const auto farOfBoth = [&](char a, char b) {
            if (a == '0')
                return far(b);
            if (b == '0')
                return far(a);
            return fromStart ? std::max(far(a), far(b)) : std::min(far(a), far(b));
        };
        const auto nearOfBoth = [&](char a, char b) {
            if (a == '0')
                return near(b);
            if (b == '0')
                return near(a);
            return fromStart ? std::min(near(a), near(b)) : std::max(near(a), near(b));
        };

        const QVarLengthArray<Span, 2> lines = spans(weight, vertical ? cx : cy);
        for (qsizetype i = 0; i < lines.size(); ++i) {
            int stop;
            if (lines.size() == 1) {
                if (opposite != '0' && opposite != 'D')
                    stop = through;
                else if (lowSide == '0' && highSide == '0')
                    stop = through;
                else if (lowSide != '0' && highSide != '0')
                    stop = nearOfBoth(lowSide, highSide);
                else
                    stop = farOfBoth(lowSide, highSide);
            } else {
                const char own = i == 0 ? lowSide : highSide;
                const char other = i == 0 ? highSide : lowSide;
                if (own == 'D' || (own != '0' && opposite == '0'))
                    stop = near(own);
                else if (opposite != '0')
                    stop = through;
                else if (other != '0')
                    stop = far(other);
                else
                    stop = through;
            }
            const int from = fromStart ? edgeStart : stop;
            const int to = fromStart ? stop : edgeEnd;
            if (to <= from)
                continue;
            const Span across = lines[i];
            if (vertical)
                fill(QRect(across.first, from, across.last - across.first, to - from));
            else
                fill(QRect(from, across.first, to - from, across.last - across.first));
        }
    }

    void fill(const QRect &r) { p.fillRect(r.intersected(cell), color); }

    void stroke(const QPainterPath &path)
    {
        p.save();
        p.setClipRect(cell, Qt::IntersectClip);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(color, light, Qt::SolidLine, Qt::FlatCap, Qt::RoundJoin));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
        p.restore();
    }

    QPainter &p;
    const QRect cell;
    const QColor color;
    const int light;
    const int cx;
    const int cy;
};

// U+2580..U+259F: the parts of the cell filled, in eighths (left, top, right, bottom), or a shade.
void drawBlock(QPainter &p, const QRect &cell, char32_t c, const QColor &color)
{
    const int w = cell.width();
    const int h = cell.height();
    const auto part = [&](int left8, int top8, int right8, int bottom8) {
        const int x0 = cell.left() + w * left8 / 8;
        const int x1 = cell.left() + w * right8 / 8;
        const int y0 = cell.top() + h * top8 / 8;
        const int y1 = cell.top() + h * bottom8 / 8;
        p.fillRect(QRect(x0, y0, x1 - x0, y1 - y0), color);
    };
    if (c >= 0x2581 && c <= 0x2588) { // lower eighths, the last the full block
        part(0, 8 - int(c - 0x2580), 8, 8);
        return;
    }
    if (c >= 0x2589 && c <= 0x258F) { // left seven eighths down to one eighth
        part(0, 0, 8 - int(c - 0x2588), 8);
        return;
    }
    if (c >= 0x2591 && c <= 0x2593) { // light, medium and dark shade
        QColor shade = color;
        shade.setAlphaF(color.alphaF() * (c - 0x2590) / 4.0);
        p.fillRect(cell, shade);
        return;
    }
    // Quadrants: upper left, upper right, lower left, lower right.
    const auto quadrants = [&](bool ul, bool ur, bool ll, bool lr) {
        if (ul)
            part(0, 0, 4, 4);
        if (ur)
            part(4, 0, 8, 4);
        if (ll)
            part(0, 4, 4, 8);
        if (lr)
            part(4, 4, 8, 8);
    };
    switch (c) {
    case 0x2580: part(0, 0, 8, 4); break;
    case 0x2590: part(4, 0, 8, 8); break;
    case 0x2594: part(0, 0, 8, 1); break;
    case 0x2595: part(7, 0, 8, 8); break;
    case 0x2596: quadrants(false, false, true, false); break;
    case 0x2597: quadrants(false, false, false, true); break;
    case 0x2598: quadrants(true, false, false, false); break;
    case 0x2599: quadrants(true, false, true, true); break;
    case 0x259A: quadrants(true, false, false, true); break;
    case 0x259B: quadrants(true, true, true, false); break;
    case 0x259C: quadrants(true, true, false, true); break;
    case 0x259D: quadrants(false, true, false, false); break;
    case 0x259E: quadrants(false, true, true, false); break;
    case 0x259F: quadrants(false, true, true, true); break;
    default: break;
    }
}

// The powerline separators: solid and thin arrows pointing right (E0B0, E0B1) and left (E0B2, E0B3).
void drawArrow(QPainter &p, const QRect &cell, char32_t c, const QColor &color)
{
    const QRectF box(cell);
    const bool right = c == 0xE0B0 || c == 0xE0B1;
    const bool solid = c == 0xE0B0 || c == 0xE0B2;
    const QPointF tip(right ? box.right() : box.left(), box.center().y());
    const qreal back = right ? box.left() : box.right();
    QPainterPath path(QPointF(back, box.top()));
    path.lineTo(tip);
    path.lineTo(back, box.bottom());
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (solid) {
        path.closeSubpath();
        p.fillPath(path, color);
    } else {
        p.setPen(QPen(color, std::max(1.0, std::round(cell.width() / 9.0))));
        p.setBrush(Qt::NoBrush);
        p.drawPath(path);
    }
    p.restore();
}

} // namespace

bool isCellGraphic(char32_t c)
{
    return (c >= 0x2500 && c <= 0x259F) || (c >= 0xE0B0 && c <= 0xE0B3);
}

void drawCellGraphic(QPainter &painter, const QRect &cell, char32_t c, const QColor &color)
{
    if (c >= 0x2580 && c <= 0x259F) {
        drawBlock(painter, cell, c, color);
        return;
    }
    if (c >= 0xE0B0 && c <= 0xE0B3) {
        drawArrow(painter, cell, c, color);
        return;
    }
    if (c < 0x2500 || c > 0x257F)
        return;
    BoxPainter box(painter, cell, color);
    const char *code = kBoxArms[c - 0x2500];
    switch (code[0]) {
    case '-':
    case '|':
        box.dashes(code[0] == '-', code[1] - '0', code[2]);
        break;
    case 'a':
        box.arc(c);
        break;
    case '/':
        box.diagonal(c);
        break;
    default:
        box.arms(code);
        break;
    }
}

} // namespace vt
