#pragma once

#include "domain/models/instant.h"
#include "domain/models/kestrow_ref.h"
#include "domain/models/work_mode.h"

#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vt {

class Clock;
class ClockTimer;
class WorkLogBook;
enum class WorkLogType;

enum class WorkState { pending, rejected, active, ended };
enum class WorkEnd { timeUp, person, reported, stopped };

// The wire name of a state, as the agents' tools report it: the value's own name.
QString wireName(WorkState state);

// An agent's ask for more minutes on its active request; `granted` is none while it waits.
struct MoreTime {
    int minutes = 0;
    QString reason;
    Instant askedAt;
    std::optional<bool> granted;
};

// One work request of an agent, changed in place by the board; holders see every change.
struct WorkRequest {
    QString id; // "wr-" and 8 hexadecimal digits
    QString aiClientId;
    QString aiName;
    QStringList hostIds; // never empty; "local" is this machine
    QString purpose;
    QStringList steps;
    QString rollback;
    int minutes = 0; // asked for, 1..120
    std::optional<KestrowRef> kestrow;
    std::optional<QString> uploadRoot;
    WorkState state = WorkState::pending;
    std::optional<int> approvedMinutes;
    std::optional<Instant> approvedAt;
    std::optional<Instant> until;
    std::optional<QString> rejectReason;
    std::optional<WorkEnd> endedBy;
    std::optional<Instant> endedAt;
    std::optional<MoreTime> moreTime;
    std::optional<QString> result;

    bool covers(const QString &hostId) const { return hostIds.contains(hostId); }
    // Active with an ask for more time that has no answer yet.
    bool moreTimeWaits() const;
    // For an active request with an end: the time left at `now`, never below zero.
    std::optional<std::chrono::microseconds> remainingAt(Instant now) const;
};

// The agents' work requests of this run: the person approves, rejects, extends or ends them; the
// board ends active work when its time is up, warns five minutes before, answers the permission
// decision's questions about an agent's work mode, and writes every step to the work log.
// Requests live in memory for the process. Built once by start-up; lives for the process.
// UI thread.
//
// `changed` is emitted synchronously after every change of a request and when the minutes left of
// active work change; `changes` carries the changed request's id, delivered through the event loop.
// The one-second tick runs only while some request is active.
class WorkBoard : public QObject
{
    Q_OBJECT
public:
    static constexpr int minMinutes = 1;
    static constexpr int maxMinutes = 120;
    static constexpr std::chrono::seconds endingNotice{300};
    static constexpr std::chrono::seconds longestGrant{7200};

    WorkBoard(Clock &clock, std::function<int()> defaultMinutes, QObject *parent = nullptr);
    ~WorkBoard() override;

    // A new pending request (minutes: the given ones, else the default, clamped to 1..120), logged
    // as the agent's `request`; then `onRequest` with moreTime false. `hostIds` must not be empty.
    const WorkRequest &submit(const QString &aiClientId, const QString &aiName, const QStringList &hostIds,
                              std::optional<int> minutes, const QString &purpose, const QString &rollback = {},
                              const QStringList &steps = {}, const std::optional<QString> &uploadRoot = {},
                              const std::optional<KestrowRef> &kestrow = {});
    // An active request's ask for more time (clamped), replacing an earlier one; then `onRequest`
    // with moreTime true. False, with nothing changed, for a request that is not active.
    bool askMoreTime(const QString &id, int minutes, const QString &reason);
    // The agent's result, for a request in any state; active work then ends as reported.
    void report(const QString &id, const std::optional<KestrowRef> &kestrow, bool success, const QString &text);

    // The person's decisions. Each acts only on a request in the right state and does nothing
    // otherwise.
    void approve(const QString &id, std::optional<int> minutes = std::nullopt);
    void reject(const QString &id, const QString &reason);
    // Moves the end by `minutes` from the end (or from now once it has passed), at most two hours
    // from now; answers a waiting ask for more time.
    void extend(const QString &id, int minutes);
    void declineMoreTime(const QString &id);
    void end(const QString &id);
    // Every active request ends as stopped; none is active when this returns.
    void endAll();

    const WorkRequest *byId(const QString &id) const;
    // Each in submission order.
    std::vector<const WorkRequest *> active() const;
    std::vector<const WorkRequest *> pending() const;
    std::vector<const WorkRequest *> moreTimeWaiting() const;
    int waitingCount() const;
    // The time left now in whole seconds, plus 59, divided by 60; 0 for a request not active.
    qint64 remainingMinutes(const WorkRequest &request) const;

    // The agent's work mode on the host: its active request there with the latest end, else an
    // ended mode from its last-submitted ended request there; none otherwise.
    std::optional<WorkMode> workModeFor(const QString &aiClientId, const QString &hostId) const;
    // The upload folders of the agent's active requests on the host.
    QSet<QString> approvedRootsFor(const QString &aiClientId, const QString &hostId) const;
    // How the agent's latest-ended request on the host ended.
    std::optional<WorkEnd> lastEndFor(const QString &aiClientId, const QString &hostId) const;
    int activeCountFor(const std::optional<QString> &aiClientId) const;

    // Set by start-up.
    WorkLogBook *logs = nullptr;
    std::function<QString(const QString &hostId)> hostName;
    std::function<void(const WorkRequest &, bool moreTime)> onRequest;
    std::function<void(const WorkRequest &)> onApproved;
    std::function<void(const WorkRequest &)> onEnding;

Q_SIGNALS:
    void changed();
    void changes(const QString &id);

private:
    WorkRequest *find(const QString &id);
    void announce(const WorkRequest &request);
    void finish(WorkRequest &request, WorkEnd how, Instant at);
    void record(const WorkRequest &request, WorkLogType type, bool byAgent, std::optional<QString> summary = {},
                std::optional<qint64> minutes = {}, std::optional<QString> command = {},
                std::optional<KestrowRef> kestrow = {});
    void armTick();
    void tick();
    std::map<QString, qint64> minutesLeft() const;

    Clock &m_clock;
    std::function<int()> m_defaultMinutes;
    std::vector<std::unique_ptr<WorkRequest>> m_requests;
    QSet<QString> m_warned;
    std::map<QString, qint64> m_published;
    std::unique_ptr<ClockTimer> m_tick;
};

} // namespace vt
