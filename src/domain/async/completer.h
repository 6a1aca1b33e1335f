#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <qcoro/qcorotask.h>

#include <coroutine>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <type_traits>
#include <vector>

namespace vt {

// A result that several coroutines can wait for and one party completes, e.g. a token renewal
// shared by every caller that found the token stale. UI thread only; waiters resume from the
// event loop, never inside `complete`. Destroying an unfinished completer fails its waiters: that
// is how an owner abandons a wait (a newer run, its own end). A waiter that may be abandoned so
// holds only its `wait()`, never the completer, or its frame would stay suspended for good.
template<typename T>
class Completer
{
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;

    struct State {
        bool done = false;
        std::optional<Stored> value;
        std::exception_ptr error;
        std::vector<std::coroutine_handle<>> waiters;
    };

    struct Awaiter {
        std::shared_ptr<State> state;
        bool await_ready() const noexcept { return state->done; }
        void await_suspend(std::coroutine_handle<> h) { state->waiters.push_back(h); }
        void await_resume() const noexcept {}
    };

public:
    Completer() = default;
    Completer(const Completer &) = delete;
    Completer &operator=(const Completer &) = delete;
    ~Completer()
    {
        if (!m_state->done)
            fail(std::make_exception_ptr(std::runtime_error("abandoned before completion")));
    }

    bool isCompleted() const { return m_state->done; }

    template<typename U = Stored>
    void complete(U &&value) requires(!std::is_void_v<T>)
    {
        if (m_state->done)
            return;
        m_state->value.emplace(std::forward<U>(value));
        finish();
    }
    void complete() requires std::is_void_v<T>
    {
        if (m_state->done)
            return;
        m_state->value.emplace(true);
        finish();
    }
    void fail(std::exception_ptr error)
    {
        if (m_state->done)
            return;
        m_state->error = error;
        finish();
    }

    // The value, or the failure given to `fail` rethrown.
    QCoro::Task<T> wait() const
    {
        std::shared_ptr<State> state = m_state;
        // Bound, not a temporary: GCC 12 destroys a temporary awaiter of a co_await twice.
        Awaiter awaiter{state};
        co_await awaiter;
        if (state->error)
            std::rethrow_exception(state->error);
        if constexpr (!std::is_void_v<T>) {
            // A copy: co_return moves from what it names, and every waiter shares this value.
            T value = *state->value;
            co_return value;
        }
    }

private:
    void finish()
    {
        m_state->done = true;
        auto waiters = std::move(m_state->waiters);
        m_state->waiters.clear();
        for (auto h : waiters)
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }

    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace vt
