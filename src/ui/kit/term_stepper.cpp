/*
 * Measures and paints a row of numbered steps directly, without child widgets. The setters store
 * the new steps or index, then ask for both a new layout and a repaint, since either change can
 * alter the width. sizeHint() and paintEvent() walk the steps with the same constants and label
 * style, so a spacing change in one has to be made in the other too.
 */
#include "ui/kit/term_stepper.h"

#include "ui/kit/kestrow_parts.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vt {

namespace {

constexpr qreal stepCircle = 18;
constexpr qreal stepConnector = 28;
constexpr qreal stepConnectorSpace = 6;
constexpr qreal stepLabelGap = 6;
constexpr int stepStripHeight = 20;

TextStyle stepLabelStyle(const QColor &color, bool current)
{
    return kestrowTextIn(color, 13, false, current ? 600 : 400);
}

} // namespace

TermStepper::TermStepper(const QStringList &steps, int current, QWidget *parent)
    : QWidget(parent)
    , m_steps(steps)
    , m_current(current)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void TermStepper::setSteps(const QStringList &steps)
{
    m_steps = steps;
    updateGeometry();
    update();
}

void TermStepper::setCurrent(int current)
{
    m_current = current;
    updateGeometry();
    update();
}

// The index is stored as given and checked on each call, so it may be set before the steps that
// make it valid. With 3 steps, both 3 and -1 give -1.
int TermStepper::markedStep() const
{
    return m_current >= 0 && m_current < m_steps.size() ? m_current : -1;
}

QSize TermStepper::sizeHint() const
{
    qreal w = 0;
    for (int i = 0; i < m_steps.size(); ++i) {
        // Only the gaps between steps count a connector: three steps take 3 * (18 + 6) + 2 * (28 +
        // 2 * 6) = 152 plus their labels.
        if (i > 0)
            w += stepConnector + 2 * stepConnectorSpace;
        const QFontMetricsF fm(stepLabelStyle(Qt::black, i == markedStep()).font());
        w += stepCircle + stepLabelGap + fm.horizontalAdvance(m_steps[i]);
    }
    return {int(std::ceil(w)), stepStripHeight};
}

void TermStepper::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal cy = height() / 2.0;
    const int marked = markedStep();
    qreal x = 0;
    for (int i = 0; i < m_steps.size(); ++i) {
        const bool current = i == marked;
        if (i > 0) {
            // Rounding down keeps the 1-high line on a whole pixel row: a height of 21 gives cy
            // 10.5 and a line at 10.
            p.fillRect(QRectF(x + stepConnectorSpace, std::floor(cy), stepConnector, 1), sem.line);
            x += stepConnector + 2 * stepConnectorSpace;
        }
        const QRectF dot(x, cy - stepCircle / 2, stepCircle, stepCircle);
        p.setPen(Qt::NoPen);
        p.setBrush(current ? sem.accent : sem.fill);
        p.drawEllipse(dot);
        TextStyle num = kestrowTextIn(current ? sem.onAccent : sem.muted, 11, false, 700);
        num.letterSpacing = 0;
        p.setFont(num.font());
        p.setPen(num.color);
        p.drawText(dot, Qt::AlignCenter, QString::number(i + 1));
        x += stepCircle + stepLabelGap;

        x += drawTextLine(p, stepLabelStyle(current ? sem.text : sem.muted, current), x, cy, m_steps[i]);
    }
}

} // namespace vt
