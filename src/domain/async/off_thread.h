#pragma once

#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>
#include <qcoro/qcorotask.h>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace vt {

// What a piece of pool work gave: its value, or the exception it threw.
template<typename R>
struct OffThreadOutcome {
    std::optional<R> value;
    std::exception_ptr error;

    // The value, or the work's own exception rethrown unchanged.
    R take()
    {
        if (error)
            std::rethrow_exception(error);
        return std::move(*value);
    }
};

// Starts pure, heavy work on a thread pool (Qt's own unless given) now; its outcome is awaited
// later (`co_await` the future, then `take`), so several can run side by side while their results
// are used in order.
template<typename F>
auto startOffThread(F fn, QThreadPool *pool = QThreadPool::globalInstance())
    -> QFuture<OffThreadOutcome<std::invoke_result_t<F>>>
{
    using R = std::invoke_result_t<F>;
    return QtConcurrent::run(pool, [fn = std::move(fn)]() mutable -> OffThreadOutcome<R> {
        try {
            return OffThreadOutcome<R>{fn(), {}};
        } catch (...) {
            return OffThreadOutcome<R>{std::nullopt, std::current_exception()};
        }
    });
}

// Runs pure, heavy work (compression, bulk sealing, file writes) on Qt's thread pool and resumes the
// awaiting coroutine on the UI thread. The work's own exception is rethrown unchanged.
template<typename F>
auto runOffThread(F fn) -> QCoro::Task<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    if constexpr (std::is_void_v<R>) {
        QFuture<std::exception_ptr> future = QtConcurrent::run([fn = std::move(fn)]() mutable -> std::exception_ptr {
            try {
                fn();
                return {};
            } catch (...) {
                return std::current_exception();
            }
        });
        std::exception_ptr error = co_await future;
        if (error)
            std::rethrow_exception(error);
    } else {
        QFuture<OffThreadOutcome<R>> future = startOffThread(std::move(fn));
        OffThreadOutcome<R> out = co_await future;
        co_return out.take();
    }
}

} // namespace vt
