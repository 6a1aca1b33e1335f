/*
 * Paints shadows, bordered boxes and code-drawn icons. For a shadow, shadowShape applies offset
 * and spread, renderShadow rasterises and blurs the result, and paintBoxShadows draws that image
 * from a shared cache, whole or stretched from a small tile. For icons, an engine runs a paint
 * function at the size asked for, and tintedIcon recolours the pixels afterwards. paintBoxShadows,
 * paintRoundedBox and paintKitIcon leave the caller's painter state as they found it.
 */
#include "ui/theme/painting.h"

#include <QCache>
#include <QIconEngine>
#include <QImage>
#include <QPainter>
#include <QPainterPath>

#include <array>
#include <cmath>
#include <vector>

namespace vt {

namespace {

// The toolkit's conversion from a blur radius to a Gaussian sigma.
qreal sigmaOf(qreal blurRadius)
{
    // A blur radius of 16 gives 16 × 0.57735 + 0.5, about 9.74. Zero or less gives 0, which
    // paintBoxShadows takes as "no blur".
    return blurRadius > 0 ? blurRadius * 0.57735 + 0.5 : 0;
}

// Three box blurs approximate a Gaussian (one pass each way per box) on an 8-bit alpha image.
void boxBlurAlpha(QImage &img, int radius)
{
    if (radius < 1)
        return;
    const int w = img.width();
    const int h = img.height();
    // One scratch line serves rows and columns, so it has the longer side's length. The copy is
    // needed because the sums must read values not yet overwritten.
    std::vector<int> line(std::max(w, h));
    const int window = 2 * radius + 1;
    auto pass = [&](auto get, auto set, int len, int count) {
        for (int k = 0; k < count; ++k) {
            for (int i = 0; i < len; ++i)
                line[i] = get(k, i);
            int sum = 0;
            // Positions past either end read the edge pixel. With radius 1 and the values 10, 40,
            // 70, the first sum is 10 + 10 + 40 = 60, so 20 is written.
            for (int i = -radius; i <= radius; ++i)
                sum += line[std::clamp(i, 0, len - 1)];
            for (int i = 0; i < len; ++i) {
                set(k, i, sum / window);
                // Slides the window by one: the entering value is added and the leaving one taken
                // off, so the cost per pixel doesn't grow with the radius. In the example, 60 + 70
                // - 10 = 120 gives 40.
                sum += line[std::clamp(i + radius + 1, 0, len - 1)] - line[std::clamp(i - radius, 0, len - 1)];
            }
        }
    };
    for (int n = 0; n < 3; ++n) {
        pass([&](int y, int x) { return int(img.constScanLine(y)[x]); },
             [&](int y, int x, int v) { img.scanLine(y)[x] = uchar(v); }, w, h);
        pass([&](int x, int y) { return int(img.constScanLine(y)[x]); },
             [&](int x, int y, int v) { img.scanLine(y)[x] = uchar(v); }, h, w);
    }
}

struct ShadowImage {
    QImage image;
    QPointF origin; // top-left relative to the shadow shape's top-left
};

ShadowImage renderShadow(QSizeF shape, qreal radius, qreal sigma, const QColor &color)
{
    // Room for the blur to fade out on each side: sigma 9.74 gives ceil(29.2) = 30, so the image
    // is 60 wider and higher than the shape.
    const int margin = int(std::ceil(sigma * 3));
    const QSize size(int(std::ceil(shape.width())) + 2 * margin, int(std::ceil(shape.height())) + 2 * margin);
    QImage alpha(size, QImage::Format_Alpha8);
    alpha.fill(0);
    {
        QPainter p(&alpha);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0, 255));
        p.drawRoundedRect(QRectF(QPointF(margin, margin), shape), radius, radius);
    }
    // Box width for a Gaussian of sigma over three passes.
    boxBlurAlpha(alpha, int(std::lround(sigma * 0.9)));
    QImage out(size, QImage::Format_ARGB32_Premultiplied);
    // Starts as a solid sheet of the shadow colour, which DestinationIn then scales by the blurred
    // alpha; a translucent colour keeps its own alpha as a factor.
    out.fill(color);
    {
        QPainter p(&out);
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(0, 0, alpha);
    }
    return {out, QPointF(-margin, -margin)};
}

// The rounded box one shadow blurs: the box moved by the offset and grown by the spread.
struct ShadowShape {
    QRectF box;
    qreal radius;
    qreal sigma;
};

ShadowShape shadowShape(const QRectF &box, qreal radius, const BoxShadow &s)
{
    // A negative spread shrinks the box and its corners: with spread -4, a 100 by 40 box becomes
    // 92 by 32 and radius 8 becomes 4. The radius never drops below zero.
    return {box.translated(s.offset).adjusted(-s.spreadRadius, -s.spreadRadius, s.spreadRadius, s.spreadRadius),
            std::max<qreal>(0, radius + s.spreadRadius), sigmaOf(s.blurRadius)};
}

// Lets QIcon draw through a paint function. Mode and state have no effect on the drawing, so a
// disabled look must come from the control.
class PaintedIconEngine : public QIconEngine
{
public:
    PaintedIconEngine(std::function<void(QPainter &, const QRectF &)> paint, QString key)
        : m_paint(std::move(paint))
        , m_key(std::move(key))
    {
    }
    void paint(QPainter *painter, const QRect &rect, QIcon::Mode, QIcon::State) override
    {
        m_paint(*painter, QRectF(rect));
    }
    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1);
    }
    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        // Painting happens in raw pixels, and the ratio is set only afterwards; set earlier, it
        // would make the painter scale a second time. Size 16 at scale 2 gives 32 pixels shown as
        // 16.
        QPixmap pm(size * scale);
        pm.fill(Qt::transparent);
        {
            QPainter p(&pm);
            paint(&p, QRect(QPoint(0, 0), size * scale), mode, state);
        }
        pm.setDevicePixelRatio(scale);
        return pm;
    }
    QIconEngine *clone() const override { return new PaintedIconEngine(m_paint, m_key); }
    QString key() const override { return m_key; }

private:
    std::function<void(QPainter &, const QRectF &)> m_paint;
    QString m_key;
};

} // namespace

QIcon paintedIcon(std::function<void(QPainter &, const QRectF &)> paint, const QString &key)
{
    // The QIcon takes ownership of the engine.
    return QIcon(new PaintedIconEngine(std::move(paint), key));
}

QIcon kitIcon(KitIcon icon)
{
    return paintedIcon([icon](QPainter &p, const QRectF &box) { paintKitIcon(p, icon, box, Qt::black); },
                       QStringLiteral("vt.kit"));
}

QImage boxShadowImage(QSizeF size, qreal radius, const BoxShadow &shadow, QPointF *origin)
{
    const ShadowShape shape = shadowShape(QRectF(QPointF(), size), radius, shadow);
    ShadowImage image = renderShadow(shape.box.size(), shape.radius, shape.sigma, shadow.color);
    // Shape position and blur margin add up: with offset (0, 4), blur 16 and spread -4, the origin
    // is (4, 8) + (-30, -30) = (-26, -22).
    if (origin)
        *origin = shape.box.topLeft() + image.origin;
    return image.image;
}

qreal shadowExtent(const QList<BoxShadow> &shadows)
{
    qreal extent = 0;
    for (const BoxShadow &s : shadows) {
        // One reach covers all sides, so it uses the larger offset component: blur 16, spread -4
        // and offset (0, 4) give 30 - 4 + 4 = 30.
        const qreal reach = std::ceil(sigmaOf(s.blurRadius) * 3) + s.spreadRadius
                            + std::max(std::abs(s.offset.x()), std::abs(s.offset.y()));
        extent = std::max(extent, reach);
    }
    return extent;
}

void paintBoxShadows(QPainter &painter, const QRectF &box, qreal radius, const QList<BoxShadow> &shadows)
{
    // Shared by all calls without a lock, so they must come from one thread. Each entry costs 1,
    // which allows 64 images.
    static QCache<QString, ShadowImage> cache(64);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    for (const BoxShadow &s : shadows) {
        const auto [shape, r, sigma] = shadowShape(box, radius, s);
        if (shape.isEmpty() || s.color.alpha() == 0)
            continue;
        // An unblurred shadow is filled directly as a whole shape and never enters the cache.
        if (sigma <= 0) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(s.color);
            painter.drawRoundedRect(shape, r, r);
            continue;
        }
        // A box larger than its corners and its blur need is drawn from the shadow of the smallest
        // such box, its corners as they are and its middle row and column stretched: the blur of a
        // straight edge is the same all along it, so the pixels are too. A window's every size
        // would otherwise render (tens of milliseconds for a page) and keep an image of its own.
        const int margin = int(std::ceil(sigma * 3));
        // Each side needs the blur margin plus the corner, with one pixel between to stretch.
        // Margin 30 and radius 4 give 2 × 34 + 1 = 69, so a 92 by 32 shape is drawn whole and a
        // 300 by 200 one is sliced.
        const qreal least = 2 * (margin + std::ceil(r)) + 1;
        const bool whole = shape.topLeft() == shape.topLeft().toPoint() && shape.size() == shape.size().toSize();
        const bool sliced = whole && shape.width() > least && shape.height() > least;
        const QSizeF rendered = sliced ? QSizeF(least, least) : shape.size();
        // The key uses the rendered size, not the real one, so sliced boxes that share radius,
        // sigma and colour share one image whatever their size.
        const QString key = QStringLiteral("%1x%2/%3/%4/%5") .arg(rendered.width()).arg(rendered.height()).arg(r).arg(sigma).arg(s.color.rgba());
        ShadowImage *img = cache.object(key);
        if (!img) {
            img = new ShadowImage(renderShadow(rendered, r, sigma, s.color));
            // The cache owns the image from here. Its cost is below the limit, so insert doesn't
            // delete it at once and the pointer can be used below.
            cache.insert(key, img, 1);
        }
        if (!sliced) {
            painter.drawImage(shape.topLeft() + img->origin, img->image);
            continue;
        }
        const QPoint at = (shape.topLeft() + img->origin).toPoint();
        const QSize full = shape.size().toSize() + QSize(2 * margin, 2 * margin);
        // The tile's width is odd, which leaves exactly one middle line: 69 + 60 = 129 gives end
        // 64, with the middle at 64 and the far end from 65.
        const int end = (img->image.width() - 1) / 2; // the corner's extent; the next row and column repeat
        // One axis in three: the near end, the repeated middle, the far end; where each comes from in
        // the small shadow and where it goes, as start and length.
        struct Span {
            int from, fromLength, to, toLength;
        };
        // A 300-wide shape has the full length 360: the middle covers 232 pixels from 64, and the
        // far end starts at 296. Slicing requires a shape larger than the tile's, so the middle is
        // never empty.
        const auto spans = [end](int length) {
            return std::array<Span, 3>{
                {{0, end, 0, end}, {end, 1, end, length - 2 * end}, {end + 1, end, length - end, end}}};
        };
        for (const Span &y : spans(full.height()))
            for (const Span &x : spans(full.width()))
                painter.drawImage(QRect(at.x() + x.to, at.y() + y.to, x.toLength, y.toLength), img->image,
                                  QRect(x.from, y.from, x.fromLength, y.fromLength));
    }
    painter.restore();
}

void paintRoundedBox(QPainter &painter, const QRectF &box, qreal radius, const QColor &fill, const QColor &border,
                     qreal borderWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    if (fill.isValid() && fill.alpha() > 0) {
        painter.setBrush(fill);
        painter.drawRoundedRect(box, radius, radius);
    }
    if (border.isValid() && border.alpha() > 0 && borderWidth > 0) {
        // Outer minus inner rounded rectangle: a translucent border never doubles up.
        QPainterPath ring;
        ring.setFillRule(Qt::OddEvenFill);
        ring.addRoundedRect(box, radius, radius);
        // The inner corner is smaller by the border width, so the border stays equally thick
        // around the bend: radius 8 with width 1 gives 7.
        const qreal inner = std::max<qreal>(0, radius - borderWidth);
        ring.addRoundedRect(box.adjusted(borderWidth, borderWidth, -borderWidth, -borderWidth), inner, inner);
        painter.setBrush(border);
        painter.drawPath(ring);
    }
    painter.restore();
}

QPixmap tintedIcon(const QIcon &icon, int size, const QColor &color, qreal devicePixelRatio)
{
    QPixmap src = icon.pixmap(QSize(size, size), devicePixelRatio);
    if (src.isNull())
        return src;
    QImage img = src.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
    {
        QPainter p(&img);
        // SourceIn keeps the icon's alpha and replaces its colour, so soft edges survive and the
        // original colours are lost.
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(img.rect(), color);
    }
    QPixmap out = QPixmap::fromImage(img);
    out.setDevicePixelRatio(src.devicePixelRatio());
    return out;
}

void paintKitIcon(QPainter &painter, KitIcon icon, const QRectF &box, const QColor &color)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    // Icons use the largest centred square, so a wide or tall box doesn't distort them.
    const qreal s = std::min(box.width(), box.height());
    const QRectF r(box.center() - QPointF(s / 2, s / 2), QSizeF(s, s));
    switch (icon) {
    case KitIcon::help: {
        // A ring with a question mark.
        const qreal stroke = std::max<qreal>(1.1, s / 11);
        painter.setPen(QPen(color, stroke));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(
            r.adjusted(stroke / 2 + s * 0.04, stroke / 2 + s * 0.04, -stroke / 2 - s * 0.04, -stroke / 2 - s * 0.04));
        QPainterPath q;
        const QPointF c = r.center();
        q.moveTo(c.x() - s * 0.15, c.y() - s * 0.1);
        q.cubicTo(c.x() - s * 0.15, c.y() - s * 0.3, c.x() + s * 0.17, c.y() - s * 0.3, c.x() + s * 0.15,
                  c.y() - s * 0.1);
        q.cubicTo(c.x() + s * 0.14, c.y() + s * 0.02, c.x(), c.y() + s * 0.0, c.x(), c.y() + s * 0.12);
        QPen pen(color, stroke);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        painter.drawPath(q);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(QPointF(c.x(), c.y() + s * 0.25), stroke * 0.7, stroke * 0.7);
        break;
    }
    case KitIcon::stop: {
        // An octagon with a bar: the sign for stopping.
        QPainterPath oct;
        const qreal inset = s * 0.06;
        const QRectF o = r.adjusted(inset, inset, -inset, -inset);
        // The factor is 1 - 1/√2, which makes all eight sides equal: the straight ones keep 1 - 2
        // × 0.2929 = 0.414 of the width, and the cuts are 0.2929 × √2 = 0.414.
        const qreal k = o.width() * 0.2929;
        oct.moveTo(o.left() + k, o.top());
        oct.lineTo(o.right() - k, o.top());
        oct.lineTo(o.right(), o.top() + k);
        oct.lineTo(o.right(), o.bottom() - k);
        oct.lineTo(o.right() - k, o.bottom());
        oct.lineTo(o.left() + k, o.bottom());
        oct.lineTo(o.left(), o.bottom() - k);
        oct.lineTo(o.left(), o.top() + k);
        oct.closeSubpath();
        const qreal stroke = std::max<qreal>(1.2, s / 10);
        painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(oct);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        const qreal bw = o.width() * 0.42, bh = stroke * 1.1;
        painter.drawRoundedRect(QRectF(o.center().x() - bw / 2, o.center().y() - bh / 2, bw, bh), bh / 2, bh / 2);
        break;
    }
    case KitIcon::chevron:
    case KitIcon::minus:
    case KitIcon::plus:
    case KitIcon::close:
    case KitIcon::check:
    case KitIcon::edit: {
        // Line icons on a 24-unit grid, stroked about 1.5 wide at 14.
        painter.translate(r.topLeft());
        painter.scale(s / 24, s / 24);
        // The width is in grid units, which the scale turns into pixels. At s = 14, 2.66 is held
        // to 2.6, about 1.52 pixels; at s = 24, 1.55 is raised to 1.9.
        const qreal stroke = std::clamp(1.55 * 24 / s, 1.9, 2.6);
        painter.setPen(QPen(color, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        QPainterPath path;
        switch (icon) {
        case KitIcon::chevron:
            path.moveTo(6.5, 9.25);
            path.lineTo(12, 14.75);
            path.lineTo(17.5, 9.25);
            break;
        case KitIcon::plus:
            path.moveTo(12, 5.5);
            path.lineTo(12, 18.5);
            // The plus adds its upright, then shares the bar of the minus.
            [[fallthrough]];
        case KitIcon::minus:
            path.moveTo(5.5, 12);
            path.lineTo(18.5, 12);
            break;
        case KitIcon::close:
            path.moveTo(6.5, 6.5);
            path.lineTo(17.5, 17.5);
            path.moveTo(17.5, 6.5);
            path.lineTo(6.5, 17.5);
            break;
        case KitIcon::check:
            path.moveTo(5, 12.5);
            path.lineTo(9.75, 17.25);
            path.lineTo(19, 7);
            break;
        case KitIcon::edit:
            // A pencil from the lower left to the upper right, and the line under it.
            path.moveTo(4.5, 19.5);
            path.lineTo(5.25, 15.5);
            path.lineTo(15.5, 5.25);
            path.quadTo(17, 3.75, 18.5, 5.25);
            path.quadTo(20.25, 7, 18.75, 8.5);
            path.lineTo(8.5, 18.75);
            path.closeSubpath();
            // A separate short stroke across the shaft near its upper end.
            path.moveTo(13.75, 7);
            path.lineTo(17, 10.25);
            break;
        default:
            break;
        }
        painter.drawPath(path);
        break;
    }
    }
    painter.restore();
}

} // namespace vt
