#pragma once

#include <QAbstractButton>

namespace vt {

struct Sem;

// Base of the kit's painted tappable controls: repaints on hover, shows the pointing hand, takes
// focus by click and Tab and remembers whether focus came from the keyboard (the focus ring shows
// only then). A checkable target keeps the state its owner sets: a tap reports, never toggles.
// Subclasses paint. UI thread.
class TapTarget : public QAbstractButton
{
    Q_OBJECT
public:
    explicit TapTarget(QWidget *parent = nullptr);

    // A target without an action takes no taps: the arrow, no focus, no hover, and presses go on
    // to what lies below it. Its tooltip still shows.
    void setInert(bool inert);
    bool isInert() const { return m_inert; }

    // Hover overlay: enabled, not inert and under the pointer.
    bool isHovered() const { return !m_inert && isEnabled() && underMouse(); }
    bool showsFocusRing() const { return hasFocus() && m_keyboardFocus; }
    // The `hover` overlay while hovered or pressed and the keyboard focus ring, over `box`.
    void paintStateLayer(QPainter &painter, const QRectF &box, qreal radius, const Sem &sem) const;

    // The kit's keyboard focus ring: 2 wide in `focusRing`, inside `box`.
    static void paintFocusRing(QPainter &painter, const QRectF &box, qreal radius, const Sem &sem);
    static bool isKeyboardReason(Qt::FocusReason reason);

protected:
    bool event(QEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void nextCheckState() override {}
    bool hitButton(const QPoint &pos) const override { return !m_inert && QAbstractButton::hitButton(pos); }

private:
    bool m_keyboardFocus = false;
    bool m_inert = false;
};

} // namespace vt
