/*
 * Turns the failure of a task that nobody awaits into a log line. `detach` wraps the task in a
 * coroutine that awaits it and catches what it throws, while the `runFor` here passes a logging
 * handler to the header's template, so its failure is logged only while the context exists. Both
 * get their text from `describeException`, which rethrows the stored exception locally to read it.
 */
#include "domain/async/detached.h"

#include <cxxabi.h>

#include <cstdlib>
#include <memory>
#include <typeinfo>

namespace vt {
namespace {

// `category` is kept as a pointer in a frame that can outlive the caller, so the category object
// must last until the task ends; `prefix` is taken by value for the same reason.
QCoro::Task<> runCatching(QCoro::Task<> task, const QLoggingCategory *category, QString prefix)
{
    try {
        co_await std::move(task);
    } catch (...) {
        qCWarning((*category)).noquote() << prefix + describeException(std::current_exception());
    }
}

} // namespace

QString describeException(std::exception_ptr error)
{
    // A null `error` skips the rethrow and ends in the same text as an exception not derived from
    // std::exception.
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

void detach(QCoro::Task<> task, const QLoggingCategory &category, const QString &prefix)
{
    // The wrapper coroutine is eager and owns `task`; dropping the wrapper's handle is safe because
    // QCoro keeps a started, unawaited task alive until it finishes.
    runCatching(std::move(task), &category, prefix);
}

FailureHandler logFailure(const QLoggingCategory &category, QString prefix)
{
    return [category = &category, prefix = std::move(prefix)](std::exception_ptr error) {
        qCWarning((*category)).noquote() << prefix + describeException(error);
    };
}

void runFor(QObject *context, QCoro::Task<> task, const QLoggingCategory &category, QString prefix)
{
    runFor(
        context, std::move(task), [] {}, logFailure(category, std::move(prefix)));
}

namespace detail {

void reportHandlerFailure(std::exception_ptr error)
{
    qWarning().noquote() << QStringLiteral("failure handler failed: ") + describeException(error);
}

} // namespace detail

QString exceptionTypeName(std::exception_ptr error)
{
    try {
        // The rethrow is unconditional, so `error` must not be null.
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        const char *mangled = typeid(e).name();
        int status = 0;
        // The demangled name is a malloc'd buffer, hence std::free as its deleter.
        std::unique_ptr<char, void (*)(void *)> plain(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                      std::free);
        QString name = QString::fromLatin1(status == 0 && plain ? plain.get() : mangled);
        // For "vt::ApiFailure" the last "::" is at 2, so mid(4) leaves "ApiFailure"; an
        // unqualified name gives -1 and stays whole.
        const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
        return colons >= 0 ? name.mid(colons + 2) : name;
    } catch (...) {
        return QStringLiteral("unknown");
    }
}

} // namespace vt
