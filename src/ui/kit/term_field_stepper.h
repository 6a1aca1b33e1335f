#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace vt {

class TapTarget;

struct TermFieldStepperOptions {
    std::function<void()> onMinus; // absent: the minus button is faint and does nothing
    std::function<void()> onPlus;
    QString minusTip; // pages pass the catalogue's "줄이기" and "늘리기"
    QString plusTip;
};

// A value between minus and plus buttons in the shared field box (36 high). It holds no number:
// the page computes the next value, keeps it within bounds and withdraws a callback at a bound.
// The value is drawn with fixed-width figures, so it does not jitter as it changes. UI thread.
class TermFieldStepper : public QWidget
{
    Q_OBJECT
public:
    using Options = TermFieldStepperOptions;

    explicit TermFieldStepper(const QString &value, Options options = {}, QWidget *parent = nullptr);

    void setValue(const QString &value);
    const QString &value() const { return m_value; }
    void setOnMinus(std::function<void()> onMinus);
    void setOnPlus(std::function<void()> onPlus);
    TapTarget *minusButton() const { return m_minus; }
    TapTarget *plusButton() const { return m_plus; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    QString m_value;
    TapTarget *m_minus;
    TapTarget *m_plus;
};

} // namespace vt
