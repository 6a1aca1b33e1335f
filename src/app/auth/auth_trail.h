#pragma once

#include "domain/async/serial_chain.h"
#include "domain/ports/clock.h"

#include <QString>
#include <qcoro/qcorotask.h>

namespace vt {

// The sign-in trail "auth.log": one line per sign-in event (time in UTC, app version, text), so an
// unexpected sign-out can be explained afterwards. Lines are appended strictly in the order of
// `note`; a file past 256 KiB keeps roughly its newer half, cut at a line boundary. Never throws:
// a line that cannot be written is lost. Built by start-up in the support folder; UI thread (the
// file work runs on the thread pool).
class AuthTrail
{
public:
    static constexpr qint64 sizeLimit = 262144;

    explicit AuthTrail(QString filePath, Clock &clock);

    // Appends "<UTC time> v<app version> <text>" and a line feed; returns at once.
    void note(const QString &text);
    // Waits until every line noted so far has been written (or lost).
    QCoro::Task<> idle();

    const QString &filePath() const { return m_filePath; }

    // Appends one line to the file and cuts it when it grew past `limit` bytes. Throws on I/O
    // failure. Blocking: runs off the UI thread.
    static void appendLine(const QString &filePath, const QByteArray &line, qint64 limit = sizeLimit);

private:
    QString m_filePath;
    Clock &m_clock;
    SerialChain m_chain;
};

} // namespace vt
