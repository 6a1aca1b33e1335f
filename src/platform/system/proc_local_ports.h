#pragma once

#include "domain/ports/preview_store.h"

#include <QString>

#include <chrono>
#include <vector>

namespace vt {

// This machine's listening TCP ports, read from /proc (the sockets in state LISTEN of net/tcp and
// net/tcp6, matched through the processes' descriptors to their short names), and a loopback
// probe of one port. Only the user's own processes can be read, so others' ports are left out, as
// an ordinary user's lsof leaves them out. Owned by the preview book or start-up; UI thread.
class ProcLocalPorts final : public LocalPorts
{
public:
    static constexpr std::chrono::milliseconds probeTimeout{600};

    explicit ProcLocalPorts(QString procRoot = QStringLiteral("/proc"));

    // Read off the UI thread: a busy machine has many descriptors.
    QCoro::Task<std::vector<ListeningPort>> listening() override;
    // 127.0.0.1 first, then ::1, each bounded by `probeTimeout`.
    QCoro::Task<bool> answers(int port) override;

private:
    QString m_procRoot;
};

// The listening ports under a /proc tree, one per port by port ascending; the first process (by
// pid) holding a port names it.
std::vector<ListeningPort> readProcListening(const QString &procRoot);

// The "-Fcn" field output of lsof: "c" lines set the command, "n" lines ending in ":<port>" name a
// port; the first command seen for a port stays. One per port by port ascending.
std::vector<ListeningPort> readLsofListing(const QString &output);

} // namespace vt
