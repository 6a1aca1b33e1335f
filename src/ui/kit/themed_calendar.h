#pragma once

#include <QCalendarWidget>
#include <QColor>
#include <QIcon>

namespace vt {

// The kit's chevron turned to point back (left) or forward (right), for month and page steps.
QIcon sideChevron(bool forward, const QColor &color);

// A month calendar in the theme's colours and the Korean week (Sunday first, one-letter day
// names, no week numbers). The style sheet reaches the parts QCalendarWidget builds; it is set
// once the calendar is shown (the theme is known then) and again on every palette change, after
// which `restyled` lets the owner mark its days again. UI thread.
class ThemedCalendar : public QCalendarWidget
{
    Q_OBJECT
public:
    explicit ThemedCalendar(QWidget *parent = nullptr);

Q_SIGNALS:
    void restyled();

protected:
    void showEvent(QShowEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void applyLook();
};

} // namespace vt
