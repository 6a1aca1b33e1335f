#pragma once

#include <qcoro/qcorotask.h>

#include <exception>
#include <type_traits>
#include <utility>
#include <vector>

namespace vt {

// Waits for tasks that already run side by side (QCoro tasks start at once), in their order. The
// first failure is rethrown only once every task has ended, so none is left running unseen.
template<typename T>
QCoro::Task<std::conditional_t<std::is_void_v<T>, void, std::vector<T>>> awaitAll(std::vector<QCoro::Task<T>> tasks)
{
    std::exception_ptr first;
    [[maybe_unused]] std::vector<std::conditional_t<std::is_void_v<T>, int, T>> out;
    for (QCoro::Task<T> &task : tasks) {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await task;
            } else {
                T value = co_await task;
                out.push_back(std::move(value));
            }
        } catch (...) {
            if (!first)
                first = std::current_exception();
        }
    }
    if (first)
        std::rethrow_exception(first);
    if constexpr (!std::is_void_v<T>)
        co_return out;
}

} // namespace vt
