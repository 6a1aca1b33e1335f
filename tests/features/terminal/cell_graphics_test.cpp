// Lines drawn to fill their cells: each arm reaches its edge with as many lines as it has, and a
// double line's junctions leave its gap open where the glyph has one.
#include "features/terminal/cell_graphics.h"

#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace vt::cell_graphics_test {
namespace {

constexpr QSize kCell(9, 21);

QImage drawn(char32_t c)
{
    QImage image(kCell, QImage::Format_RGB32);
    image.fill(Qt::black);
    QPainter p(&image);
    drawCellGraphic(p, QRect(QPoint(0, 0), kCell), c, Qt::white);
    return image;
}

bool ink(const QImage &image, int x, int y)
{
    return qGray(image.pixel(x, y)) > 128;
}

// Separate inked runs along one edge of the cell.
int runs(const QImage &image, bool horizontalEdge, int at)
{
    int count = 0;
    bool in = false;
    const int length = horizontalEdge ? image.width() : image.height();
    for (int i = 0; i < length; ++i) {
        const bool on = horizontalEdge ? ink(image, i, at) : ink(image, at, i);
        count += on && !in;
        in = on;
    }
    return count;
}

TEST(CellGraphics, EachArmReachesItsEdgeWithItsLines)
{
    const struct {
        char32_t c;
        int up, right, down, left;
    } cases[] = {
        {U'─', 0, 1, 0, 1}, {U'│', 1, 0, 1, 0}, {U'┌', 0, 1, 1, 0}, {U'┼', 1, 1, 1, 1}, {U'┻', 1, 1, 0, 1},
        {U'╵', 1, 0, 0, 0}, {U'╼', 0, 1, 0, 1}, {U'═', 0, 2, 0, 2}, {U'║', 2, 0, 2, 0}, {U'╔', 0, 2, 2, 0},
        {U'╝', 2, 0, 0, 2}, {U'╟', 2, 1, 2, 0}, {U'╤', 0, 2, 1, 2}, {U'╪', 1, 2, 1, 2}, {U'╬', 2, 2, 2, 2},
        {U'╒', 0, 2, 1, 0}, {U'╜', 2, 0, 0, 1}, {U'╭', 0, 1, 1, 0}, {U'╯', 1, 0, 0, 1},
    };
    for (const auto &c : cases) {
        const QImage image = drawn(c.c);
        SCOPED_TRACE(QString::fromUcs4(&c.c, 1).toStdString());
        EXPECT_EQ(runs(image, true, 0), c.up);
        EXPECT_EQ(runs(image, false, kCell.width() - 1), c.right);
        EXPECT_EQ(runs(image, true, kCell.height() - 1), c.down);
        EXPECT_EQ(runs(image, false, 0), c.left);
    }
}

TEST(CellGraphics, DoubleJunctionsKeepTheirGapsOpen)
{
    // ╬ is four corners: nothing at the centre. ╟'s single arm stops at the right line, ╢'s at the
    // left one; ╫'s vertical lines run through the horizontal one.
    const int mx = kCell.width() / 2;
    const int my = kCell.height() / 2;
    EXPECT_FALSE(ink(drawn(U'╬'), mx, my));
    EXPECT_FALSE(ink(drawn(U'╟'), mx, my));
    EXPECT_TRUE(ink(drawn(U'╟'), kCell.width() - 1, my));
    EXPECT_FALSE(ink(drawn(U'╢'), mx, my));
    EXPECT_EQ(runs(drawn(U'╫'), true, my), 1); // the horizontal line across both
    EXPECT_EQ(runs(drawn(U'╫'), true, 0), 2);
    // A corner's lines meet: ╔'s outer lines join at its top left, not leaving a notch.
    const QImage corner = drawn(U'╔');
    int firstRow = -1;
    for (int y = 0; y < kCell.height() && firstRow < 0; ++y)
        if (runs(corner, true, y) > 0)
            firstRow = y;
    ASSERT_GE(firstRow, 0);
    EXPECT_EQ(runs(corner, true, firstRow), 1);
    EXPECT_EQ(runs(corner, true, kCell.height() - 1), 2);
}

TEST(CellGraphics, BlocksFillTheirPartsAndShadesTint)
{
    const struct {
        char32_t c;
        QRect filled; // in a 9 x 21 cell
    } cases[] = {
        {U'█', QRect(0, 0, 9, 21)}, {U'▀', QRect(0, 0, 9, 10)}, {U'▄', QRect(0, 10, 9, 11)},
        {U'▌', QRect(0, 0, 4, 21)}, {U'▐', QRect(4, 0, 5, 21)}, {U'▁', QRect(0, 18, 9, 3)},
        {U'▘', QRect(0, 0, 4, 10)}, {U'▗', QRect(4, 10, 5, 11)},
    };
    for (const auto &c : cases) {
        const QImage image = drawn(c.c);
        SCOPED_TRACE(QString::fromUcs4(&c.c, 1).toStdString());
        for (int y = 0; y < kCell.height(); ++y)
            for (int x = 0; x < kCell.width(); ++x)
                ASSERT_EQ(ink(image, x, y), c.filled.contains(x, y)) << x << "," << y;
    }
    // Shades lie between the ground and the colour, darker to lighter in their order.
    const int light = qGray(drawn(U'░').pixel(4, 10));
    const int medium = qGray(drawn(U'▒').pixel(4, 10));
    const int dark = qGray(drawn(U'▓').pixel(4, 10));
    EXPECT_TRUE(0 < light && light < medium && medium < dark && dark < 255) << light << " " << medium << " " << dark;
}

TEST(CellGraphics, OnlyLinesBlocksAndArrowsAreDrawnSo)
{
    for (const char32_t c : {U'─', U'╿', U'▀', U'▟', U'\uE0B0', U'\uE0B3'})
        EXPECT_TRUE(isCellGraphic(c));
    for (const char32_t c : {U'a', U'가', U'→', U'\u24FF', U'\u25A0', U'\uE0B4', U'\u2800'})
        EXPECT_FALSE(isCellGraphic(c));
}

} // namespace
} // namespace vt::cell_graphics_test
