#pragma once

#include "domain/ports/pty_process.h"

#include <QByteArray>

namespace vt::test {

// A process whose output and end the test hands over itself, in chunks it cuts.
class ChunkedProcess final : public PtyProcess
{
public:
    void write(const QString &) override {}
    void resize(int, int) override {}
    QCoro::Task<> terminate() override { co_return; }
    void send(const QByteArray &bytes) { Q_EMIT output(bytes); }
    void end(int code) { finish(code); }
};

} // namespace vt::test
