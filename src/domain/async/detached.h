#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <concepts>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>
#include <utility>

namespace vt {

// Text of an exception for log lines and state ("unknown error" for non-standard ones).
QString describeException(std::exception_ptr error);
// The unqualified type name of an exception for log lines ("ApiFailure", "JsonReadError").
QString exceptionTypeName(std::exception_ptr error);

// Runs a task that nobody awaits. Any exception it ends with is logged under `category` with the
// given prefix (the component's own Korean prefix where it has one) and goes no further: an
// unawaited task must never end the process.
void detach(QCoro::Task<> task, const QLoggingCategory &category, const QString &prefix = {});

// What becomes of the failure of a task run for a context.
using FailureHandler = std::function<void(std::exception_ptr)>;
// The usual handler: one warning under `category`, the prefix followed by the failure's text.
FailureHandler logFailure(const QLoggingCategory &category, QString prefix = {});

namespace detail {

template<typename T>
struct Settled {
    std::optional<T> value;
    std::exception_ptr error;
};
template<>
struct Settled<void> {
    std::exception_ptr error;
};

// The task's end as a value: never throws, so nothing of it is lost inside QCoro.
template<typename T>
QCoro::Task<Settled<T>> settle(QCoro::Task<T> task)
{
    Settled<T> out;
    try {
        if constexpr (std::is_void_v<T>) {
            co_await task;
        } else {
            T value = co_await task;
            out.value.emplace(std::move(value));
        }
    } catch (...) {
        out.error = std::current_exception();
    }
    co_return out;
}

void reportHandlerFailure(std::exception_ptr error);

} // namespace detail

// Runs a service task for `context` (a page, a dialog, a watch) and drops its continuation when the
// context is gone first: `then` gets the task's value and `failed` its failure (or one that `then`
// throws), both only while `context` still exists. The task itself still runs to its end. This is
// how a widget starts work: it never awaits inside a member coroutine of its own, since it may be
// deleted while the coroutine waits.
template<typename T, typename Then>
requires(std::is_void_v<T> ? std::invocable<const Then &>
                           : std::invocable<const Then &, T>) void runFor(QObject *context, QCoro::Task<T> task,
                                                                          Then then, FailureHandler failed)
{
    auto settling = detail::settle(std::move(task));
    QCoro::connect(std::move(settling), context,
                   [then = std::move(then), failed = std::move(failed)](detail::Settled<T> settled) {
                       std::exception_ptr error = settled.error;
                       if (!error) {
                           try {
                               if constexpr (std::is_void_v<T>)
                                   then();
                               else
                                   then(std::move(*settled.value));
                               return;
                           } catch (...) {
                               error = std::current_exception();
                           }
                       }
                       try {
                           if (failed)
                               failed(error);
                       } catch (...) {
                           detail::reportHandlerFailure(std::current_exception());
                       }
                   });
}

// Same, with the failure logged under `category` with `prefix`.
template<typename T, typename Then>
requires(std::is_void_v<T> ? std::invocable<const Then &> : std::invocable<const Then &, T>) void runFor(
    QObject *context, QCoro::Task<T> task, Then then, const QLoggingCategory &category, QString prefix = {})
{
    runFor(context, std::move(task), std::move(then), logFailure(category, std::move(prefix)));
}

// A task whose result the context does not need: only a failure is logged, while the context exists.
void runFor(QObject *context, QCoro::Task<> task, const QLoggingCategory &category, QString prefix = {});

// Wraps a slot or callback so that an exception escaping it is logged, not propagated into Qt.
template<typename F>
auto guarded(const QLoggingCategory &category, QString prefix, F fn)
{
    return [&category, prefix = std::move(prefix), fn = std::move(fn)](auto &&...args) {
        try {
            fn(std::forward<decltype(args)>(args)...);
        } catch (...) {
            qCWarning(category).noquote() << prefix + describeException(std::current_exception());
        }
    };
}

} // namespace vt
