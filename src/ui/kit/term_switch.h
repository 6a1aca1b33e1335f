#pragma once

#include "ui/kit/tap_target.h"

#include <functional>

class QVariantAnimation;

namespace vt {

// On or off with a label: a track (34 by 20, `accent` when on, `fill` when off) with a knob, a gap
// of 10 and the label in size 13. A tap anywhere on the line reports the opposite of the value;
// the switch shows what the page passes back with `setValue`, moving there in 120 ms. A checkable
// button for accessibility. UI thread.
class TermSwitch : public TapTarget
{
    Q_OBJECT
public:
    TermSwitch(bool value, std::function<void(bool)> onChanged, const QString &label, QWidget *parent = nullptr);

    void setValue(bool value);
    bool value() const { return m_value; }
    const QString &label() const { return m_label; }
    // How far the knob is towards on, 0 to 1 (moves during the animation).
    qreal knobPosition() const { return m_position; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

    static constexpr int animationMs = 120;

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_value;
    std::function<void(bool)> m_onChanged;
    QString m_label;
    qreal m_position;
    QVariantAnimation *m_animation;
};

} // namespace vt
