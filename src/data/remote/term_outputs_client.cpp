#include "data/remote/term_outputs_client.h"

#include "data/remote/http_support.h"
#include "data/remote/velmar_api_client.h"
#include "data/remote/wire_reads.h"
#include "domain/async/completer.h"
#include "domain/async/off_thread.h"
#include "domain/models/api_failure.h"

#include <QLoggingCategory>
#include <QNetworkReply>
#include <QtEndian>

#include <memory>
#include <stdexcept>

namespace vt {

Q_LOGGING_CATEGORY(lcOutputs, "vt.data.outputs")

namespace {

QString sessionPath(const QString &sessionId)
{
    return QStringLiteral("/outputs/") + QString::fromLatin1(http::encodeComponent(sessionId));
}

// Reads the replay frames of one page as they arrive: u32 BE index, u32 BE length, the sealed bytes.
// Stops at the page size, at the end of the body, on a stream error, or when the time runs out.
// Built outside coroutines (GCC 12 and lambdas in coroutine bodies); the connections and the timer
// go with it.
class FrameReader
{
public:
    FrameReader(QNetworkReply *reply, Clock &clock, std::chrono::milliseconds limit)
        : m_reply(reply)
    {
        m_connections.append(QObject::connect(reply, &QNetworkReply::readyRead, reply, [this] { take(); }));
        m_connections.append(QObject::connect(reply, &QNetworkReply::finished, reply, [this] { finish(); }));
        m_timer = clock.schedule(limit, [this] { fail(ApiOffline(QStringLiteral("출력 받기 시간 넘김"))); });
        take();
        if (reply->isFinished())
            finish();
    }
    ~FrameReader()
    {
        for (const auto &c : m_connections)
            QObject::disconnect(c);
    }
    FrameReader(const FrameReader &) = delete;
    FrameReader &operator=(const FrameReader &) = delete;

    QCoro::Task<OutputChunkPage> wait() const { return m_done.wait(); }

private:
    void take()
    {
        if (m_done.isCompleted())
            return;
        m_buffer += m_reply->readAll();
        while (m_buffer.size() - m_pos >= 8) {
            const auto *head = reinterpret_cast<const uchar *>(m_buffer.constData() + m_pos);
            const quint32 index = qFromBigEndian<quint32>(head);
            const quint32 length = qFromBigEndian<quint32>(head + 4);
            if (length > TermOutputsClient::maxFrameBytes) {
                fail(ApiOffline(QStringLiteral("출력 조각이 너무 큼: %1 바이트").arg(length)));
                return;
            }
            if (m_buffer.size() - m_pos - 8 < qsizetype(length))
                break; // wait for the rest of the frame
            const QByteArray bytes = m_buffer.mid(m_pos + 8, length);
            m_pos += 8 + qsizetype(length);
            m_page.chunks.push_back(OutputChunk{std::int64_t(index), QString::fromLatin1(bytes.toBase64())});
            if (int(m_page.chunks.size()) >= TermOutputsClient::pageSize) {
                m_page.more = true; // the caller drops the response, which cancels the rest
                complete();
                return;
            }
        }
        if (m_pos > 0 && m_pos == m_buffer.size()) {
            m_buffer.clear();
            m_pos = 0;
        }
    }

    void finish()
    {
        if (m_done.isCompleted())
            return;
        take();
        if (m_done.isCompleted())
            return;
        if (m_reply->error() != QNetworkReply::NoError) {
            const QString cause = m_reply->errorString();
            fail(ApiOffline(cause, std::make_exception_ptr(HttpTransportError(cause.toStdString()))));
            return;
        }
        complete(); // a frame cut short at the end is dropped
    }

    // The timer stays until the reader goes (it may be the caller); a late call changes nothing.
    void complete() { m_done.complete(m_page); }
    void fail(const ApiOffline &error) { m_done.fail(std::make_exception_ptr(error)); }

    QNetworkReply *m_reply;
    QByteArray m_buffer;
    qsizetype m_pos = 0;
    OutputChunkPage m_page;
    Completer<OutputChunkPage> m_done;
    std::unique_ptr<ClockTimer> m_timer;
    QList<QMetaObject::Connection> m_connections;
};

std::unique_ptr<FrameReader> readFrames(QNetworkReply *reply, Clock &clock, std::chrono::milliseconds limit)
{
    return std::make_unique<FrameReader>(reply, clock, limit);
}

RawOptions replayOptions()
{
    RawOptions options;
    options.accept = QByteArrayLiteral("application/octet-stream");
    options.timeout = std::chrono::milliseconds(TermOutputsClient::replayLimit);
    return options;
}

RawOptions uploadOptions(QByteArray body)
{
    RawOptions options;
    options.accept = QByteArrayLiteral("application/json");
    options.bytes = std::move(body);
    options.contentType = QByteArrayLiteral("application/octet-stream");
    return options;
}

Json startBody(const QString &meta, Instant startedAt)
{
    Json body = Json::object();
    body["meta"] = toStd(meta);
    body["started_at"] = toStd(startedAt.toIso());
    return body;
}

// A batch is megabytes of base64 to decode: done on the pool, not on the UI thread where the
// terminals whose output it records are drawn. A plain function: the lambda is no temporary of a
// coroutine (GCC 12).
QCoro::Task<QByteArray> uploadBodyOffThread(std::vector<SessionChunk> chunks)
{
    return runOffThread([chunks = std::move(chunks)] { return TermOutputsClient::chunkUploadBody(chunks); });
}

Json endBody(Instant endedAt)
{
    Json body = Json::object();
    body["ended_at"] = toStd(endedAt.toIso());
    return body;
}

} // namespace

QByteArray TermOutputsClient::chunkUploadBody(const std::vector<SessionChunk> &chunks)
{
    Json list = Json::array();
    QByteArray raw;
    for (const auto &[sessionId, chunk] : chunks) {
        const auto decoded =
            QByteArray::fromBase64Encoding(chunk.ciphertext.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw std::invalid_argument(
                QStringLiteral("출력 조각이 base64가 아님: %1 #%2").arg(sessionId).arg(chunk.idx).toStdString());
        Json entry = Json::object();
        entry["session_id"] = toStd(sessionId);
        entry["idx"] = chunk.idx;
        entry["size"] = decoded.decoded.size();
        list.push_back(std::move(entry));
        raw += decoded.decoded;
    }
    Json meta = Json::object();
    meta["chunks"] = std::move(list);
    const QByteArray json = dumpJson(meta);
    QByteArray body(4, Qt::Uninitialized);
    qToBigEndian<quint32>(quint32(json.size()), body.data());
    body += json;
    body += raw;
    return body;
}

OutputHead TermOutputsClient::readHead(const Json &body)
{
    json::requireString(body, "id");
    OutputHead head;
    head.meta = json::requireString(body, "meta");
    head.startedAt = wire::requireDate(body, "started_at");
    head.endedAt = wire::optDate(body, "ended_at");
    json::optString(body, "device_id");
    wire::optNumber(body, "chunk_count");
    wire::optNumber(body, "total_size");
    head.pruned = json::optString(body, "pruned").value_or(QStringLiteral("none"));
    return head;
}

QCoro::Task<std::optional<OutputHead>> TermOutputsClient::head(QString sessionId)
{
    std::optional<ApiResult> result;
    try {
        auto call = m_api.member("GET", sessionPath(sessionId));
        result = co_await call;
    } catch (const ApiFailure &failure) {
        if (failure.status != 404)
            throw;
    }
    if (!result)
        co_return std::nullopt; // the service holds no such recording
    std::optional<OutputHead> head = readHead(result->body);
    co_return head;
}

QCoro::Task<OutputChunkPage> TermOutputsClient::chunks(QString sessionId, std::int64_t from)
{
    const QString path = sessionPath(sessionId) + QStringLiteral("/data?from=") + QString::number(from);
    auto opening = m_api.memberRaw("GET", path, replayOptions());
    std::unique_ptr<ApiRawResponse> response = co_await opening;
    // Declared after the response, so it lets go of the reply first.
    std::unique_ptr<FrameReader> reader = readFrames(response->reply(), m_clock, m_readLimit);
    auto reading = reader->wait();
    OutputChunkPage page = co_await reading;
    qCDebug(lcOutputs).noquote() << QStringLiteral("출력 %1개 받음 (%2부터)").arg(page.chunks.size()).arg(from);
    co_return page;
}

QCoro::Task<> TermOutputsClient::start(QString sessionId, QString meta, Instant startedAt)
{
    auto call = m_api.member("PUT", sessionPath(sessionId), startBody(meta, startedAt));
    co_await call;
}

QCoro::Task<> TermOutputsClient::end(QString sessionId, Instant endedAt)
{
    auto call = m_api.member("PUT", sessionPath(sessionId), endBody(endedAt));
    co_await call;
}

QCoro::Task<> TermOutputsClient::putChunks(std::vector<SessionChunk> chunks)
{
    if (chunks.empty())
        co_return;
    auto building = uploadBodyOffThread(std::move(chunks));
    const QByteArray body = co_await building;
    auto opening = m_api.memberRaw("POST", QStringLiteral("/outputs/chunks"), uploadOptions(body));
    std::unique_ptr<ApiRawResponse> response = co_await opening;
    try {
        auto reading = response->readAll(VelmarApiClient::defaultTimeout);
        co_await reading; // read to its end and discarded
    } catch (...) {
        http::rethrowGuarded();
    }
}

} // namespace vt
