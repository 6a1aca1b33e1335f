/*
 * Ends an upload pass in one of three ways: silence when its run is over, a reset back-off on
 * success, or a debug line and a call of `again` on failure.
 */
#include "domain/async/outbox_run.h"

#include "domain/async/detached.h"
#include "domain/async/upload_retry.h"

#include <exception>

namespace vt {

QCoro::Task<> settleUploadPass(RunToken run, QCoro::Task<> pass, UploadRetry &retry, const QLoggingCategory &category,
                               QString failedLine, std::function<void()> again)
{
    std::exception_ptr failure;
    try {
        co_await pass;
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested before the failure, so the error of a stale pass is not even logged.
    if (!run)
        co_return;
    if (!failure) {
        retry.succeeded();
        co_return;
    }
    qCDebug(category).noquote() << failedLine + exceptionTypeName(failure);
    again();
}

} // namespace vt
