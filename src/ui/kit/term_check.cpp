/*
 * Draws a three-state check box, reports clicks on it and describes it to assistive technology. A
 * click changes nothing by itself: it hands `nextValue` to the callback, and the look moves only
 * when the owner calls `setValue`. `setValue` keeps the optional value and translates it into Qt's
 * check state, which painting, accessibility and `nextValue` all read. The painting is a free
 * function so that it also works without a widget.
 */
#include "ui/kit/term_check.h"

#include "ui/kit/kestrow_parts.h"
#include "ui/kit/kit_accessibility.h"
#include "ui/kit/tap_target.h"

#include <QAccessibleWidget>
#include <QFocusEvent>
#include <QPainter>
#include <QPainterPath>

namespace vt {

namespace {

// The toolkit reports a mixed check box as checked; the kit's box tells the three states apart.
class CheckAccessible : public QAccessibleWidget
{
public:
    explicit CheckAccessible(TermCheck *check)
        : QAccessibleWidget(check, QAccessible::CheckBox)
    {
    }
    QAccessible::State state() const override
    {
        // The base state is kept for the rest, such as focus and enabled; only the check flags are
        // replaced. Mixed sets `checkStateMixed` and leaves `checked` false.
        QAccessible::State s = QAccessibleWidget::state();
        const auto *check = static_cast<const TermCheck *>(widget());
        s.checkable = true;
        s.checked = check->checkState() == Qt::Checked;
        s.checkStateMixed = check->checkState() == Qt::PartiallyChecked;
        return s;
    }
    QStringList actionNames() const override { return QStringList{toggleAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString &action) override
    {
        // Goes through `click`, so an assistive tool takes the same path as the mouse: the owner
        // is told the next value and decides what is shown.
        if (action == toggleAction())
            static_cast<TermCheck *>(widget())->click();
        else
            QAccessibleWidget::doAction(action);
    }
};

QAccessibleInterface *checkAccessible(const QString &, QObject *object)
{
    // The static casts in `CheckAccessible` rely on this test, which lets only a `TermCheck`
    // through.
    if (auto *widget = qobject_cast<TermCheck *>(object))
        return new CheckAccessible(widget);
    return nullptr;
}

} // namespace

void paintCheckBox(QPainter &p, const QRectF &area, Qt::CheckState state, bool focusRing, const Sem &sem)
{
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // The 18-wide square centred in its 20 by 20 box.
    const QRectF box(area.left() + 1, area.center().y() - 9, 18, 18);
    if (focusRing) {
        p.setPen(QPen(sem.focusRing, 2));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box.adjusted(-1, -1, 1, 1), 5, 5);
    }
    if (state == Qt::Unchecked) {
        p.setPen(QPen(sem.lineStrong, 1.5));
        p.setBrush(Qt::NoBrush);
        // The 1.5-wide pen is centred on its path, so an inset of 0.75 puts its outer edge on the
        // 18-wide square, and the radius becomes 4 - 0.75 = 3.25. The filled states use no pen and
        // need no inset.
        p.drawRoundedRect(box.adjusted(0.75, 0.75, -0.75, -0.75), 3.25, 3.25);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(sem.accent);
        p.drawRoundedRect(box, 4, 4);
        QPen mark(sem.onAccent, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
        p.setPen(mark);
        p.setBrush(Qt::NoBrush);
        // Tick and dash are given relative to the square's corner; the dash runs from 5 to 13 at
        // height 9, the middle of 18.
        const QPointF o = box.topLeft();
        if (state == Qt::Checked) {
            QPainterPath tick;
            tick.moveTo(o + QPointF(4.5, 9.25));
            tick.lineTo(o + QPointF(7.75, 12.5));
            tick.lineTo(o + QPointF(13.5, 6));
            p.drawPath(tick);
        } else {
            p.drawLine(o + QPointF(5, 9), o + QPointF(13, 9));
        }
    }
    p.restore();
}

TermCheck::TermCheck(std::optional<bool> value, std::function<void(bool)> onChanged, bool tristate, QWidget *parent)
    : QCheckBox(parent)
    , m_onChanged(std::move(onChanged))
{
    ensureAccessible(checkAccessible);
    // Must come before `setValue`, which asks `isTristate` how to show an absent value.
    setTristate(tristate);
    setFixedSize(20, 20);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setValue(value);
    connect(this, &QAbstractButton::clicked, this, [this] {
        if (m_onChanged)
            m_onChanged(nextValue());
    });
}

void TermCheck::setValue(std::optional<bool> value)
{
    // Kept apart from the check state, because without tristate an absent value and false look the
    // same and only `m_value` can tell them apart.
    m_value = value;
    // Without tristate there is no mixed look: an absent value shows clear.
    if (!value)
        setCheckState(isTristate() ? Qt::PartiallyChecked : Qt::Unchecked);
    else
        setCheckState(*value ? Qt::Checked : Qt::Unchecked);
    update();
}

void TermCheck::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    paintCheckBox(p, QRectF(rect()), checkState(), hasFocus() && m_keyboardFocus, Tokens::c(this));
}

void TermCheck::focusInEvent(QFocusEvent *e)
{
    // This class derives from `QCheckBox`, not `TapTarget`, so it tracks keyboard focus itself and
    // borrows just the rule for what counts as keyboard.
    m_keyboardFocus = TapTarget::isKeyboardReason(e->reason());
    QCheckBox::focusInEvent(e);
}

void TermCheck::focusOutEvent(QFocusEvent *e)
{
    m_keyboardFocus = false;
    QCheckBox::focusOutEvent(e);
}

} // namespace vt
