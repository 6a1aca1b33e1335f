#include "ui/kit/box_shadow_effect.h"

#include "ui/theme/painting.h"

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
    if (!m_shadows.isEmpty())
        paintBoxShadows(*painter, sourceBoundingRect(Qt::LogicalCoordinates), m_radius, m_shadows);
    drawSource(painter);
}

} // namespace vt
