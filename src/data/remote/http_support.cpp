#include "data/remote/http_support.h"

#include "domain/async/completer.h"

#include <QNetworkReply>
#include <QPointer>
#include <QStringDecoder>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace vt::http {
namespace {

bool hasHeaders(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

constexpr char kTooLarge[] = "vtBodyTooLarge";

// A reply that ended without any HTTP answer (refused, reset, aborted, proxy trouble, TLS), or
// that was cut for its size.
void throwIfTransportFailed(const QNetworkReply *reply)
{
    if (reply->property(kTooLarge).toBool())
        throw HttpBodyTooLarge("answer too large");
    if (reply->error() == QNetworkReply::NoError || hasHeaders(reply))
        return;
    throw HttpTransportError(reply->errorString().toStdString());
}

// One armed wait for a reply's signals or a time-out. Set up outside any coroutine: lambdas and
// other temporaries with destructors inside a coroutine body are miscompiled by GCC 12.
struct SignalWait {
    std::shared_ptr<Completer<bool>> done = std::make_shared<Completer<bool>>();
    QList<QMetaObject::Connection> connections;
    std::unique_ptr<QTimer> timer = std::make_unique<QTimer>();
    ~SignalWait()
    {
        for (const auto &c : connections)
            QObject::disconnect(c);
    }
};

template<typename... Signals>
std::shared_ptr<SignalWait> armWait(QNetworkReply *reply, std::chrono::milliseconds timeout, Signals... signals)
{
    auto wait = std::make_shared<SignalWait>();
    std::shared_ptr<Completer<bool>> done = wait->done;
    (wait->connections.append(QObject::connect(reply, signals, reply, [done] { done->complete(false); })), ...);
    // The network manager deletes its replies when it goes first: the waiter then learns at once
    // that the connection is gone, instead of waiting out the timer or, with the event loop
    // stopped, staying suspended for good.
    wait->connections.append(QObject::connect(reply, &QObject::destroyed, [done] { done->complete(false); }));
    wait->timer->setSingleShot(true);
    QObject::connect(wait->timer.get(), &QTimer::timeout, [done] { done->complete(true); });
    wait->timer->start(timeout);
    return wait;
}

// True when the time ran out first.
QCoro::Task<bool> waitFor(std::shared_ptr<SignalWait> wait)
{
    auto waiting = wait->done->wait();
    const bool timedOut = co_await waiting;
    co_return timedOut;
}

} // namespace

QCoro::Task<> waitForHeaders(QNetworkReply *reply, std::chrono::milliseconds timeout)
{
    if (!reply)
        throw HttpTransportError("connection closed");
    if (!reply->isFinished() && !hasHeaders(reply)) {
        QPointer<QNetworkReply> guard(reply);
        auto armed = armWait(reply, timeout, &QNetworkReply::metaDataChanged, &QNetworkReply::finished);
        auto waiting = waitFor(armed);
        const bool timedOut = co_await waiting;
        armed.reset();
        if (!guard) // the network manager went away meanwhile
            throw HttpTransportError("connection closed");
        if (timedOut && !reply->isFinished() && !hasHeaders(reply)) {
            reply->abort();
            throw HttpTimeout("no answer within the time-out");
        }
    }
    throwIfTransportFailed(reply);
}

QCoro::Task<QByteArray> readBody(QNetworkReply *reply, std::chrono::milliseconds timeout)
{
    if (!reply)
        throw HttpTransportError("connection closed");
    if (!reply->isFinished()) {
        QPointer<QNetworkReply> guard(reply);
        auto armed = armWait(reply, timeout, &QNetworkReply::finished);
        auto waiting = waitFor(armed);
        const bool timedOut = co_await waiting;
        armed.reset();
        if (!guard)
            throw HttpTransportError("connection closed");
        if (timedOut && !reply->isFinished()) {
            reply->abort();
            throw HttpTimeout("body not read within the time-out");
        }
    }
    throwIfTransportFailed(reply);
    // A connection that broke halfway through an answer whose headers had come.
    const auto err = reply->error();
    if (err != QNetworkReply::NoError && err < QNetworkReply::ContentAccessDenied)
        throw HttpTransportError(reply->errorString().toStdString());
    co_return reply->readAll();
}

void limitBody(QNetworkReply *reply, qint64 maxBytes)
{
    // Qt's network thread would otherwise read on, unbounded, while the cut waits for this thread's
    // turn; room past the cap lets the count pass it.
    reply->setReadBufferSize(2 * maxBytes);
    const auto cut = [reply, maxBytes](qint64 bytes) {
        if (bytes > maxBytes && !reply->property(kTooLarge).toBool()) {
            reply->setProperty(kTooLarge, true);
            reply->abort();
        }
    };
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply,
                     [reply, cut] { cut(reply->header(QNetworkRequest::ContentLengthHeader).toLongLong()); });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [cut](qint64 received, qint64 total) { cut(std::max(received, total)); });
    // Qt reports progress at most every 100 ms: over a fast link a whole answer of the read
    // buffer's size comes in between, and the network thread then waits for it to be read, with
    // no report left to cut it. What waits unread is counted as it comes.
    QObject::connect(reply, &QNetworkReply::readyRead, reply, [reply, cut] { cut(reply->bytesAvailable()); });
}

void dropReply(QNetworkReply *reply)
{
    if (!reply)
        return;
    if (!reply->isFinished())
        reply->abort();
    reply->deleteLater();
}

int statusOf(const QNetworkReply *reply)
{
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

Json decodeObjectBody(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return Json::object();
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(bytes); // decoding is lazy: the conversion runs the check
    Q_UNUSED(text);
    if (decoder.hasError())
        throw BodyFormatError("body is not valid UTF-8");
    Json value;
    try {
        value = parseJson(bytes);
    } catch (const JsonReadError &e) {
        throw BodyFormatError(std::string("body is not usable JSON: ") + e.what());
    }
    json::requireObject(value, "body");
    return value;
}

void rethrowGuarded()
{
    try {
        throw;
    } catch (const ApiFailure &) {
        throw;
    } catch (const HttpTransportError &e) {
        throw ApiOffline(QString::fromUtf8(e.what()), std::current_exception());
    } catch (const BodyFormatError &e) {
        throw ApiOffline(QString::fromUtf8(e.what()), std::current_exception());
    }
}

QByteArray encodeComponent(const QString &text)
{
    return QUrl::toPercentEncoding(text, QByteArrayLiteral("!*'()"));
}

QString originOf(const QUrl &url)
{
    if (!url.isValid() || url.scheme().isEmpty() || url.host().isEmpty())
        return {};
    const QString scheme = url.scheme().toLower();
    const int defaultPort = scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1;
    return scheme
           + QStringLiteral("://") + url.host().toLower() + QLatin1Char(':') + QString::number(url.port(defaultPort));
}

} // namespace vt::http
