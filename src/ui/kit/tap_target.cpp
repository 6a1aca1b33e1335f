/*
 * Gives custom-drawn buttons their shared pointer and focus behaviour and leaves the rest of the
 * drawing to subclasses, which call paintStateLayer over their own background. Hover changes ask
 * for a repaint, and the focus events record whether the keyboard brought the focus.
 */
#include "ui/kit/tap_target.h"

#include "ui/theme/sem.h"

#include <QEvent>
#include <QFocusEvent>
#include <QPainter>

namespace vt {

TapTarget::TapTarget(QWidget *parent)
    : QAbstractButton(parent)
{
    // Without this attribute Qt sends no HoverEnter or HoverLeave, and event would not ask for the
    // repaint.
    setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void TapTarget::setInert(bool inert)
{
    m_inert = inert;
    setCursor(inert ? Qt::ArrowCursor : Qt::PointingHandCursor);
    setFocusPolicy(inert ? Qt::NoFocus : Qt::StrongFocus);
    update();
}

void TapTarget::paintStateLayer(QPainter &painter, const QRectF &box, qreal radius, const Sem &sem) const
{
    if (isHovered() || isDown()) {
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(sem.hover);
        painter.drawRoundedRect(box, radius, radius);
        painter.restore();
    }
    if (showsFocusRing())
        paintFocusRing(painter, box, radius, sem);
}

void TapTarget::paintFocusRing(QPainter &painter, const QRectF &box, qreal radius, const Sem &sem)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(sem.focusRing, 2));
    painter.setBrush(Qt::NoBrush);
    // The 2-wide pen is centred on its path, so an inset of 1 puts the ring's outer edge on the
    // box; the radius shrinks with it, 11 to 10, and stops at 0 for square boxes.
    painter.drawRoundedRect(box.adjusted(1, 1, -1, -1), std::max<qreal>(0, radius - 1), std::max<qreal>(0, radius - 1));
    painter.restore();
}

bool TapTarget::isKeyboardReason(Qt::FocusReason reason)
{
    return reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
}

bool TapTarget::event(QEvent *e)
{
    if (e->type() == QEvent::HoverEnter || e->type() == QEvent::HoverLeave)
        update();
    return QAbstractButton::event(e);
}

void TapTarget::focusInEvent(QFocusEvent *e)
{
    m_keyboardFocus = isKeyboardReason(e->reason());
    QAbstractButton::focusInEvent(e);
}

void TapTarget::focusOutEvent(QFocusEvent *e)
{
    m_keyboardFocus = false;
    QAbstractButton::focusOutEvent(e);
}

} // namespace vt
