/*
 * Filters a widget's events until its first Show, then queues the callback on a zero timer bound
 * to that widget, so destroying the widget first drops the call.
 */
#include "ui/kit/after_first_show.h"

#include <QEvent>
#include <QTimer>

namespace vt {

namespace {

class FirstShowFilter final : public QObject
{
public:
    FirstShowFilter(QWidget *widget, std::function<void()> run)
        : QObject(widget)
        , m_run(std::move(run))
    {
        widget->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (e->type() == QEvent::Show && m_run) {
            watched->removeEventFilter(this);
            QTimer::singleShot(0, watched, std::move(m_run));
            // A moved-from std::function may still test true, so it is emptied for the check
            // above.
            m_run = nullptr;
            deleteLater();
        }
        return false;
    }

private:
    std::function<void()> m_run;
};

} // namespace

void afterFirstShow(QWidget *widget, std::function<void()> run)
{
    new FirstShowFilter(widget, std::move(run));
}

} // namespace vt
