/*
 * Joins a `TermCheck` and a painted label into one tappable line. Both the line and its box report
 * to the same callback and leave the shown value alone until `setValue` updates the two together.
 */
#include "ui/kit/term_check_line.h"

#include "ui/kit/kestrow_parts.h"
#include "ui/kit/term_check.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vt {

TermCheckLine::TermCheckLine(bool value, const QString &label, std::function<void(bool)> onChanged, QWidget *parent)
    : TapTarget(parent)
    , m_value(value)
    , m_label(label)
    , m_onChanged(std::move(onChanged))
    , m_check(new TermCheck(value, m_onChanged, false, this))
{
    // The line is the one stop for keys and accessibility; the box inside only takes clicks.
    m_check->setFocusPolicy(Qt::NoFocus);
    // The 20-high box at 6 leaves 6 below it in the line's fixed height of 32.
    m_check->move(0, 6);
    // Has to precede `setChecked`, which a button that is not checkable ignores.
    setCheckable(true);
    setChecked(value);
    setAccessibleName(label);
    setFixedHeight(32);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onChanged)
            m_onChanged(!m_value);
    });
}

void TermCheckLine::setValue(bool value)
{
    // Line and box must change together: the line reports `!m_value`, the box its own next value,
    // and the two agree only while they hold the same state.
    m_value = value;
    setChecked(value);
    m_check->setValue(value);
    update();
}

QSize TermCheckLine::sizeHint() const
{
    const QFontMetricsF fm(kestrowTextIn(Qt::black, 13).font());
    // Box, gap and label: a label 75.2 wide gives 103.2, rounded up to 104. The 28 in `paintEvent`
    // is the same 20 + 8.
    return {int(std::ceil(20 + 8 + fm.horizontalAdvance(m_label))), 32};
}

void TermCheckLine::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF line(rect());
    paintStateLayer(p, line, 4, sem);
    drawTextLine(p, kestrowTextIn(sem.text, 13), 28, line.center().y(), m_label);
}

} // namespace vt
