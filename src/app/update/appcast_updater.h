#pragma once

#include "domain/async/lifetime.h"
#include "domain/ports/app_updater.h"
#include "domain/rules/appcast.h"

#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace vt {

class Clock;
class ClockTimer;
class UpdateNotices;

Q_DECLARE_LOGGING_CATEGORY(lcUpdater)

// The app's updater: reads the update feed (an appcast at "/term/appcast.xml" of the update
// origin) at start and once a day on the injected clock, compares the releases' versions with the
// running one and tells the person through `UpdateNotices`. It only checks and tells: it never
// downloads or installs anything; a newer release is offered as the page to get it from. The
// origin is https, or http on the loopback (vetted by start-up); redirects must stay within that
// rule. Built once by start-up and provided as `AppUpdater`; UI thread only.
class AppcastUpdater : public QObject, public AppUpdater
{
    Q_OBJECT
public:
    static constexpr std::chrono::seconds checkInterval{86400};
    static constexpr std::chrono::seconds fetchTimeout{30};
    static const QString feedPath;

    AppcastUpdater(const QUrl &updateOrigin, QString appVersion, Clock &clock, UpdateNotices &notices,
                   QObject *parent = nullptr);
    ~AppcastUpdater() override;

    // Sets the feed, arms the daily check, then checks in the background: only news is told. A
    // failure of that first check reaches the caller.
    QCoro::Task<> start() override;
    // Checks and always answers: newer, up to date, or the failure (also logged). Never throws.
    QCoro::Task<> checkNow() override;

    const QUrl &feedUrl() const { return m_feed; }
    const QString &appVersion() const { return m_version; }

private:
    // The newest release above the running version, none when there is none; throws on failure.
    QCoro::Task<std::optional<AppcastItem>> check();
    QCoro::Task<QByteArray> fetch();
    QCoro::Task<> inBackground();
    void armDaily();

    QUrl m_feed;
    QString m_version;
    Clock &m_clock;
    UpdateNotices &m_notices;
    QNetworkAccessManager m_network;
    std::unique_ptr<ClockTimer> m_daily;
    Lifetime m_life;
};

} // namespace vt
