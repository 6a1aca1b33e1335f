#include "ui/kit/box_shadow_effect.h"

#include "ui/theme/painting.h"

#include <QPainter>

#include <cmath>

namespace vt {

BoxShadowEffect::BoxShadowEffect(qreal radius, QObject *parent)
    : QGraphicsEffect(parent)
    , m_radius(radius)
{
}

void BoxShadowEffect::setShadows(const QList<BoxShadow> &shadows)
{
    if (shadows == m_shadows)
        return;
    m_shadows = shadows;
    // Repaints the parent where the old and new reach lie.
    updateBoundingRect();
}

QRectF BoxShadowEffect::boundingRectFor(const QRectF &rect) const
{
    const qreal e = shadowExtent(m_shadows);
    return rect.adjusted(-e, -e, e, e);
}

void BoxShadowEffect::draw(QPainter *painter)
{
    // In device coordinates, as the toolkit's own shadow effect draws: drawing the source in logical
    // coordinates puts a nested widget at twice its offset when a widget tree is rendered into an
    // image.
    QPoint offset;
    const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, NoPad);
    if (pixmap.isNull())
        return;
    const QTransform world = painter->worldTransform();
    const qreal scale = std::sqrt(std::abs(world.determinant()));
    painter->setWorldTransform(QTransform());
    if (!m_shadows.isEmpty()) {
        QList<BoxShadow> shadows = m_shadows;
        for (BoxShadow &s : shadows) {
            s.offset *= scale;
            s.blurRadius *= scale;
            s.spreadRadius *= scale;
        }
        paintBoxShadows(*painter, QRectF(offset, pixmap.deviceIndependentSize()), m_radius * scale, shadows);
    }
    painter->drawPixmap(offset, pixmap);
    painter->setWorldTransform(world);
}

} // namespace vt
