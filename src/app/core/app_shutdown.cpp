/*
 * Runs the shutdown steps in sequence and lets concurrent callers share one run. `inOrder` packs
 * the steps into a single action, and `run` starts it or, through `m_running`, waits for the run
 * in progress.
 */
#include "app/core/app_shutdown.h"

#include "domain/async/detached.h"

#include <QLoggingCategory>

namespace vt {

Q_LOGGING_CATEGORY(lcShutdown, "vt.app.shutdown")

namespace {

struct NamedStep {
    const char *name;
    AppShutdown::Action action;
};

QCoro::Task<> runSteps(std::vector<NamedStep> steps)
{
    for (const NamedStep &step : steps) {
        if (!step.action)
            continue;
        try {
            QCoro::Task<> running = step.action();
            co_await running;
        } catch (...) {
            qCWarning(lcShutdown).noquote() << QStringLiteral("종료 단계 실패 (%1): ").arg(QLatin1String(step.name))
                                                              + describeException(std::current_exception());
        }
    }
}

} // namespace

AppShutdown AppShutdown::inOrder(Steps steps)
{
    std::vector<NamedStep> ordered{
        {"tunnel", std::move(steps.stopTunnel)},
        {"recordings", std::move(steps.flushRecordings)},
        {"layout", std::move(steps.awaitLayoutSave)},
        {"settings", std::move(steps.awaitSettingsSave)},
        {"database", std::move(steps.closeDatabase)},
    };
    // The list is copied into each run, so the action can be run again with every step intact.
    return AppShutdown([ordered] { return runSteps(ordered); });
}

QCoro::Task<> AppShutdown::run() const
{
    if (!m_action)
        co_return;
    if (m_running) {
        // Bound to a local: the member is reset when the running call ends.
        const std::shared_ptr<Completer<void>> current = m_running;
        QCoro::Task<> joining = current->wait();
        co_await joining;
        co_return;
    }
    const auto mine = std::make_shared<Completer<void>>();
    m_running = mine;
    std::exception_ptr failure;
    try {
        QCoro::Task<> running = m_action();
        co_await running;
    } catch (...) {
        failure = std::current_exception();
    }
    // Cleared before the waiters are released, so one that calls `run` again starts a new run
    // instead of joining a finished one.
    if (m_running == mine)
        m_running.reset();
    if (failure) {
        // Callers that joined this run get the same failure as the one that started it.
        mine->fail(failure);
        std::rethrow_exception(failure);
    }
    mine->complete();
}

} // namespace vt
