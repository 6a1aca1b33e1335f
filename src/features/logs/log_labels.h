#pragma once
// The time, kind and grade labels that the logs page's rows and the session output and work detail
// dialogs show alike.

#include "domain/models/instant.h"
#include "domain/models/server_grade.h"
#include "domain/models/work_log_event.h"

#include <QString>

#include <optional>

namespace vt {

class AppLocalizations;
class AppSettings;
class HostBook;
class Services;

// At least two decimal digits: 7 → "07".
QString two(int number);
// "09:05" on the day of `now` (local time), else "03-04 23:50"; the year is never shown.
QString logTime(Instant time, Instant now);
QString logTypeLabel(const AppLocalizations &l10n, WorkLogType type);
// The grade drawn beside a log's host: this machine's for "local" (staging without a stored one),
// the host book's for a known host, none for a deleted host or no host.
std::optional<ServerGrade> logHostGrade(const AppSettings *settings, const HostBook *hosts,
                                        const std::optional<QString> &hostId);
std::optional<ServerGrade> logHostGrade(const Services &services, const std::optional<QString> &hostId);

} // namespace vt
