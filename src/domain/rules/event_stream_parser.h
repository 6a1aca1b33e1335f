#pragma once

#include "domain/models/json.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

namespace vt {

// Bytes of the event stream that are not strict UTF-8, or a line or event over its size limit.
class EventStreamDecodeError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One complete event of a text/event-stream answer: its name ("message" unless an "event" line
// set one) and its data lines joined with line feeds.
struct StreamEvent {
    QString name;
    QString data;
    friend bool operator==(const StreamEvent &, const StreamEvent &) = default;
};

// What one chunk of the answer held: how many lines ended in it (comments and blank lines count,
// so keep-alive comments show the connection is alive) and the events those lines completed.
struct StreamChunk {
    int lines = 0;
    std::vector<StreamEvent> events;
    // A line was not strict UTF-8, or a line or event grew past its limit: `events` holds what came
    // before it, and the stream is unusable.
    bool invalid = false;
};

// The server-sent-events line format, fed with the answer's bytes as they arrive in chunks of any
// size. Lines end at LF, CR or CRLF (a CRLF split over two chunks is one line end); one leading
// byte order mark is skipped; a line that is not strict UTF-8, a line over maxLineBytes or an
// event whose data lines add up to more than maxEventBytes stops reading (`invalid`, and every
// later feed throws EventStreamDecodeError), so a hostile answer cannot grow memory without bound.
// Events with empty data are not reported; "id", "retry" and unknown fields are ignored.
class EventStreamParser
{
public:
    static constexpr qsizetype maxLineBytes = 1 << 20;
    static constexpr qsizetype maxEventBytes = 16 << 20;

    StreamChunk feed(const QByteArray &bytes);

private:
    void line(const QByteArray &raw, StreamChunk &out);

    QByteArray m_partial;
    bool m_afterCr = false;
    bool m_started = false;
    bool m_invalid = false;
    QString m_name = QStringLiteral("message");
    QString m_data;
    qsizetype m_dataBytes = 0; // of the data lines of the event being read, each with its line end
};

struct ItemSignal {
    std::int64_t seq = 0;
    friend bool operator==(const ItemSignal &, const ItemSignal &) = default;
};
struct LogSignal {
    std::int64_t seq = 0;
    friend bool operator==(const LogSignal &, const LogSignal &) = default;
};
struct OutputSignal {
    QString session;
    friend bool operator==(const OutputSignal &, const OutputSignal &) = default;
};
struct VaultSignal {
    friend bool operator==(const VaultSignal &, const VaultSignal &) = default;
};
struct VaultResetSignal {
    friend bool operator==(const VaultResetSignal &, const VaultResetSignal &) = default;
};
// What the account service told this machine over its event stream.
using SyncSignal = std::variant<ItemSignal, LogSignal, OutputSignal, VaultSignal, VaultResetSignal>;

// What one event means for the connection that read it.
struct EventOutcome {
    enum class Kind {
        nothing,   // empty data, this machine's own action, an unknown name or missing fields
        malformed, // data that is not a JSON object
        signal,    // `signal` is set
        revoked,   // this machine's device was revoked: renew the token
        restart,   // the service restarts: reconnect
    };
    Kind kind = Kind::nothing;
    std::optional<SyncSignal> signal;
};

// Reads one event for the device `deviceId`.
EventOutcome readStreamEvent(const StreamEvent &event, const QString &deviceId);

} // namespace vt
