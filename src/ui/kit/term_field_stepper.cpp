#include "ui/kit/term_field_stepper.h"

#include "ui/kit/kestrow_parts.h"
#include "ui/kit/tap_target.h"

#include <QFontMetricsF>
#include <QPainter>

#include <cmath>

namespace vt {

namespace {

constexpr int stepperFieldHeight = 36;
constexpr int stepperInset = 4;
constexpr int stepperButton = 28;

// A 28 by 28 icon button of the stepper; without a callback its icon is `faint` and taps do
// nothing, but its tooltip still shows.
class StepButton : public TapTarget
{
public:
    StepButton(KitIcon icon, const QString &tip, std::function<void()> onTap, QWidget *parent)
        : TapTarget(parent)
        , m_icon(icon)
    {
        setFixedSize(stepperButton, stepperButton);
        setToolTip(tip);
        setAccessibleName(tip);
        connect(this, &QAbstractButton::clicked, this, [this] {
            if (m_onTap)
                m_onTap();
        });
        setOnTap(std::move(onTap));
    }

    void setOnTap(std::function<void()> onTap)
    {
        m_onTap = std::move(onTap);
        setInert(!m_onTap);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const Sem &sem = Tokens::c(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QRectF box(rect());
        paintStateLayer(p, box, 7, sem);
        paintKitIcon(p, m_icon, QRectF(box.center() - QPointF(7, 7), QSizeF(14, 14)),
                     m_onTap ? sem.textSub : sem.faint);
    }

private:
    KitIcon m_icon;
    std::function<void()> m_onTap;
};

TextStyle stepperValueStyle(const QColor &color)
{
    TextStyle s = kestrowTextIn(color, 13);
    s.letterSpacing = 0;
    return s;
}

} // namespace

TermFieldStepper::TermFieldStepper(const QString &value, Options options, QWidget *parent)
    : QWidget(parent)
    , m_value(value)
    , m_minus(new StepButton(KitIcon::minus, options.minusTip, std::move(options.onMinus), this))
    , m_plus(new StepButton(KitIcon::plus, options.plusTip, std::move(options.onPlus), this))
{
    m_minus->setObjectName(QStringLiteral("stepperMinus"));
    m_plus->setObjectName(QStringLiteral("stepperPlus"));
    setFixedHeight(stepperFieldHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(value);
}

void TermFieldStepper::setValue(const QString &value)
{
    m_value = value;
    setAccessibleName(value);
    updateGeometry();
    update();
}

void TermFieldStepper::setOnMinus(std::function<void()> onMinus)
{
    static_cast<StepButton *>(m_minus)->setOnTap(std::move(onMinus));
}

void TermFieldStepper::setOnPlus(std::function<void()> onPlus)
{
    static_cast<StepButton *>(m_plus)->setOnTap(std::move(onPlus));
}

QSize TermFieldStepper::sizeHint() const
{
    const QFontMetricsF fm(stepperValueStyle(Qt::black).font());
    const int text = int(std::ceil(fm.horizontalAdvance(m_value)));
    return {std::max(120, 2 * (stepperInset + stepperButton) + text + 16), stepperFieldHeight};
}

QSize TermFieldStepper::minimumSizeHint() const
{
    return {2 * (stepperInset + stepperButton) + 24, stepperFieldHeight};
}

void TermFieldStepper::resizeEvent(QResizeEvent *e)
{
    const int y = (height() - stepperButton) / 2;
    m_minus->move(stepperInset, y);
    m_plus->move(width() - stepperInset - stepperButton, y);
    QWidget::resizeEvent(e);
}

void TermFieldStepper::paintEvent(QPaintEvent *)
{
    const Sem &sem = Tokens::c(this);
    QPainter p(this);
    paintRoundedBox(p, QRectF(rect()), 8, sem.surface, sem.lineStrong, 1);
    const TextStyle s = stepperValueStyle(sem.text);
    const QFont font = s.font();
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font);
    p.setPen(s.color);
    const QRectF middle(stepperInset + stepperButton, 0, width() - 2 * (stepperInset + stepperButton), height());
    drawTabular(p, middle, m_value, QFontMetricsF(font));
}

} // namespace vt
