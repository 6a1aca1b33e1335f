#pragma once

#include "domain/async/completer.h"

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

namespace vt {

// Runs steps one after another on one pending future, as the saves of a file or an outbox must.
// A step's failure goes to its own caller and never breaks the chain for the steps after it.
// A step still running or waiting its turn when the chain goes away runs to its end: what it
// touches of the chain is shared with it, not owned by the chain alone. UI thread only.
class SerialChain
{
public:
    template<typename T>
    QCoro::Task<T> run(std::function<QCoro::Task<T>()> step)
    {
        const std::shared_ptr<State> state = m_state;
        std::shared_ptr<Completer<void>> previous = state->tail;
        auto done = std::make_shared<Completer<void>>();
        state->tail = done;
        ++state->pending;
        struct Finish {
            std::shared_ptr<State> state;
            std::shared_ptr<Completer<void>> done;
            ~Finish()
            {
                --state->pending;
                done->complete();
            }
        } finish{state, done};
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
        const std::shared_ptr<State> state = m_state;
        while (state->tail && !state->tail->isCompleted()) {
            std::shared_ptr<Completer<void>> tail = state->tail;
            QCoro::Task<> waiting = tail->wait();
            co_await waiting;
        }
    }

    bool isBusy() const { return m_state->pending > 0; }

private:
    struct State {
        std::shared_ptr<Completer<void>> tail;
        int pending = 0;
    };
    std::shared_ptr<State> m_state = std::make_shared<State>();
};

} // namespace vt
