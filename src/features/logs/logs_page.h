#pragma once
// The lines of the logs screen and how one is drawn as a row, with the small text helpers that the
// session output and work detail dialogs share.

#include "domain/models/instant.h"
#include "domain/models/log_events_result.h"
#include "domain/models/server_grade.h"
#include "domain/models/work_log_event.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

namespace vt {

class AppLocalizations;
class AppSettings;
class GradeBadge;
class HostBook;
class Services;
class StyledText;
class WorkLogBook;

// One line of the logs table: the events of one work request, or one single event. Immutable.
class LogLine
{
public:
    // None when the line has no events (the service grouped rows none of which could be opened).
    static std::optional<LogLine> from(LogLineEvents line);

    // Newest first; never empty.
    const std::vector<WorkLogEvent> &events() const { return m_events; }
    // The first agent among the events; the first event's actor when no agent acted.
    const WorkLogActor &actor() const { return m_actor; }
    const std::optional<QString> &workRequest() const { return m_workRequest; }

    const WorkLogEvent &head() const { return m_events.front(); }
    Instant first() const { return m_events.back().occurredAt; }
    Instant last() const { return m_events.front().occurredAt; }
    const std::optional<QString> &hostName() const { return m_events.back().hostName; }
    const std::optional<QString> &hostId() const { return m_events.back().hostId; }
    const std::optional<QString> &requestId() const { return head().requestId; }
    bool isWork() const;

private:
    LogLine() = default;
    std::vector<WorkLogEvent> m_events;
    WorkLogActor m_actor;
    std::optional<QString> m_workRequest;
};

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
// True when an event of the line's actor kind (agent or person) was made on another Mac.
bool fromOtherMac(const LogLine &line, const WorkLogBook &book);
// The same with the book's test of one event.
bool fromOtherMac(const LogLine &line, const std::function<bool(const WorkLogEvent &)> &otherMac);

// The five cells of a row as text.
struct LogRowTexts {
    QString time;
    QString who;
    bool whoIsAi = false;
    QString whoOtherMac; // " · 다른 맥" or empty
    QString host;
    QString what;
    QString whatCommand; // the end of `what` drawn in the terminal font
    QString result;
};
LogRowTexts logRowTexts(const AppLocalizations &l10n, const LogLine &line, bool otherMac, Instant now);

// One line drawn as a row of time, who, host, what and result, each cut to one line. With an open
// action the whole row shows the pointing hand, takes the hover background and opens on a click.
// UI thread.
class LogRow : public QWidget
{
    Q_OBJECT
public:
    static constexpr int timeWidth = 118;
    static constexpr int whoWidth = 150;
    static constexpr int hostWidth = 170;
    static constexpr int resultWidth = 220;

    LogRow(const AppLocalizations &l10n, const LogLine &line, bool otherMac, Instant now,
           std::optional<ServerGrade> grade, std::function<void()> open = {}, QWidget *parent = nullptr);

    const LogRowTexts &texts() const { return m_texts; }
    GradeBadge *gradeBar() const { return m_grade; }
    bool isHovered() const { return m_hovered; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    LogRowTexts m_texts;
    std::function<void()> m_open;
    GradeBadge *m_grade = nullptr;
    bool m_hovered = false;
};

} // namespace vt
