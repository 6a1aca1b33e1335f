#pragma once
// Running awaited code to its end inside a test.

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTest>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>
#include <type_traits>

namespace vt::test {

// Runs the task to completion on a nested event loop (tests only) and returns its value or
// rethrows its exception.
template<typename T>
T await(QCoro::Task<T> &&task)
{
    QEventLoop loop;
    bool finished = false;
    std::exception_ptr error;
    using Stored = std::conditional_t<std::is_void_v<T>, bool, T>;
    std::optional<Stored> value;
    // The runner takes everything by pointer: no temporaries live across its suspension point.
    auto runner = [](QCoro::Task<T> *t, std::optional<Stored> *out, std::exception_ptr *err, bool *done,
                     QEventLoop *l) -> QCoro::Task<> {
        try {
            if constexpr (std::is_void_v<T>) {
                co_await *t;
                out->emplace(true);
            } else {
                T v = co_await *t;
                out->emplace(std::move(v));
            }
        } catch (...) {
            *err = std::current_exception();
        }
        *done = true;
        l->quit();
    };
    QCoro::Task<> running = runner(&task, &value, &error, &finished, &loop);
    if (!finished)
        loop.exec();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<T>)
        return std::move(*value);
}

// How long a test waits for a state that is due. Only a failing test waits this long, so it is
// generous: a busy machine (load 20 and more) may take many seconds to start a shell or a server.
inline constexpr std::chrono::seconds patience{60};

// Processes events until `done()` holds or the time runs out; returns `done()`.
inline bool spinUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = patience)
{
    QElapsedTimer t;
    t.start();
    while (!done()) {
        if (t.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(1);
    }
    return true;
}

// Lets queued deliveries (channel calls, zero timers) run.
inline void drainEvents(int rounds = 5)
{
    for (int i = 0; i < rounds; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Runs the event loop until everything posted before the call has run: posted events run in
// order, so a coroutine resumed from the loop (a completed wait) has taken its next step by then.
inline bool runPosted(std::chrono::milliseconds timeout = patience)
{
    bool reached = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
    return spinUntil([&reached] { return reached; }, timeout);
}

// Runs what the objects of a finished test left queued: resumptions of coroutines whose waits were
// cancelled or whose owners went away, zero timers and deferred deletions. Each round may queue the
// next step of a chain, hence several. Without it those frames would stay suspended past the test.
inline void settleEvents(int rounds = 20)
{
    for (int i = 0; i < rounds; ++i) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

} // namespace vt::test
