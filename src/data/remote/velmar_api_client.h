#pragma once

#include "domain/async/lifetime.h"
#include "domain/build_config.h"
#include "domain/models/json.h"
#include "domain/models/session.h"
#include "domain/ports/clock.h"

#include <QByteArray>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <qcoro/qcorotask.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace vt {

class OAuthLogin;
class SessionStore;
template<typename T>
class Completer;

struct ApiResult {
    int status = 0;
    Json body;
};

// An open answer (status below 400) whose body the caller reads itself, as it arrives. Owns the
// reply; dropping the response aborts a transfer that is still running.
class ApiRawResponse
{
public:
    explicit ApiRawResponse(QNetworkReply *reply);
    ~ApiRawResponse();
    ApiRawResponse(const ApiRawResponse &) = delete;
    ApiRawResponse &operator=(const ApiRawResponse &) = delete;

    int status() const;
    QByteArray header(const QByteArray &name) const;
    // The reply itself, for readyRead/finished and incremental reads.
    QNetworkReply *reply() const { return m_reply.data(); }
    // The rest of the body once the answer has finished.
    QCoro::Task<QByteArray> readAll(std::chrono::milliseconds timeout);

private:
    QPointer<QNetworkReply> m_reply; // empty once the network manager deleted it
};

struct RawOptions {
    QByteArray accept = QByteArrayLiteral("application/octet-stream");
    std::optional<QByteArray> bytes; // raw request body
    QByteArray contentType;          // for `bytes`; application/octet-stream when empty
    std::optional<std::chrono::milliseconds> timeout;
    // Longest silence once the answer flows; `timeout` when unset, zero for none (a long-lived
    // answer that watches its own silence).
    std::optional<std::chrono::milliseconds> transferTimeout;
};

// The one HTTP client of the account service. Adds the fixed headers and the bearer token, renews
// the token once for every caller that needs it at the same time, opens a fresh browser sign-in
// when the service asks for a recent one, waits out rate limits, and reports every failure as
// ApiFailure (the service said no) or ApiOffline (no usable answer). Built once at start-up and
// owned by the composition root; UI thread.
class VelmarApiClient : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds defaultTimeout{20};
    // The build's version, sent with every call.
    static constexpr const char *appVersion = buildconfig::appVersion;
    static constexpr const char *platform = "linux";

    VelmarApiClient(QUrl baseUri, QString deviceName, OAuthLogin &login, SessionStore &store, Clock &clock,
                    QObject *parent = nullptr);
    ~VelmarApiClient() override;

    // An authorised JSON call: refresh or re-authentication on 401, pacing on 429.
    QCoro::Task<ApiResult> member(QByteArray method, QString path, std::optional<Json> body = std::nullopt);
    // An authorised call whose answer the caller reads itself. Only opening the request is
    // converted to ApiOffline; reading the body is the caller's.
    QCoro::Task<std::unique_ptr<ApiRawResponse>> memberRaw(QByteArray method, QString path, RawOptions options = {});
    // One JSON call with a given access token: no refresh, re-authentication or pacing.
    QCoro::Task<ApiResult> send(QByteArray method, QString path, QString token,
                                std::optional<Json> body = std::nullopt);
    // A fresh browser sign-in proving a recent sign-in; none when nobody is signed in.
    QCoro::Task<std::optional<Session>> reauthenticate(std::optional<Session> session = std::nullopt);
    // Renews the token after the event stream was closed for an expired one; false when the person
    // is signed out and the stream must stop.
    QCoro::Task<bool> renewAccess();
    // This machine's device id, read once from the store.
    QCoro::Task<QString> deviceId();

    // The request address of a path under the API base ("/items?after=3" -> <base>/items?after=3).
    QUrl requestUrl(const QString &path) const;
    const QUrl &baseUri() const { return m_baseUri; }

Q_SIGNALS:
    // A line for the sign-in trail.
    void noted(const QString &line);
    // The session ended on the service's side (a refresh refused with invalid_grant).
    void sessionEnded(const QString &code);

private:
    QCoro::Task<QNetworkReply *> open(QByteArray method, QString path, QString token, std::optional<QByteArray> body,
                                      QByteArray accept, QByteArray contentType, std::chrono::milliseconds timeout,
                                      std::optional<std::chrono::milliseconds> transferTimeout = std::nullopt);
    [[noreturn]] static void throwFailure(const QByteArray &method, const QString &path, int status,
                                          const QByteArray &body, const QByteArray &retryAfter);
    QCoro::Task<ApiResult> sendJson(QByteArray method, QString path, QString token, std::optional<QByteArray> body);
    QCoro::Task<std::unique_ptr<ApiRawResponse>> openRaw(QByteArray method, QString path, QString token,
                                                         RawOptions options);
    std::function<QCoro::Task<ApiResult>(QString)> jsonCall(QByteArray method, QString path,
                                                            std::optional<QByteArray> bytes);
    std::function<QCoro::Task<std::unique_ptr<ApiRawResponse>>(QString)> rawCall(QByteArray method, QString path,
                                                                                 RawOptions options);
    template<typename T>
    QCoro::Task<T> authed(std::function<QCoro::Task<T>(QString)> call);
    template<typename T>
    QCoro::Task<T> paced(std::function<QCoro::Task<T>(QString)> call, QString token);
    QCoro::Task<std::optional<Session>> refreshFor(Session session);
    QCoro::Task<> runRefresh(Session session, std::shared_ptr<Completer<std::optional<Session>>> done);
    QCoro::Task<> runReauthentication(std::optional<Session> session,
                                      std::shared_ptr<Completer<std::optional<Session>>> done);
    QCoro::Task<> endGrant();
    void note(const QString &line);
    // Throws ApiOffline once the client is gone: a call still under way then touches nothing of it.
    static void requireAlive(const RunToken &run);

    QUrl m_baseUri;
    QString m_deviceName;
    OAuthLogin &m_login;
    SessionStore &m_store;
    Clock &m_clock;
    QNetworkAccessManager *m_http;
    std::shared_ptr<Completer<std::optional<Session>>> m_pendingRefresh;
    std::shared_ptr<Completer<std::optional<Session>>> m_pendingReauth;
    QString m_deviceId;
    Lifetime m_life; // last, so that it ends first
};

} // namespace vt
