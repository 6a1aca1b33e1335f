/*
 * Paints a labelled switch and slides its knob when the value changes. A click only calls the
 * callback; m_value changes in setValue(), which also starts the animation. Each animation step
 * writes m_position and repaints, and the paint code derives both the knob's place and the blended
 * colours from that one number.
 */
#include "ui/kit/term_switch.h"

#include "ui/kit/kestrow_parts.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>

#include <cmath>

namespace vt {

namespace {

constexpr qreal trackW = 34;
constexpr qreal trackH = 20;
constexpr qreal knob = 16;
constexpr qreal switchLabelGap = 10;
constexpr int switchLineHeight = 28; // the track and 4 above and below

// Blends each channel linearly, alpha included: t 0 gives a, t 1 gives b, and a channel going from
// 0.2 to 0.6 is 0.3 at t 0.25.
QColor mix(const QColor &a, const QColor &b, qreal t)
{
    return QColor::fromRgbF(a.redF() + (b.redF() - a.redF()) * t, a.greenF() + (b.greenF() - a.greenF()) * t,
                            a.blueF() + (b.blueF() - a.blueF()) * t, a.alphaF() + (b.alphaF() - a.alphaF()) * t);
}

} // namespace

TermSwitch::TermSwitch(bool value, std::function<void(bool)> onChanged, const QString &label, QWidget *parent)
    : TapTarget(parent)
    , m_value(value)
    , m_onChanged(std::move(onChanged))
    , m_label(label)
    , m_position(value ? 1 : 0)
    , m_animation(new QVariantAnimation(this))
{
    setCheckable(true);
    setChecked(value);
    setAccessibleName(label);
    setFixedHeight(switchLineHeight);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_animation->setDuration(animationMs);
    m_animation->setEasingCurve(QEasingCurve::InOutCubic);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_position = v.toReal();
        update();
    });
    // The reported value comes from m_value, not from the checked flag, so a second tap before the
    // owner calls setValue() reports the same value again.
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onChanged)
            m_onChanged(!m_value);
    });
}

void TermSwitch::setValue(bool value)
{
    if (value == m_value)
        return;
    m_value = value;
    setChecked(value);
    // start() does nothing on a running animation, so it is stopped first. Starting from
    // m_position lets a change halfway turn back from where the knob is, such as 0.4, without a
    // jump.
    m_animation->stop();
    m_animation->setStartValue(m_position);
    m_animation->setEndValue(value ? 1.0 : 0.0);
    m_animation->start();
}

QSize TermSwitch::sizeHint() const
{
    const QFontMetricsF fm(kestrowTextIn(Qt::black, 13).font());
    return {int(std::ceil(trackW + switchLabelGap + fm.horizontalAdvance(m_label))), switchLineHeight};
}

void TermSwitch::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF line(rect());
    paintStateLayer(p, line, 8, sem);

    const QRectF track(0, (line.height() - trackH) / 2, trackW, trackH);
    p.setPen(Qt::NoPen);
    p.setBrush(mix(sem.fill, sem.accent, m_position));
    p.drawRoundedRect(track, trackH / 2, trackH / 2);
    // The knob keeps 2 free at each end: travel is 34 - 4 - 16 = 14, so its left edge goes from 2
    // to 18 - 2 = 16.
    const qreal travel = trackW - 4 - knob;
    const QRectF dot(track.left() + 2 + travel * m_position, track.top() + 2, knob, knob);
    paintBoxShadows(p, dot, knob / 2, sem.shadowSm);
    p.setPen(Qt::NoPen);
    p.setBrush(mix(sem.surface, sem.onAccent, m_position));
    p.drawEllipse(dot);

    drawTextLine(p, kestrowTextIn(sem.text, 13), trackW + switchLabelGap, line.center().y(), m_label);
}

} // namespace vt
