/*
 * Turns the raw bytes of a server-sent-events answer into events, then each event into what it
 * means for this device. The feed step cuts the bytes into lines and carries an open line over to
 * the next chunk; the line step collects fields until a blank line completes an event. The state
 * lives in the parser, so chunks must be fed in arrival order to one parser per connection. The
 * reading of a finished event keeps no state and reports bad data through its result instead of
 * throwing.
 */
#include "domain/rules/event_stream_parser.h"

#include <QStringDecoder>

namespace vt {

namespace {

QString strictUtf8(const QByteArray &raw)
{
    // Kept here: only the stream's first line may lose a byte order mark.
    QStringDecoder decoder(QStringDecoder::Utf8,
                           QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(raw);
    if (decoder.hasError())
        throw EventStreamDecodeError("event stream bytes are not UTF-8");
    return text;
}

// A JSON number as an integer (fractions cut off); none for anything else or out of range.
std::optional<std::int64_t> streamNumberAt(const Json &data, const char *key)
{
    auto it = data.find(key);
    if (it == data.end() || !it->is_number())
        return std::nullopt;
    // A number that does not fit 64 bits makes the conversion throw; it is treated like a missing
    // field so that one bad value does not end the reading.
    try {
        return json::toInt64(*it, key, json::Reals::truncated);
    } catch (const JsonReadError &) {
        return std::nullopt;
    }
}

std::optional<QString> streamTextAt(const Json &data, const char *key)
{
    auto it = data.find(key);
    if (it == data.end() || !it->is_string())
        return std::nullopt;
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

StreamChunk EventStreamParser::feed(const QByteArray &bytes)
{
    if (m_invalid)
        throw EventStreamDecodeError("event stream is unusable after a bad line");
    StreamChunk out;
    // Drops the buffered text at once, since no later chunk will be parsed. Events already in
    // `out` stay there for the caller.
    const auto refuse = [this, &out] {
        m_invalid = true;
        m_partial.clear();
        m_data.clear();
        out.invalid = true;
    };
    qsizetype start = 0;
    const qsizetype n = bytes.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char c = bytes[i];
        // For "a\r\nb" the CR at index 1 ends the line and sets start to 2, so the LF at index 2
        // is skipped instead of counting as a blank line, which would complete the event too
        // early. The flag is a member, so this also holds when the LF opens the next chunk.
        if (c == '\n' && m_afterCr && i == start && m_partial.isEmpty()) {
            // The LF of a CRLF whose CR ended the previous line.
            m_afterCr = false;
            start = i + 1;
            continue;
        }
        m_afterCr = false;
        if (c == '\n' || c == '\r') {
            // Measured before the append, so the buffer does not grow past the limit even for one
            // huge chunk.
            if (m_partial.size() + (i - start) > maxLineBytes) {
                refuse();
                return out;
            }
            m_partial.append(bytes.constData() + start, i - start);
            const QByteArray raw = m_partial;
            m_partial.clear();
            m_afterCr = c == '\r';
            start = i + 1;
            try {
                line(raw, out);
            } catch (const EventStreamDecodeError &) {
                refuse();
                return out;
            }
        }
    }
    // A line still open may not grow past the limit either.
    if (m_partial.size() + (n - start) > maxLineBytes) {
        refuse();
        return out;
    }
    m_partial.append(bytes.constData() + start, n - start);
    return out;
}

void EventStreamParser::line(const QByteArray &raw, StreamChunk &out)
{
    QString text = strictUtf8(raw);
    if (!m_started) {
        m_started = true;
        if (text.startsWith(QChar(0xFEFF)))
            text.remove(0, 1);
    }
    ++out.lines;
    if (text.isEmpty()) {
        // A blank line ends the event. Name, data and byte count are reset even when the event is
        // dropped for having no data, so nothing leaks into the next one.
        StreamEvent event{m_name, m_data};
        m_name = QStringLiteral("message");
        m_data.clear();
        m_dataBytes = 0;
        if (!event.data.isEmpty())
            out.events.push_back(std::move(event));
        return;
    }
    if (text.startsWith(QLatin1Char(':')))
        return;
    // A line without a colon is a field name with an empty value. One space after the colon
    // belongs to the format; further spaces are part of the value.
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    const QString field = colon < 0 ? text : text.left(colon);
    QString value = colon < 0 ? QString() : text.mid(colon + 1);
    if (value.startsWith(QLatin1Char(' ')))
        value.remove(0, 1);
    if (field == QLatin1String("event")) {
        m_name = value;
    } else if (field == QLatin1String("data")) {
        // Counts the raw line, field name included, plus one for its line end, so even empty data
        // lines use up the limit.
        m_dataBytes += raw.size() + 1;
        if (m_dataBytes > maxEventBytes)
            throw EventStreamDecodeError("event stream event is over its size limit");
        if (!m_data.isEmpty())
            m_data.append(QLatin1Char('\n'));
        m_data.append(value);
    }
}

EventOutcome readStreamEvent(const StreamEvent &event, const QString &deviceId)
{
    EventOutcome out;
    if (event.data.isEmpty())
        return out;
    Json data;
    try {
        data = parseJson(event.data.toUtf8());
    } catch (...) {
        out.kind = EventOutcome::Kind::malformed;
        return out;
    }
    if (!data.is_object()) {
        out.kind = EventOutcome::Kind::malformed;
        return out;
    }
    // The service echoes this device's own actions; they are dropped before the name is looked at.
    // A missing origin is an empty optional and equals no device id.
    if (streamTextAt(data, "origin") == deviceId)
        return out;
    const QString &name = event.name;
    if (name == QLatin1String("items")) {
        if (auto seq = streamNumberAt(data, "seq"))
            out.signal = ItemSignal{*seq};
    } else if (name == QLatin1String("logs")) {
        if (auto seq = streamNumberAt(data, "seq"))
            out.signal = LogSignal{*seq};
    } else if (name == QLatin1String("output")) {
        if (auto session = streamTextAt(data, "session"))
            out.signal = OutputSignal{*session};
    } else if (name == QLatin1String("vault")) {
        out.signal = VaultSignal{};
    } else if (name == QLatin1String("vault_reset")) {
        out.signal = VaultResetSignal{};
    } else if (name == QLatin1String("device_revoked")) {
        if (streamTextAt(data, "device") == deviceId)
            out.kind = EventOutcome::Kind::revoked;
        return out;
    } else if (name == QLatin1String("velmar-restart")) {
        out.kind = EventOutcome::Kind::restart;
        return out;
    }
    // A known name whose required field is missing or of the wrong type leaves the signal unset,
    // and the kind stays `nothing`.
    if (out.signal)
        out.kind = EventOutcome::Kind::signal;
    return out;
}

} // namespace vt
