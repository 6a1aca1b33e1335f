#pragma once

#include "domain/async/completer.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vt {

// Runs steps one after another on one pending future, as the saves of a file or an outbox must.
// A step's failure goes to its own caller and never breaks the chain for the steps after it.
// UI thread only.
class SerialChain
{
public:
    template<typename T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> step)
    {
        std::shared_ptr<Completer<void>> previous = m_tail;
        auto done = std::make_shared<Completer<void>>();
        m_tail = done;
        ++m_pending;
        struct Finish {
            std::shared_ptr<Completer<void>> done;
            int *pending;
            ~Finish()
            {
                --*pending;
                done->complete();
            }
        } finish{done, &m_pending};
        if (previous && !previous->isCompleted()) {
            QCoro::Task<> waiting = previous->wait(); // never fails: steps complete their marker whatever happens
            co_await waiting;
        }
        QCoro::Task<T> running = step();
        if constexpr (std::is_void_v<T>) {
            co_await running;
        } else {
            T result = co_await running;
            co_return result;
        }
    }

    // Waits until every step queued so far has finished, whatever their outcome.
    QCoro::Task<> idle()
    {
        while (m_tail && !m_tail->isCompleted()) {
            std::shared_ptr<Completer<void>> tail = m_tail;
            QCoro::Task<> waiting = tail->wait();
            co_await waiting;
        }
    }

    bool isBusy() const { return m_pending > 0; }

private:
    std::shared_ptr<Completer<void>> m_tail;
    int m_pending = 0;
};

} // namespace vt
