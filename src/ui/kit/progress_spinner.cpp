/*
 * Draws a round-capped arc and turns it with a looping animation that feeds an angle to a
 * callback. ProgressSpinner creates the animation when it is shown and drops it when hidden; each
 * step stores the angle and schedules a paint.
 */
#include "ui/kit/progress_spinner.h"

#include "ui/theme/term_theme.h"

#include <QPainter>
#include <QVariantAnimation>

namespace vt {

void paintSpinnerArc(QPainter &painter, const QRectF &box, qreal angle, const QColor &color, qreal width)
{
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // Qt counts sixteenths of a degree, counterclockwise from 3 o'clock, so the negated angle
    // turns the arc clockwise: 90 gives -1440, a start at 6 o'clock.
    painter.drawArc(box, int(-angle * 16), 100 * 16);
}

QVariantAnimation *startTurning(QObject *owner, std::function<void(qreal)> onAngle)
{
    auto *turn = new QVariantAnimation(owner);
    turn->setStartValue(0.0);
    turn->setEndValue(360.0);
    turn->setDuration(900);
    turn->setLoopCount(-1);
    QObject::connect(turn, &QVariantAnimation::valueChanged, owner,
                     [onAngle = std::move(onAngle)](const QVariant &v) { onAngle(v.toReal()); });
    turn->start();
    return turn;
}

ProgressSpinner::ProgressSpinner(int size, QWidget *parent, bool track)
    : QWidget(parent)
    , m_size(size)
    , m_track(track)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProgressSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = m_size >= 20 ? 2.5 : 2;
    // The pen straddles the box's edge, so the inset keeps the stroke inside the widget: at size
    // 22 the box is 17 wide and the stroke ends 1.25 from the edge.
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    const Sem &sem = Tokens::c(this);
    if (m_track) {
        p.setPen(QPen(sem.fill, stroke));
        p.setBrush(Qt::NoBrush);
        p.drawEllipse(box);
    }
    paintSpinnerArc(p, box, m_angle, sem.accent, stroke);
}

void ProgressSpinner::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    updateTurning();
}

void ProgressSpinner::hideEvent(QHideEvent *e)
{
    QWidget::hideEvent(e);
    updateTurning();
}

void ProgressSpinner::updateTurning()
{
    const bool run = isVisible();
    if (run && !m_spin) {
        m_spin = startTurning(this, [this](qreal angle) {
            m_angle = angle;
            update();
        });
    } else if (!run && m_spin) {
        m_spin->stop();
        m_spin->deleteLater();
        m_spin = nullptr;
    }
}

} // namespace vt
