#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>

namespace vt {

// A thread that does one step beside its owner's own work: the owner hands over a step that
// touches nothing the owner touches meanwhile, does its own part, then `join`s before it uses what
// the step changed. To everything outside the owner's call the step's effects are as if it had run
// inline; on two cores the two parts take about as long as the longer one. The thread starts with
// the first step and is joined when the object goes (it is idle then: each step is joined before
// the owner's call returns). One owner thread; one step at a time.
class SideThread
{
public:
    SideThread() = default;
    ~SideThread();
    SideThread(const SideThread &) = delete;
    SideThread &operator=(const SideThread &) = delete;

    // Starts `step` on the thread; the previous step must have been joined.
    void fork(std::function<void()> step);
    // Waits for the step and rethrows what it threw.
    void join();
    // Waits for the step; what it threw is returned, for an owner that is already unwinding.
    std::exception_ptr wait() noexcept;

private:
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::function<void()> m_step;
    std::exception_ptr m_error;
    bool m_busy = false;
    bool m_stopping = false;
    std::thread m_thread;
};

} // namespace vt
