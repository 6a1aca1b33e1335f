/*
 * Shows a number between two icon buttons and turns taps into bounded steps that the owner hears
 * about through a callback. A tap runs stepBy, which works out the next value, queues it as a
 * report, shows it through display and only then calls the owner. The owner's answer arrives in
 * setValue, which compares it with the queued reports to tell a late answer from a real change.
 * display rebuilds both button callbacks from the shown value, so a button at its bound goes
 * inert.
 */
#include "ui/kit/term_field_stepper.h"

#include "ui/kit/kestrow_parts.h"
#include "ui/kit/tap_target.h"

#include <QFontMetricsF>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace vt {

namespace {

constexpr int stepperFieldHeight = 36;
constexpr int stepperInset = 4;
constexpr int stepperButton = 28;
constexpr qsizetype kMaxWaiting = 32;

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
            // A tap may replace the callback: run a copy.
            if (const std::function<void()> tap = m_onTap)
                tap();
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

TermFieldStepper::TermFieldStepper(double value, Options options, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_shown(value)
    , m_minus(new StepButton(KitIcon::minus, m_options.minusTip, {}, this))
    , m_plus(new StepButton(KitIcon::plus, m_options.plusTip, {}, this))
{
    m_minus->setObjectName(QStringLiteral("stepperMinus"));
    m_plus->setObjectName(QStringLiteral("stepperPlus"));
    setFixedHeight(stepperFieldHeight);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    display(value);
}

QString TermFieldStepper::text() const
{
    return m_options.textOf ? m_options.textOf(m_shown) : QString::number(m_shown);
}

// The tolerance is a millionth of a step: with step 0.1, values up to 0.0000001 apart count as
// equal. A step of 0 demands exact equality.
bool TermFieldStepper::same(double a, double b) const
{
    // Sums of a fractional step drift in the last bits; the owner may round them.
    return std::abs(a - b) <= std::abs(m_options.step) * 1e-6;
}

// Example: from 5 with step 1, three quick taps queue 6, 7 and 8 and leave m_before at 5. An
// answer of 5, 6 or 7 is then ignored, 8 empties the queue, and 20 matches nothing, so it empties
// the queue and is shown.
void TermFieldStepper::setValue(double value)
{
    if (!m_waiting.isEmpty()) {
        if (same(value, m_waiting.last())) {
            m_waiting.clear();
        } else if (same(value, m_before)
                   || std::any_of(m_waiting.cbegin(), m_waiting.cend(), [&](double v) { return same(value, v); })) {
            return; // an answer from before the latest tap: the latest stays shown
        } else {
            m_waiting.clear(); // changed elsewhere
        }
    }
    display(value);
}

void TermFieldStepper::stepBy(int direction)
{
    const double from = m_shown;
    // minimum must not exceed maximum, or std::clamp is undefined. An owner's value of 15 with a
    // maximum of 10 steps down to 10, not 14.
    double next = std::clamp(from + direction * m_options.step, m_options.minimum, m_options.maximum);
    // Clamping cannot pull up a sum that ends just short of a bound: ten steps of 0.1 from 0 give
    // 0.9999999999999999, which becomes a maximum of 1 here.
    for (const double bound : {m_options.minimum, m_options.maximum}) {
        if (same(next, bound))
            next = bound;
    }
    if (same(next, from))
        return;
    // Only the first tap of a run sets this, so it stays the owner's value while more reports
    // queue up.
    if (m_waiting.isEmpty())
        m_before = from;
    // An owner that never answers (taps back and forth) keeps only the recent reports.
    if (m_waiting.size() >= kMaxWaiting)
        m_waiting.removeFirst();
    // Queued and shown before the callback runs, so an owner that calls setValue(next) from inside
    // it finds its answer last in the queue and clears it.
    m_waiting << next;
    display(next);
    if (m_options.onChanged)
        m_options.onChanged(next); // may answer at once through setValue
}

void TermFieldStepper::display(double value)
{
    m_shown = value;
    const bool live = bool(m_options.onChanged);
    const auto tap = [this](int direction) { return std::function<void()>([this, direction] { stepBy(direction); }); };
    // The cast holds because the constructor creates both buttons as StepButton.
    static_cast<StepButton *>(m_minus)->setOnTap(live && value > m_options.minimum && !same(value, m_options.minimum)
                                                     ? tap(-1)
                                                     : std::function<void()>());
    static_cast<StepButton *>(m_plus)->setOnTap(live && value < m_options.maximum && !same(value, m_options.maximum)
                                                    ? tap(1)
                                                    : std::function<void()>());
    setAccessibleName(text());
    updateGeometry();
    update();
}

QSize TermFieldStepper::sizeHint() const
{
    const QFontMetricsF fm(stepperValueStyle(Qt::black).font());
    const int textWidth = int(std::ceil(fm.horizontalAdvance(text())));
    // Buttons and insets take 64 and the spare space 16, so a text wider than 40 grows the field
    // past 120.
    return {std::max(120, 2 * (stepperInset + stepperButton) + textWidth + 16), stepperFieldHeight};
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
    drawTabular(p, middle, text(), QFontMetricsF(font));
}

} // namespace vt
