#pragma once

#include "ui/kit/tap_target.h"

#include <functional>
#include <optional>

namespace vt {

// One tab of a page's row of sub-tabs: 40 high with 12 of inner space, the label in size 15
// (`text` and semibold when selected, else `muted`), an optional count after a gap of 6 in
// "D2Coding" 12 `faint`, and a 2-wide underline, `accent` when selected. A tap calls `onTap`, also
// on the selected tab; the page keeps the current tab. A checkable button for accessibility.
// UI thread.
class TermSubTab : public TapTarget
{
    Q_OBJECT
public:
    TermSubTab(const QString &label, bool selected, std::function<void()> onTap, std::optional<int> count = {},
               QWidget *parent = nullptr);

    void setSelected(bool selected);
    bool isSelected() const { return isChecked(); }
    void setCount(std::optional<int> count);
    std::optional<int> count() const { return m_count; }
    const QString &label() const { return m_label; }
    // The count as shown: decimal digits, or empty without a count.
    QString countText() const { return m_count ? QString::number(*m_count) : QString(); }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QString m_label;
    std::function<void()> m_onTap;
    std::optional<int> m_count;
};

} // namespace vt
