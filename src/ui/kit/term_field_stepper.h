#pragma once

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace vt {

class TapTarget;

struct TermFieldStepperOptions {
    double minimum = 0;
    double maximum = 0;
    double step = 1;
    std::function<QString(double)> textOf;  // the shown text of a value; absent: the plain number
    std::function<void(double)> onChanged; // absent: both buttons are faint and do nothing
    QString minusTip; // pages pass the catalogue's "줄이기" and "늘리기"
    QString plusTip;
};

// A number between minus and plus buttons in the shared field box (36 high). A tap changes the
// value by `step` within [minimum, maximum] and reports it through `onChanged`; a button is faint
// and does nothing at its bound. The owner passes back what it holds with `setValue`. Until the
// value last reported comes back, the stepper counts from it, so quick taps add up even when the
// owner answers late; a value that was never reported (a change made elsewhere) replaces it.
// The text is drawn with fixed-width figures, so it does not jitter as it changes. UI thread.
class TermFieldStepper : public QWidget
{
    Q_OBJECT
public:
    using Options = TermFieldStepperOptions;

    explicit TermFieldStepper(double value, Options options = {}, QWidget *parent = nullptr);

    // What the owner holds now.
    void setValue(double value);
    // What is shown: the value last reported while the owner has not caught up, else the owner's.
    double value() const { return m_shown; }
    QString text() const;
    TapTarget *minusButton() const { return m_minus; }
    TapTarget *plusButton() const { return m_plus; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void stepBy(int direction);
    void display(double value);
    bool same(double a, double b) const;

    Options m_options;
    double m_shown;
    double m_before = 0;    // the owner's value before the reports that wait
    QList<double> m_waiting; // reported, oldest first, until the last comes back
    TapTarget *m_minus;
    TapTarget *m_plus;
};

} // namespace vt
