#pragma once

#include "domain/async/serial_chain.h"

#include <functional>
#include <memory>

namespace vt {

// Runs a step on an uploader's chain, keeping that chain alive until the step has finished: a
// start replaces the chain with a fresh one while steps of the old one may still be running.
template<typename T>
QCoro::Task<T> runOnChain(std::shared_ptr<SerialChain> chain, std::function<QCoro::Task<T>()> step)
{
    auto running = chain->run<T>(std::move(step));
    if constexpr (std::is_void_v<T>) {
        co_await running;
    } else {
        T result = co_await running;
        co_return result;
    }
}

} // namespace vt
