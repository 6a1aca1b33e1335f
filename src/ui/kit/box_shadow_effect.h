#pragma once

#include "ui/theme/sem.h"

#include <QGraphicsEffect>

namespace vt {

// Box shadows (or a solid ring: a shadow with spread and no blur) drawn behind a widget with rounded
// corners, reaching outside the widget's rectangle, so its layout size stays the box's. The widget
// paints its own opaque box on top. UI thread.
class BoxShadowEffect : public QGraphicsEffect
{
    Q_OBJECT
public:
    BoxShadowEffect(qreal radius, QObject *parent);

    void setShadows(const QList<BoxShadow> &shadows);
    const QList<BoxShadow> &shadows() const { return m_shadows; }

    QRectF boundingRectFor(const QRectF &rect) const override;

protected:
    void draw(QPainter *painter) override;

private:
    qreal m_radius;
    QList<BoxShadow> m_shadows;
};

} // namespace vt
