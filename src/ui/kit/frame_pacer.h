#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <functional>
#include <utility>

namespace vt {

// Runs `run` at most once per `interval` while it keeps being asked for: `request()` runs it now
// when the interval has passed since the last run (or nothing has run yet), else once when the
// rest of it has passed, however often it is asked before then. An owner that does the work
// itself out of turn calls `ranNow()`, which counts as a run and drops the pending one. Dropped
// with its owner. UI thread.
class FramePacer
{
public:
    FramePacer(qint64 interval, std::function<void()> run)
        : m_interval(interval)
        , m_run(std::move(run))
    {
        m_timer.setSingleShot(true);
        QObject::connect(&m_timer, &QTimer::timeout, &m_timer, [this] { runNow(); });
    }
    FramePacer(const FramePacer &) = delete;
    FramePacer &operator=(const FramePacer &) = delete;

    // Takes effect from the next request that finds no run pending.
    void setInterval(qint64 interval) { m_interval = interval; }

    void request()
    {
        if (m_timer.isActive())
            return;
        const qint64 since = m_sinceRun.isValid() ? m_sinceRun.elapsed() : m_interval;
        if (since >= m_interval)
            runNow();
        else
            m_timer.start(int(m_interval - since));
    }
    void ranNow()
    {
        m_timer.stop();
        m_sinceRun.start();
    }

private:
    void runNow()
    {
        m_sinceRun.start();
        m_run();
    }

    qint64 m_interval;
    std::function<void()> m_run;
    QTimer m_timer;
    QElapsedTimer m_sinceRun;
};

} // namespace vt
