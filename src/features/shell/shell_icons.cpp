/*
 * Draws the shell's icons as vector strokes, so they stay sharp at any size. paintShellIcon() maps
 * a 24 by 24 grid onto the centre of the target box, sets up one round-capped pen and then runs
 * the branch for the requested icon; spark(), gear() and cloud() supply the shapes too long to
 * write inline. shellIcon() wraps that painter in a QIcon, and iconOf() maps a menu entry to its
 * icon. Coordinates in the branches are grid units with y pointing down.
 */
#include "features/shell/shell_icons.h"

#include "ui/theme/painting.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

#include <cmath>
#include <numbers>

namespace vt {

namespace {

// A four-pointed spark with pinched sides, centred at `c`, reaching `r` along both axes.
QPainterPath spark(QPointF c, qreal r)
{
    // The control points sit this close to the centre, which pulls the sides inwards. With r = 8
    // around (10.5, 13), k is 2.4 and the first curve runs from (10.5, 5) through the controls
    // (11.7, 10.6) and (12.9, 11.8) to (18.5, 13).
    const qreal k = r * 0.3;
    QPainterPath p;
    p.moveTo(c.x(), c.y() - r);
    p.cubicTo(c.x() + k * 0.5, c.y() - k, c.x() + k, c.y() - k * 0.5, c.x() + r, c.y());
    p.cubicTo(c.x() + k, c.y() + k * 0.5, c.x() + k * 0.5, c.y() + k, c.x(), c.y() + r);
    p.cubicTo(c.x() - k * 0.5, c.y() + k, c.x() - k, c.y() + k * 0.5, c.x() - r, c.y());
    p.cubicTo(c.x() - k, c.y() - k * 0.5, c.x() - k * 0.5, c.y() - k, c.x(), c.y() - r);
    p.closeSubpath();
    return p;
}

QPainterPath gear()
{
    // Eight rounded teeth around a ring, and the axle hole.
    constexpr int teeth = 8;
    constexpr qreal outer = 10.0, inner = 7.6, c = 12.0;
    QPainterPath p;
    // Four points make one tooth: steps 1 and 2 lie on the outer radius, steps 0 and 3 on the
    // inner one. That gives 32 points, 11.25 degrees apart.
    for (int i = 0; i < teeth * 4; ++i) {
        // The half step makes the outline symmetrical about the vertical: the first and last
        // points lie 5.625 degrees either side of straight up, so a gap is at the top and the
        // first tooth is centred 22.5 degrees clockwise from it.
        const qreal a = (i + 0.5) * 2 * std::numbers::pi / (teeth * 4) - std::numbers::pi / 2;
        const bool top = (i % 4) == 1 || (i % 4) == 2;
        const qreal r = top ? outer : inner;
        const QPointF pt(c + r * std::cos(a), c + r * std::sin(a));
        if (i == 0)
            p.moveTo(pt);
        else
            p.lineTo(pt);
    }
    p.closeSubpath();
    // A second subpath; with no brush set it is drawn as a plain circle.
    p.addEllipse(QPointF(c, c), 3.1, 3.1);
    return p;
}

QPainterPath cloud()
{
    // Both circles and the rectangle between their centres end at y = 19 (12.5 + 6.5 and 14.75 +
    // 4.25), which gives the cloud a flat base.
    QPainterPath big, small, base;
    big.addEllipse(QPointF(9.5, 12.5), 6.5, 6.5);
    small.addEllipse(QPointF(17, 14.75), 4.25, 4.25);
    base.addRect(QRectF(9.5, 12.5, 7.5, 6.5));
    // Uniting the shapes removes the outlines inside the cloud, which would show because the icon
    // is stroked and not filled.
    QPainterPath shape = big.united(small).united(base);
    QPainterPath clip;
    clip.addRect(QRectF(0, 0, 24, 19));
    return shape.intersected(clip).simplified();
}

} // namespace

void paintShellIcon(QPainter &painter, ShellIcon icon, const QRectF &box, const QColor &color)
{
    // Paired with the restore() at the end, so the caller's transform, pen, brush and render hints
    // come back unchanged. A branch must leave the switch with break, not return.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // The shorter side sets the size and the icon is centred on the other: in a 30 by 20 box it is
    // 20 wide and starts 5 from the left edge.
    const qreal s = std::min(box.width(), box.height());
    painter.translate(box.center().x() - s / 2, box.center().y() - s / 2);
    painter.scale(s / 24.0, s / 24.0);
    // Thinner strokes look heavier at small sizes: keep about 1.4 device-independent points.
    const qreal stroke = std::clamp(1.45 * 24.0 / s, 1.6, 2.2);
    // The width is in grid units and scales with the icon. At size 18 it is 1.93 units, or 1.45 on
    // screen; at 12 the upper limit of 2.2 gives 1.1, and at 24 the lower limit of 1.6 gives 1.6.
    QPen pen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    switch (icon) {
    case ShellIcon::dashboard:
        // Two columns with the tall and short tiles swapped; 9 + 3 + 5 and 5 + 3 + 9 both span 3.5
        // to 20.5, so the columns align at top and bottom.
        painter.drawRoundedRect(QRectF(3.5, 3.5, 7, 9), 1.8, 1.8);
        painter.drawRoundedRect(QRectF(13.5, 3.5, 7, 5), 1.8, 1.8);
        painter.drawRoundedRect(QRectF(13.5, 11.5, 7, 9), 1.8, 1.8);
        painter.drawRoundedRect(QRectF(3.5, 15.5, 7, 5), 1.8, 1.8);
        break;
    case ShellIcon::terminal: {
        painter.drawRoundedRect(QRectF(2.75, 4, 18.5, 16), 3, 3);
        QPainterPath chevron;
        chevron.moveTo(7, 9.5);
        chevron.lineTo(10, 12);
        chevron.lineTo(7, 14.5);
        painter.drawPath(chevron);
        painter.drawLine(QPointF(12.5, 15), QPointF(16.5, 15));
        break;
    }
    case ShellIcon::hosts:
        painter.drawRoundedRect(QRectF(3.5, 3.5, 17, 7), 2, 2);
        painter.drawRoundedRect(QRectF(3.5, 13.5, 17, 7), 2, 2);
        painter.drawLine(QPointF(7, 7), QPointF(7.01, 7));
        painter.drawLine(QPointF(7, 17), QPointF(7.01, 17));
        painter.drawLine(QPointF(10.5, 7), QPointF(10.51, 7));
        painter.drawLine(QPointF(10.5, 17), QPointF(10.51, 17));
        break;
    case ShellIcon::cloud:
        painter.drawPath(cloud());
        break;
    case ShellIcon::agent:
        painter.drawPath(spark(QPointF(10.5, 13), 8));
        painter.drawPath(spark(QPointF(18.5, 5.5), 2.6));
        break;
    case ShellIcon::logs:
        painter.drawRoundedRect(QRectF(4.5, 3, 15, 18), 2.5, 2.5);
        painter.drawLine(QPointF(8.5, 8), QPointF(15.5, 8));
        painter.drawLine(QPointF(8.5, 12), QPointF(15.5, 12));
        painter.drawLine(QPointF(8.5, 16), QPointF(12.5, 16));
        break;
    case ShellIcon::settings:
        painter.drawPath(gear());
        break;
    case ShellIcon::sidePanel:
        painter.drawRoundedRect(QRectF(3, 4, 18, 16), 3, 3);
        painter.drawLine(QPointF(9.5, 4), QPointF(9.5, 20));
        break;
    case ShellIcon::check: {
        // The stroke is limited to 2.2 above, so the tick is drawn at 2.6 whatever the size. The
        // painter keeps its own copy of the pen, so the changed one has to be set again.
        pen.setWidthF(std::max(stroke, 2.6));
        painter.setPen(pen);
        QPainterPath mark;
        mark.moveTo(5.5, 12.5);
        mark.lineTo(10, 17);
        mark.lineTo(18.5, 7.5);
        painter.drawPath(mark);
        break;
    }
    case ShellIcon::plus:
        painter.drawLine(QPointF(12, 5), QPointF(12, 19));
        painter.drawLine(QPointF(5, 12), QPointF(19, 12));
        break;
    case ShellIcon::warning: {
        QPainterPath triangle;
        triangle.moveTo(12, 3.5);
        triangle.lineTo(21.5, 20);
        triangle.lineTo(2.5, 20);
        triangle.closeSubpath();
        painter.drawPath(triangle);
        painter.drawLine(QPointF(12, 9.5), QPointF(12, 14));
        painter.drawLine(QPointF(12, 17), QPointF(12.01, 17));
        break;
    }
    case ShellIcon::download: {
        painter.drawLine(QPointF(12, 3.5), QPointF(12, 14.5));
        QPainterPath head;
        // The arrowhead's tip is the end of the shaft, (12, 14.5), so the two must move together.
        head.moveTo(7.5, 10);
        head.lineTo(12, 14.5);
        head.lineTo(16.5, 10);
        painter.drawPath(head);
        QPainterPath tray;
        tray.moveTo(4, 15);
        tray.lineTo(4, 19.5);
        tray.lineTo(20, 19.5);
        tray.lineTo(20, 15);
        painter.drawPath(tray);
        break;
    }
    case ShellIcon::printer:
        painter.drawPolyline(QPolygonF({QPointF(7, 9), QPointF(7, 3.5), QPointF(17, 3.5), QPointF(17, 9)}));
        // The body stops at the sheet coming out of it, so the icon stays one colour of lines.
        painter.drawPolyline(QPolygonF(
            {QPointF(7, 17), QPointF(3.5, 17), QPointF(3.5, 9), QPointF(20.5, 9), QPointF(20.5, 17), QPointF(17, 17)}));
        painter.drawRect(QRectF(7, 13.5, 10, 7));
        break;
    case ShellIcon::copy:
        painter.drawRoundedRect(QRectF(8.5, 8.5, 12, 12), 2, 2);
        // The sheet behind is left open where the front one would cover it: its ends stop at 5.5,
        // three units short of the front sheet's edge at 8.5.
        painter.drawPolyline(QPolygonF(
            {QPointF(5.5, 15.5), QPointF(3.5, 15.5), QPointF(3.5, 3.5), QPointF(15.5, 3.5), QPointF(15.5, 5.5)}));
        break;
    case ShellIcon::file: {
        QPainterPath page;
        page.moveTo(14, 3);
        page.lineTo(6, 3);
        page.lineTo(6, 21);
        page.lineTo(18, 21);
        page.lineTo(18, 7);
        // Closing the path draws the slanted corner from (18, 7) back to (14, 3); the polyline
        // after it adds the fold.
        page.closeSubpath();
        painter.drawPath(page);
        painter.drawPolyline(QPolygonF({QPointF(14, 3), QPointF(14, 7), QPointF(18, 7)}));
        break;
    }
    case ShellIcon::search:
        painter.drawEllipse(QPointF(10.5, 10.5), 6.5, 6.5);
        painter.drawLine(QPointF(15.5, 15.5), QPointF(20.5, 20.5));
        break;
    case ShellIcon::sync: {
        const QRectF ring(4.5, 4.5, 15, 15);
        // drawArc() counts in sixteenths of a degree, counterclockwise from three o'clock. The
        // arcs cover 100 to 250 and 280 to 70 degrees, leaving two gaps of 30.
        painter.drawArc(ring, 100 * 16, 150 * 16);
        painter.drawArc(ring, 280 * 16, 150 * 16);
        painter.drawPolyline(QPolygonF({QPointF(16, 2.5), QPointF(18.6, 5.2), QPointF(15.6, 7.4)}));
        // The first arrowhead turned half way round the centre (12, 12): (16, 2.5) becomes (8,
        // 21.5). Change both together to keep the icon symmetrical.
        painter.drawPolyline(QPolygonF({QPointF(8, 21.5), QPointF(5.4, 18.8), QPointF(8.4, 16.6)}));
        break;
    }
    case ShellIcon::syncOff:
        painter.drawPath(cloud());
        painter.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 21));
        break;
    case ShellIcon::globe:
        painter.drawEllipse(QPointF(12, 12), 9, 9);
        painter.drawEllipse(QPointF(12, 12), 4, 9);
        painter.drawLine(QPointF(3, 12), QPointF(21, 12));
        break;
    case ShellIcon::timer:
        painter.drawEllipse(QPointF(12, 13), 8, 8);
        painter.drawLine(QPointF(12, 13), QPointF(12, 8.5));
        painter.drawLine(QPointF(12, 13), QPointF(15, 15));
        painter.drawLine(QPointF(9.5, 2.5), QPointF(14.5, 2.5));
        break;
    case ShellIcon::close:
        painter.drawLine(QPointF(6, 6), QPointF(18, 18));
        painter.drawLine(QPointF(18, 6), QPointF(6, 18));
        break;
    case ShellIcon::keyboard:
        painter.drawRoundedRect(QRectF(2.5, 6, 19, 12.5), 2.5, 2.5);
        for (qreal x : {6.5, 10.2, 13.8, 17.5})
            painter.drawLine(QPointF(x, 10), QPointF(x + 0.01, 10));
        painter.drawLine(QPointF(8, 14.5), QPointF(16, 14.5));
        break;
    case ShellIcon::person:
        painter.drawEllipse(QPointF(12, 8.5), 4, 4);
        // The arc's box reaches below the grid to y = 27, but just the upper half is drawn, so the
        // shoulders end at y = 20.5.
        painter.drawArc(QRectF(4.5, 14, 15, 13), 0, 180 * 16);
        break;
    case ShellIcon::lock:
        painter.drawRoundedRect(QRectF(4.5, 10.5, 15, 10.5), 2.5, 2.5);
        // The upper half of this ellipse ends at y = 9, where the two short lines take over and
        // carry the shackle down to the body at 10.5.
        painter.drawArc(QRectF(8, 3.5, 8, 11), 0, 180 * 16);
        painter.drawLine(QPointF(8, 9), QPointF(8, 10.5));
        painter.drawLine(QPointF(16, 9), QPointF(16, 10.5));
        painter.drawLine(QPointF(12, 14.5), QPointF(12, 17));
        break;
    case ShellIcon::history: {
        QPainterPath arc;
        // Moves to the arc's start first; arcTo() alone would draw a line to it from the path's
        // origin. Path angles are whole degrees here, unlike drawArc(), and the negative sweep
        // runs clockwise, leaving a gap of 40 degrees on the left.
        arc.arcMoveTo(QRectF(3.5, 3.5, 17, 17), 160);
        arc.arcTo(QRectF(3.5, 3.5, 17, 17), 160, -320);
        painter.drawPath(arc);
        painter.drawPolyline(QPolygonF({QPointF(3, 6.5), QPointF(4.1, 10.4), QPointF(8, 9.5)}));
        painter.drawPolyline(QPolygonF({QPointF(12, 7.5), QPointF(12, 12), QPointF(15, 14)}));
        break;
    }
    case ShellIcon::trash:
        painter.drawLine(QPointF(4, 6.5), QPointF(20, 6.5));
        painter.drawPolyline(QPolygonF({QPointF(9, 6.5), QPointF(9, 3.5), QPointF(15, 3.5), QPointF(15, 6.5)}));
        painter.drawPolyline(QPolygonF({QPointF(6, 6.5), QPointF(7, 20.5), QPointF(17, 20.5), QPointF(18, 6.5)}));
        painter.drawLine(QPointF(10.5, 10.5), QPointF(10.5, 16.5));
        painter.drawLine(QPointF(13.5, 10.5), QPointF(13.5, 16.5));
        break;
    case ShellIcon::more:
        // The one icon that is filled: the brush replaces the pen, so the dots keep their radius
        // of 1.8 whatever the stroke width.
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        for (qreal x : {5.5, 12.0, 18.5})
            painter.drawEllipse(QPointF(x, 12), 1.8, 1.8);
        break;
    case ShellIcon::eye:
    case ShellIcon::eyeOff: {
        QPainterPath lid;
        // A quadratic curve reaches half way to its control point, so the lids peak at y = 7 and y
        // = 17, not at 2 and 22.
        lid.moveTo(2.5, 12);
        lid.quadTo(12, 2, 21.5, 12);
        lid.quadTo(12, 22, 2.5, 12);
        painter.drawPath(lid);
        painter.drawEllipse(QPointF(12, 12), 3.2, 3.2);
        if (icon == ShellIcon::eyeOff)
            painter.drawLine(QPointF(4, 20), QPointF(20, 4));
        break;
    }
    case ShellIcon::clipboard:
        painter.drawRoundedRect(QRectF(5, 5, 14, 16), 2, 2);
        painter.drawRoundedRect(QRectF(8.5, 3, 7, 4), 1, 1);
        break;
    case ShellIcon::key:
        painter.drawEllipse(QPointF(8, 12), 4.5, 4.5);
        painter.drawLine(QPointF(12.5, 12), QPointF(21, 12));
        painter.drawLine(QPointF(17.5, 12), QPointF(17.5, 15.5));
        painter.drawLine(QPointF(20.5, 12), QPointF(20.5, 14.5));
        break;
    }
    painter.restore();
}

QIcon shellIcon(ShellIcon icon)
{
    // The lambda captures the icon by value, so it does not depend on this call's argument still
    // being there when it paints.
    return paintedIcon([icon](QPainter &p, const QRectF &box) { paintShellIcon(p, icon, box, Qt::black); },
                       QStringLiteral("vt.shell"));
}

ShellIcon iconOf(AppMenu menu)
{
    switch (menu) {
    case AppMenu::dashboard:
        return ShellIcon::dashboard;
    case AppMenu::terminal:
        return ShellIcon::terminal;
    case AppMenu::hosts:
        return ShellIcon::hosts;
    case AppMenu::cloud:
        return ShellIcon::cloud;
    case AppMenu::ai:
        return ShellIcon::agent;
    case AppMenu::logs:
        return ShellIcon::logs;
    case AppMenu::settings:
        // Leaves the switch for the return below, which also answers for a value outside the enum.
        // Without a default label, compilers that check enum switches can point out a new menu
        // entry that has no icon here.
        break;
    }
    return ShellIcon::settings;
}

} // namespace vt
