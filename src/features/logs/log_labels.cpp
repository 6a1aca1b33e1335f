/*
 * Turns log values into what is shown beside log entries: padded clock times, type labels and the
 * grade of a host.
 */
#include "features/logs/log_labels.h"

#include "app/core/services.h"
#include "app/hosts/host_book.h"
#include "app/settings/app_settings.h"
#include "l10n/app_localizations.h"

#include <QDateTime>

namespace vt {

QString two(int number)
{
    return QString::number(number).rightJustified(2, QLatin1Char('0'));
}

QString logTime(Instant time, Instant now)
{
    // Both instants become local time before their dates are compared, so at 00:05 an entry from
    // 23:50 already carries its date.
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(time.millis(), Qt::LocalTime);
    const QDateTime today = QDateTime::fromMSecsSinceEpoch(now.millis(), Qt::LocalTime);
    const QString clock = two(at.time().hour()) + QLatin1Char(':') + two(at.time().minute());
    if (at.date() == today.date())
        return clock;
    return two(at.date().month()) + QLatin1Char('-') + two(at.date().day()) + QLatin1Char(' ') + clock;
}

QString logTypeLabel(const AppLocalizations &l10n, WorkLogType type)
{
    // The label is looked up by the enum's number, so renumbering WorkLogType changes what is
    // asked for.
    return l10n.logTypeLabel(int(type));
}

std::optional<ServerGrade> logHostGrade(const AppSettings *settings, const HostBook *hosts,
                                        const std::optional<QString> &hostId)
{
    if (!hostId)
        return std::nullopt;
    // Checked before the book, so this machine has a grade even when there is no host book.
    if (*hostId == QLatin1String("local"))
        return settings ? settings->localGrade() : ServerGrade::staging;
    if (!hosts)
        return std::nullopt;
    const std::optional<Host> host = hosts->host(hostId);
    if (!host)
        return std::nullopt;
    return host->grade;
}

std::optional<ServerGrade> logHostGrade(const Services &services, const std::optional<QString> &hostId)
{
    return logHostGrade(services.find<AppSettings>(), services.find<HostBook>(), hostId);
}

} // namespace vt
