#pragma once

#include <cstdint>
#include <memory>

namespace vt {

// What a coroutine holds across its awaits to learn whether its owner still wants its result: the
// owner's liveness (weak) and the run it was started in. Taken before the first await:
//
//     auto run = m_life.token();
//     ... co_await ...;
//     if (!run)          // the owner is gone, or stopped or restarted since
//         co_return;
//
// `alive()` asks only whether the owner exists, for work that outlasts a restart. Copyable;
// reading a token never touches the owner. UI thread.
class RunToken
{
public:
    RunToken() = default; // belongs to no owner: never alive

    // The owner exists and is still in the run this token was taken in.
    explicit operator bool() const
    {
        const std::shared_ptr<const std::uint64_t> run = m_run.lock();
        return run && *run == m_generation;
    }
    // The owner exists, whatever run it is in now.
    bool alive() const { return !m_run.expired(); }

private:
    friend class Lifetime;
    RunToken(std::weak_ptr<const std::uint64_t> run, std::uint64_t generation)
        : m_run(std::move(run))
        , m_generation(generation)
    {
    }

    std::weak_ptr<const std::uint64_t> m_run;
    std::uint64_t m_generation = 0;
};

// The owner's side of `RunToken`: a member of the object whose coroutines check it. `restart`
// (on every start or stop) makes the tokens taken before stale; `end` (first thing in the
// destructor, and the destructor itself) makes every token dead. Not copyable: it is one object's.
class Lifetime
{
public:
    Lifetime() = default;
    Lifetime(const Lifetime &) = delete;
    Lifetime &operator=(const Lifetime &) = delete;
    ~Lifetime() { end(); }

    RunToken token() const { return RunToken(m_run, m_run ? *m_run : 0); }
    // Begins a new run and returns its token; older tokens are stale from now on.
    RunToken restart()
    {
        if (m_run)
            ++*m_run;
        return token();
    }
    // No token is alive any more. For the owner's destructor, before it tears anything down.
    void end() { m_run.reset(); }

private:
    std::shared_ptr<std::uint64_t> m_run = std::make_shared<std::uint64_t>(0);
};

} // namespace vt
