/*
 * Runs one handed-over step at a time on a lasting thread. `fork` stores the step and sets
 * `m_busy`, `run` carries it out and clears the flag, and `wait` blocks until then; `m_mutex`
 * guards all of that state.
 */
#include "app/terminal/side_thread.h"

#include <pthread.h>

#include <system_error>
#include <utility>

namespace vt {

SideThread::~SideThread()
{
    if (!m_thread.joinable())
        return;
    {
        // Set under the lock, so `run` cannot miss it between testing its condition and going to
        // sleep.
        const std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void SideThread::fork(std::function<void()> step)
{
    {
        const std::lock_guard lock(m_mutex);
        m_step = std::move(step);
        m_error = nullptr;
        m_busy = true;
    }
    // The thread from an earlier step is still waiting and only needs waking.
    if (m_thread.joinable()) {
        m_wake.notify_one();
        return;
    }
    try {
        m_thread = std::thread([this] { run(); }); // finds the step under the lock
    } catch (const std::system_error &) {
        // No thread to be had: the step runs here, and `join` finds it done.
        const std::lock_guard lock(m_mutex);
        m_busy = false;
        try {
            std::exchange(m_step, nullptr)();
        } catch (...) {
            m_error = std::current_exception();
        }
    }
}

void SideThread::join()
{
    if (const std::exception_ptr error = wait())
        std::rethrow_exception(error);
}

std::exception_ptr SideThread::wait() noexcept
{
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [this] { return !m_busy; });
    // Taking the error out keeps a second wait from reporting it again.
    return std::exchange(m_error, nullptr);
}

void SideThread::run()
{
    pthread_setname_np(pthread_self(), "terminal side"); // how profilers and `top -H` tell it apart
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_busy || m_stopping; });
        if (!m_busy)
            return;
        const std::function<void()> step = std::move(m_step);
        m_step = nullptr;
        // The step runs unlocked, so the owner can reach `wait` meanwhile.
        lock.unlock();
        std::exception_ptr error;
        try {
            step();
        } catch (...) {
            error = std::current_exception();
        }
        lock.lock();
        m_error = error;
        m_busy = false;
        m_done.notify_one();
    }
}

} // namespace vt
