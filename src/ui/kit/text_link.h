#pragma once

#include "ui/kit/tap_target.h"

namespace vt {

// A text link: the label in `accent` (13 points, medium weight unless told otherwise), underlined
// under the pointer; disabled at half opacity. `sidePadding` is the tappable room at each side of
// the label. UI thread.
class TextLink : public TapTarget
{
    Q_OBJECT
public:
    explicit TextLink(const QString &label, QWidget *parent = nullptr, qreal size = 13, int weight = 500,
                      int sidePadding = 4);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    qreal m_size;
    int m_weight;
    int m_pad;
};

} // namespace vt
