/*
 * Paints one image scaled to the widget's size in device pixels, and keeps the scaled copy in the
 * application-wide pixmap cache so that later paints skip loading and scaling.
 */
#include "features/shell/brand_mark.h"

#include <QPainter>
#include <QPixmapCache>

namespace vt {

BrandMark::BrandMark(int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setObjectName(QStringLiteral("brandMark"));
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BrandMark::paintEvent(QPaintEvent *)
{
    // Scaled once per size and pixel ratio from the large source image.
    const qreal dpr = devicePixelRatioF();
    // Size 28 at ratio 1.5 gives 42 device pixels, so the key is "vt.brand.42".
    const int px = qRound(m_size * dpr);
    const QString key = QStringLiteral("vt.brand.%1").arg(px);
    QPixmap pm;
    if (!QPixmapCache::find(key, &pm)) {
        const QPixmap source(assetPath());
        if (source.isNull())
            return;
        pm = source.scaled(px, px, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        QPixmapCache::insert(key, pm);
    }
    // Set after the lookup because ratios can share an entry: 28 at 2 and 56 at 1 are both 56
    // pixels.
    pm.setDevicePixelRatio(dpr);
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawPixmap(QPointF(0, 0), pm);
}

} // namespace vt
