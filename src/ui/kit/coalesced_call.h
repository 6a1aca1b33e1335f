#pragma once

#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

namespace vt {

// Runs `call` once on the next event-loop turn however often `schedule()` is asked before then, so a
// burst of change signals costs one rebuild. A direct run calls `cancel()` first so the queued turn
// does not repeat it. Dropped with its owner. UI thread.
class CoalescedCall
{
public:
    CoalescedCall(QObject *owner, std::function<void()> call)
        : m_owner(owner)
        , m_call(std::move(call))
    {
    }
    CoalescedCall(const CoalescedCall &) = delete;
    CoalescedCall &operator=(const CoalescedCall &) = delete;

    void schedule()
    {
        if (m_queued)
            return;
        m_queued = true;
        QTimer::singleShot(0, m_owner, [this] {
            if (!m_queued)
                return;
            m_queued = false;
            m_call();
        });
    }
    void cancel() { m_queued = false; }
    bool queued() const { return m_queued; }

private:
    QObject *m_owner;
    std::function<void()> m_call;
    bool m_queued = false;
};

} // namespace vt
