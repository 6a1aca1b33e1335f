#pragma once

#include "domain/async/lifetime.h"
#include "domain/async/serial_chain.h"

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace vt {

namespace detail {
inline QCoro::Task<> skippedStep()
{
    co_return;
}
} // namespace detail

// Runs a step on an owner's chain, keeping that chain alive until the step has finished: a start
// replaces the chain with a fresh one while steps of the old one may still be running. With
// `owner`, a step whose owner was destroyed while the step waited its turn never runs (a void step
// is skipped, any other fails); a restart of the owner does not skip it.
template<typename T>
QCoro::Task<T> runOnChain(std::shared_ptr<SerialChain> chain, std::function<QCoro::Task<T>()> step,
                          std::optional<RunToken> owner = std::nullopt)
{
    if (owner) {
        step = [guard = *owner, inner = std::move(step)]() -> QCoro::Task<T> {
            if (guard.alive())
                return inner();
            if constexpr (std::is_void_v<T>)
                return detail::skippedStep();
            else
                throw std::logic_error("chain owner destroyed");
        };
    }
    auto running = chain->run<T>(std::move(step));
    if constexpr (std::is_void_v<T>) {
        co_await running;
    } else {
        T result = co_await running;
        co_return result;
    }
}

} // namespace vt
