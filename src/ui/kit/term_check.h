#pragma once

#include <QCheckBox>

class QPainter;

#include <functional>
#include <optional>

namespace vt {

struct Sem;

// The check box as `TermCheck` draws it, in a 20 by 20 `area`; for views that paint their rows.
void paintCheckBox(QPainter &p, const QRectF &area, Qt::CheckState state, bool focusRing, const Sem &sem);

// A check box in a 20 by 20 box: an 18-wide square with radius 4, outlined 1.5 in `lineStrong`
// when clear, `accent` with an `onAccent` mark when set, and with a dash when mixed (tristate with
// no value). A click reports the next value but never the absent one: clear reports true, set and
// mixed report false. It shows what the page passes back with `setValue`. UI thread.
class TermCheck : public QCheckBox
{
    Q_OBJECT
public:
    TermCheck(std::optional<bool> value, std::function<void(bool)> onChanged, bool tristate = false,
              QWidget *parent = nullptr);

    void setValue(std::optional<bool> value);
    std::optional<bool> value() const { return m_value; }
    // The value a click reports.
    bool nextValue() const { return checkState() == Qt::Unchecked; }

    QSize sizeHint() const override { return {20, 20}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;
    bool hitButton(const QPoint &pos) const override { return rect().contains(pos); }
    void nextCheckState() override {}
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    std::optional<bool> m_value;
    std::function<void(bool)> m_onChanged;
    bool m_keyboardFocus = false;
};

} // namespace vt
