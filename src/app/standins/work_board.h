#pragma once

#include "app/standins/notifying_service.h"
#include "domain/models/instant.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace vt {

class Clock;
class ClockTimer;
class WorkLogBook;

enum class WorkState { pending, rejected, active, ended };
enum class WorkEnd { timeUp, person, reported, stopped };

// An agent's ask for more minutes on its active request; `granted` is none while it waits.
struct MoreTime {
    int minutes = 0;
    QString reason;
    Instant askedAt;
    std::optional<bool> granted;
};

// One work request of an agent, changed in place by the board.
struct WorkRequest {
    QString id; // "wr-" and 8 hexadecimal digits
    QString aiClientId;
    QString aiName;
    QStringList hostIds; // "local" is this machine
    QString purpose;     // the request's summary
    int minutes = 0;
    WorkState state = WorkState::pending;
    std::optional<Instant> until;
    std::optional<WorkEnd> endedBy;
    std::optional<Instant> endedAt;
    std::optional<MoreTime> moreTime;

    bool covers(const QString &hostId) const { return hostIds.contains(hostId); }
    // Pending, or active with an ask for more time that waits.
    bool waitsForPerson() const;
    // For an active request with an end: the time left at `now`, never below zero.
    std::optional<std::chrono::microseconds> remainingAt(Instant now) const;
};

// The agents' work requests as the frame needs them until the full board exists: submission,
// approval, asks for more time, the ending notice five minutes before the end, the end of all work
// at once, and the counts the shell shows. Requests live in memory for the process; nothing is
// recorded in the work log yet. Built once by start-up; lives for the process. UI thread only.
//
// Notifies after every change of a request, and when the minutes left of an active request change.
class WorkBoard : public NotifyingService
{
public:
    static constexpr int minMinutes = 1;
    static constexpr int maxMinutes = 120;
    static constexpr std::chrono::seconds endingNotice{300};

    WorkBoard(Clock &clock, std::function<int()> defaultMinutes, QObject *parent = nullptr);
    ~WorkBoard() override;

    // A new pending request (minutes: the given ones, else the default, clamped to 1..120); then
    // `onRequest` with moreTime false.
    const WorkRequest &submit(const QString &aiClientId, const QString &aiName, const QStringList &hostIds,
                              std::optional<int> minutes, const QString &purpose);
    // A pending request becomes active for its minutes (or the given ones, clamped); then `onApproved`.
    void approve(const QString &id, std::optional<int> minutes = std::nullopt);
    // An active request's ask for more time (clamped), replacing an earlier one; then `onRequest`
    // with moreTime true. False, with nothing changed, for a request that is not active.
    bool askMoreTime(const QString &id, int minutes, const QString &reason);
    // Every active request ends as stopped, now.
    void endAll();

    const WorkRequest *byId(const QString &id) const;
    // In submission order.
    std::vector<const WorkRequest *> active() const;
    // Pending requests plus active ones whose ask for more time waits, in submission order.
    std::vector<const WorkRequest *> waiting() const;
    int waitingCount() const;
    // The time left now in whole seconds, plus 59, divided by 60; 0 when the request has none.
    qint64 remainingMinutes(const WorkRequest &request) const;

    // Set by start-up.
    WorkLogBook *logs = nullptr;
    std::function<QString(const QString &hostId)> hostName;
    std::function<void(const WorkRequest &, bool moreTime)> onRequest;
    std::function<void(const WorkRequest &)> onApproved;
    std::function<void(const WorkRequest &)> onEnding;

private:
    WorkRequest *find(const QString &id);
    void end(WorkRequest &request, WorkEnd how, Instant at);
    void armTick();
    void tick();
    std::vector<std::pair<QString, qint64>> minutesLeft() const;

    Clock &m_clock;
    std::function<int()> m_defaultMinutes;
    std::vector<std::unique_ptr<WorkRequest>> m_requests;
    std::vector<QString> m_warned;
    std::vector<std::pair<QString, qint64>> m_published;
    std::unique_ptr<ClockTimer> m_tick;
};

} // namespace vt
