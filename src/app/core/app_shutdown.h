#pragma once

#include "domain/async/completer.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>
#include <vector>

namespace vt {

// What must end in order when the app quits. Holds one action; the composition root builds it
// over its services and provides it (optional, as a value); the quit guard awaits `run()` before it
// lets the app exit. UI thread only.
class AppShutdown
{
public:
    using Action = std::function<QCoro::Task<>()>;

    // The steps of the app's shutdown, in the order they run. A step that is not set (its service
    // does not exist in this build) is skipped.
    struct Steps {
        Action stopTunnel;        // this machine's tunnel connector stops (waits at most 5 s)
        Action flushRecordings;   // recorded terminal output buffered so far reaches the outbox
        Action awaitLayoutSave;   // the terminal workspace's pending tab-layout save
        Action awaitSettingsSave; // the settings file holds the last change
        Action closeDatabase;     // last: every save above has reached the database
    };

    explicit AppShutdown(Action action)
        : m_action(std::move(action))
    {
    }

    // Runs the steps strictly one after another. A failing step is logged and the next still runs,
    // so quitting always ends with the database closed and the app exiting.
    static AppShutdown inOrder(Steps steps);

    // Completes when the held action completes; runs it once per call. A call while the action
    // runs (the person quit, then the system asks the app to end) waits for that run instead of
    // starting a second one beside it: the steps must never overlap.
    QCoro::Task<> run() const;

private:
    Action m_action;
    mutable std::shared_ptr<Completer<void>> m_running;
};

} // namespace vt
