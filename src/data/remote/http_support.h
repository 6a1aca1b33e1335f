#pragma once
// Shared pieces of the account-service and authorization-server clients: waiting for a reply's
// headers and body with a time-out, strict UTF-8 JSON bodies, and the conversion of transport and
// format failures into `ApiOffline`.

#include "domain/models/api_failure.h"
#include "domain/models/json.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <stdexcept>

namespace vt {

// The connection failed, broke or timed out before a complete answer arrived.
class HttpTransportError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The wait for an answer's head or body ran out of time.
class HttpTimeout : public HttpTransportError
{
public:
    using HttpTransportError::HttpTransportError;
};

// The answer's body passed the cap set with `limitBody`: the reply was aborted unread.
class HttpBodyTooLarge : public HttpTransportError
{
public:
    using HttpTransportError::HttpTransportError;
};

// A body that is not strict UTF-8 or not JSON.
class BodyFormatError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

namespace http {

inline constexpr std::chrono::seconds defaultTimeout{20};

// Resumes once the reply's status and headers are in (or it has finished). A transport failure
// before that is an HttpTransportError; no headers within `timeout` an HttpTimeout (the reply is aborted).
QCoro::Task<> waitForHeaders(QNetworkReply *reply, std::chrono::milliseconds timeout);

// The whole body, once the reply has finished within `timeout`; HttpTimeout when it has not,
// HttpTransportError when the connection failed.
QCoro::Task<QByteArray> readBody(QNetworkReply *reply, std::chrono::milliseconds timeout = defaultTimeout);

// Caps the body of a reply just issued: once its announced length or the bytes received pass
// `maxBytes`, the reply is aborted, and waitForHeaders and readBody throw HttpBodyTooLarge.
void limitBody(QNetworkReply *reply, qint64 maxBytes);

// Aborts a reply still running and deletes it later; null is ignored.
void dropReply(QNetworkReply *reply);

// Owns a reply until released. The network manager deletes its replies when it goes first (at the
// end of the process or of a test); the guard then reads as empty instead of dangling.
class ReplyPtr
{
public:
    explicit ReplyPtr(QNetworkReply *reply)
        : m_reply(reply)
    {
    }
    ReplyPtr(const ReplyPtr &) = delete;
    ReplyPtr &operator=(const ReplyPtr &) = delete;
    ~ReplyPtr() { dropReply(m_reply.data()); }
    QNetworkReply *get() const { return m_reply.data(); }
    QNetworkReply *operator->() const { return m_reply.data(); }
    QNetworkReply *release()
    {
        QNetworkReply *reply = m_reply.data();
        m_reply.clear();
        return reply;
    }

private:
    QPointer<QNetworkReply> m_reply;
};

// HTTP status of a reply whose headers are in; 0 when there is none.
int statusOf(const QNetworkReply *reply);

// Strict UTF-8 JSON: empty gives {}, malformed bytes or text is a BodyFormatError, valid JSON that
// is not an object is a JsonReadError (a type error the guard lets through).
Json decodeObjectBody(const QByteArray &bytes);

// Runs the conversions of the guard on the current exception: ApiFailure and unknown errors are
// rethrown as they are, transport and format errors become ApiOffline. Call inside a catch block.
[[noreturn]] void rethrowGuarded();

// Percent-encoding of a URI component (letters, digits and -_.!~*'() stay as they are).
QByteArray encodeComponent(const QString &text);

// "scheme://host:port" with the scheme's default port filled in; empty for an address without
// scheme or host.
QString originOf(const QUrl &url);

} // namespace http
} // namespace vt
