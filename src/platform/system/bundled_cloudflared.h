#pragma once

#include "domain/ports/cloudflared.h"

#include <QString>

namespace vt {

// The `cloudflared` placed beside the app's own executable (folder taken from /proc/self/exe),
// its version text in "../Resources/cloudflared-version", and the pid file the connector writes.
// A program that is not a regular file, or that others may write, counts as missing. The run token
// reaches the child only through its environment; the child gets SIGTERM when the app dies.
// Built once by start-up; UI thread.
class BundledCloudflared final : public Cloudflared
{
public:
    // `programDir` differs from the executable's folder only in tests.
    explicit BundledCloudflared(QString pidFile, QString programDir = {});

    std::optional<QString> version() const override;
    QCoro::Task<std::unique_ptr<CloudflaredRun>> start(QString token) override;

    // Ends a connector this app left running: signalled only when /proc shows our own process of
    // this program with "--pidfile" and this pid file; the pid file goes in every case. Run at the
    // start of every `start`.
    void endLeftover() const;

    const QString &programPath() const { return m_program; }
    const QString &versionPath() const { return m_versionFile; }
    const QString &pidFile() const { return m_pidFile; }

private:
    // The program's path when it is a usable program; empty (with the reason logged) when not.
    QString usableProgram() const;

    QString m_program;
    QString m_versionFile;
    QString m_pidFile;
};

} // namespace vt
