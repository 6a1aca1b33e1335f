#pragma once
// The connector program that serves this machine's named tunnel, as the tunnel service sees it.

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

namespace vt {

// One started connector. Owned by the service that started it; UI thread.
class CloudflaredRun : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    // Sends SIGTERM; false when the process has already ended (or the signal failed). Waiting for
    // the end is the caller's business (`exited`).
    virtual bool stop() = 0;
    // Sends SIGKILL, for a connector that outlived its grace after `stop`.
    virtual bool kill() = 0;

Q_SIGNALS:
    // Each line of standard output and standard error, in arrival order, without its line end.
    void line(const QString &text);
    // The process ended, with its exit code (minus the signal's number when a signal ended it).
    // Comes once; lines written before the end come first.
    void exited(int code);
    // No line follows (shortly after `exited`).
    void linesEnded();
};

class Cloudflared
{
public:
    virtual ~Cloudflared() = default;
    // The connector's version text; none when there is no usable program, "?" when its version
    // file cannot be read. Read again at every call.
    virtual std::optional<QString> version() const = 0;
    // Ends a connector left from an earlier run, then starts a new one for the run token.
    virtual QCoro::Task<std::unique_ptr<CloudflaredRun>> start(QString token) = 0;
};

} // namespace vt
