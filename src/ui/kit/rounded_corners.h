#pragma once

#include "ui/theme/sem.h"

#include <QWidget>

namespace vt {

// Laid over a box's content: paints the page background outside the rounded corners (with the
// part of the small shadow that falls there, when asked) and a hairline border, so the content
// looks clipped to the rounding. Takes no input. UI thread.
class RoundedCorners : public QWidget
{
public:
    RoundedCorners(qreal radius, bool shadow, QWidget *parent);

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    qreal m_radius;
    bool m_shadow;
};

} // namespace vt
