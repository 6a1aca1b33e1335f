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
    painter.drawArc(box, int(-angle * 16), 100 * 16);
}

ProgressSpinner::ProgressSpinner(int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
{
    setFixedSize(size, size);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ProgressSpinner::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal stroke = m_size >= 20 ? 2.5 : 2;
    const QRectF box = QRectF(rect()).adjusted(stroke, stroke, -stroke, -stroke);
    paintSpinnerArc(p, box, m_angle, Tokens::c(this).accent, stroke);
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
        m_spin = new QVariantAnimation(this);
        m_spin->setStartValue(0.0);
        m_spin->setEndValue(360.0);
        m_spin->setDuration(900);
        m_spin->setLoopCount(-1);
        connect(m_spin, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
            m_angle = v.toReal();
            update();
        });
        m_spin->start();
    } else if (!run && m_spin) {
        m_spin->stop();
        m_spin->deleteLater();
        m_spin = nullptr;
    }
}

} // namespace vt
