#pragma once
// The steps that every outbox uploader (the work-log book, the output recorder) takes alike around
// its own upload pass and its stop.

#include "domain/async/lifetime.h"

#include <QLoggingCategory>
#include <QString>
#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <optional>

namespace vt {

class UploadRetry;

// Awaits one upload pass and settles the back-off with its end: a pass that went up starts the
// series again; a failed one writes `failedLine` and the failure's type under `category`, then
// `again` schedules the next pass. A pass that outlived a stop or restart of `run` touches neither
// `retry` nor `again`: the retry belongs to the run that follows.
QCoro::Task<> settleUploadPass(RunToken run, QCoro::Task<> pass, UploadRetry &retry, const QLoggingCategory &category,
                               QString failedLine, std::function<void()> again);

// The end of a stop, its run already ended: with `forgetAccount` the account's rows are cleared from
// `store` first; listeners hear `tell` whether that worked or not, unless the owner is gone by then;
// a failure of the clearing is thrown last.
template<typename Store>
QCoro::Task<> forgetThenTell(RunToken run, Store &store, std::optional<QString> forgetAccount,
                             std::function<void()> tell)
{
    std::exception_ptr failure;
    if (forgetAccount) {
        try {
            auto clearing = store.clear(*forgetAccount);
            co_await clearing;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    // The owner may be gone once the clearing answers.
    if (run.alive())
        tell();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace vt
