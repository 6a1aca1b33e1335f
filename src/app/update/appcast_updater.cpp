#include "app/update/appcast_updater.h"

#include "data/remote/http_support.h"
#include "domain/async/detached.h"
#include "domain/ports/clock.h"
#include "domain/ports/update_notices.h"
#include "domain/rules/service_origin.h"

#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <stdexcept>

namespace vt {

Q_LOGGING_CATEGORY(lcUpdater, "vt.app.update")

const QString AppcastUpdater::feedPath = QStringLiteral("/term/appcast.xml");

namespace {

const QString kFailurePrefix = QStringLiteral("업데이트 확인 못 함: ");

class UpdateCheckError : public std::runtime_error
{
public:
    explicit UpdateCheckError(const QString &reason)
        : std::runtime_error(reason.toStdString())
    {
    }
};

// What the reply's watchers saw before it ended.
struct FetchWatch {
    bool tooLarge = false;
    std::optional<QUrl> refusedRedirect;
};

// The reply goes when the fetch ends, unless the network manager took it first.
struct ReplyGuard {
    QPointer<QNetworkReply> reply;
    ~ReplyGuard()
    {
        if (reply)
            reply->deleteLater();
    }
};

} // namespace

AppcastUpdater::AppcastUpdater(const QUrl &updateOrigin, QString appVersion, Clock &clock, UpdateNotices &notices,
                               QObject *parent)
    : QObject(parent)
    , m_version(std::move(appVersion))
    , m_clock(clock)
    , m_notices(notices)
{
    m_feed = updateOrigin;
    m_feed.setPath(feedPath);
    m_network.setRedirectPolicy(QNetworkRequest::UserVerifiedRedirectPolicy);
}

AppcastUpdater::~AppcastUpdater()
{
    m_life.end();
    // A fetch still waiting ends now as failed (and, with the updater gone, quietly) instead of
    // waiting forever for a reply the network manager is about to delete.
    const QList<QNetworkReply *> replies = m_network.findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        reply->abort();
}

QCoro::Task<> AppcastUpdater::start()
{
    armDaily();
    auto checking = inBackground();
    co_await checking;
}

QCoro::Task<> AppcastUpdater::checkNow()
{
    const RunToken run = m_life.token();
    try {
        auto checking = check();
        const std::optional<AppcastItem> newer = co_await checking;
        if (!run.alive())
            co_return;
        if (newer)
            m_notices.newer(*newer, m_version);
        else
            m_notices.upToDate(m_version);
    } catch (...) {
        const QString reason = describeException(std::current_exception());
        qCWarning(lcUpdater).noquote() << kFailurePrefix + reason;
        if (run.alive())
            m_notices.failed(reason);
    }
}

QCoro::Task<> AppcastUpdater::inBackground()
{
    const RunToken run = m_life.token();
    std::optional<AppcastItem> newer;
    try {
        auto checking = check();
        newer = co_await checking;
    } catch (...) {
        // A check cut short by the updater going away is no failure to report.
        if (!run.alive())
            co_return;
        throw;
    }
    if (newer && run.alive())
        m_notices.newer(*newer, m_version);
}

void AppcastUpdater::armDaily()
{
    m_daily = m_clock.schedule(checkInterval, [this] {
        // The timer object must outlive the call that runs inside it.
        std::shared_ptr<ClockTimer> fired(std::move(m_daily));
        QTimer::singleShot(0, this, [fired] {});
        armDaily();
        detach(inBackground(), lcUpdater(), kFailurePrefix);
    });
}

QCoro::Task<std::optional<AppcastItem>> AppcastUpdater::check()
{
    auto fetching = fetch();
    const QByteArray body = co_await fetching;
    const auto parsed = parseAppcast(body);
    if (!parsed)
        throw UpdateCheckError(parsed.error());
    co_return newestAbove(*parsed, m_version);
}

QCoro::Task<QByteArray> AppcastUpdater::fetch()
{
    QNetworkRequest request(m_feed);
    request.setRawHeader("accept", "application/rss+xml, application/xml;q=0.9, */*;q=0.1");
    request.setMaximumRedirectsAllowed(5);
    const ReplyGuard guard{m_network.get(request)};
    QNetworkReply *reply = guard.reply;
    auto watch = std::make_shared<FetchWatch>();
    // Each hop must keep to the rule of the origin: https, or http on this machine's loopback.
    connect(reply, &QNetworkReply::redirected, reply, [reply, watch](const QUrl &to) {
        if (originProblem(QStringLiteral("VT_UPDATE_ORIGIN"), to)) {
            watch->refusedRedirect = to;
            reply->abort();
        } else {
            Q_EMIT reply->redirectAllowed();
        }
    });
    // An answer beyond the limit is cut off as it grows, never read whole.
    connect(reply, &QNetworkReply::downloadProgress, reply, [reply, watch](qint64 received, qint64 total) {
        if (received > maxAppcastBytes || total > maxAppcastBytes) {
            watch->tooLarge = true;
            reply->abort();
        }
    });
    try {
        auto reading = http::readBody(reply, fetchTimeout);
        QByteArray body = co_await reading;
        const int status = http::statusOf(reply);
        if (status != 200)
            throw UpdateCheckError(QStringLiteral("HTTP %1").arg(status));
        co_return body;
    } catch (const HttpTransportError &e) {
        if (watch->tooLarge)
            throw UpdateCheckError(QStringLiteral("피드가 %1바이트를 넘어요").arg(maxAppcastBytes));
        if (watch->refusedRedirect)
            throw UpdateCheckError(QStringLiteral("안전하지 않은 주소로 넘기려 했어요: ")
                                                  + watch->refusedRedirect->toString(QUrl::RemoveUserInfo));
        throw UpdateCheckError(QString::fromStdString(e.what()));
    }
}

} // namespace vt
