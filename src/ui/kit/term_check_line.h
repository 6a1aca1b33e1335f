#pragma once

#include "ui/kit/tap_target.h"

#include <functional>

namespace vt {

class TermCheck;

// A check box with a label, as wide as its content: a `TermCheck`, a gap of 8 and the label in size
// 13, with 6 above and below. A tap anywhere on the line reports the opposite of the value; a tap
// on the box goes through the box with the same result. UI thread.
class TermCheckLine : public TapTarget
{
    Q_OBJECT
public:
    TermCheckLine(bool value, const QString &label, std::function<void(bool)> onChanged, QWidget *parent = nullptr);

    void setValue(bool value);
    bool value() const { return m_value; }
    TermCheck *check() const { return m_check; }
    const QString &label() const { return m_label; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    bool m_value;
    QString m_label;
    std::function<void(bool)> m_onChanged;
    TermCheck *m_check;
};

} // namespace vt
