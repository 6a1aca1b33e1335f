#pragma once

#include <QStringList>
#include <QWidget>

namespace vt {

// The strip of numbered steps of a multi-step dialog: numbered circles with labels joined by short
// lines. Only the current step is marked (an `accent` circle, the label semibold in `text`);
// finished steps look like steps still to come. A `current` outside the steps marks none. UI thread.
class TermStepper : public QWidget
{
    Q_OBJECT
public:
    TermStepper(const QStringList &steps, int current, QWidget *parent = nullptr);

    void setSteps(const QStringList &steps);
    const QStringList &steps() const { return m_steps; }
    void setCurrent(int current);
    int current() const { return m_current; }
    // The marked step, or -1 when `current` names none.
    int markedStep() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    QStringList m_steps;
    int m_current;
};

} // namespace vt
