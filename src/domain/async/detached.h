#pragma once

#include <QLoggingCategory>
#include <QObject>
#include <QPointer>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>

namespace vt {

// Text of an exception for log lines and state ("unknown error" for non-standard ones).
QString describeException(std::exception_ptr error);
// The unqualified type name of an exception for log lines ("ApiFailure", "JsonReadError").
QString exceptionTypeName(std::exception_ptr error);

// Runs a task that nobody awaits. Any exception it ends with is logged under `category` with the
// given prefix (the component's own Korean prefix where it has one) and goes no further: an
// unawaited task must never end the process.
void detach(QCoro::Task<> task, const QLoggingCategory &category, const QString &prefix = {});

// Same, but the continuation is dropped when `context` dies first (pages die before services).
void detachGuarded(QCoro::Task<> task, QObject *context, const QLoggingCategory &category,
                   const QString &prefix = {});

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
