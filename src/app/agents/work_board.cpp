/*
 * Keeps agents' work requests in one vector and moves each from pending to rejected, or from
 * pending to active and then ended; rejected and ended are final. A call looks its request up by
 * id, does nothing if the state does not fit, otherwise changes it in place and announces it.
 * Approval sets the end time and starts a one-second tick that re-arms itself until nothing is
 * active. Every way of ending work goes through the same closing step. The queries scan the vector
 * afresh each time, so there is no second index to keep in step with the states.
 */
#include "app/agents/work_board.h"

#include "app/logs/work_log_book.h"
#include "domain/ports/clock.h"
#include "domain/rules/identifiers.h"

#include <QTimer>

#include <algorithm>

namespace vt {

namespace {

// Brings asked-for and granted minutes into the board's range: 0 becomes 1, 45 stays, 500 becomes
// 120.
int clampMinutes(int minutes)
{
    return std::clamp(minutes, WorkBoard::minMinutes, WorkBoard::maxMinutes);
}

QString endSummary(WorkEnd how)
{
    switch (how) {
    case WorkEnd::timeUp:
        return QStringLiteral("시간이 끝남");
    case WorkEnd::person:
        return QStringLiteral("사람이 끝냄");
    case WorkEnd::reported:
        return QStringLiteral("결과 보고로 끝남");
    // Leaves the switch for the return below it, so the function still returns a text after the
    // last case.
    case WorkEnd::stopped:
        break;
    }
    return QStringLiteral("즉시 멈춤으로 끝남");
}

} // namespace

QString wireName(WorkState state)
{
    switch (state) {
    case WorkState::pending:
        return QStringLiteral("pending");
    case WorkState::rejected:
        return QStringLiteral("rejected");
    case WorkState::active:
        return QStringLiteral("active");
    case WorkState::ended:
        break;
    }
    return QStringLiteral("ended");
}

bool WorkRequest::moreTimeWaits() const
{
    // An answered ask stays in `moreTime` with `granted` set to true or false, so having one is
    // not enough: it waits only while `granted` has no value.
    return state == WorkState::active && moreTime && !moreTime->granted.has_value();
}

std::optional<std::chrono::microseconds> WorkRequest::remainingAt(Instant now) const
{
    if (state != WorkState::active || !until)
        return std::nullopt;
    // The tick can run a little after the end, so a request may still be active with `until` in
    // the past; the floor turns that negative difference into zero.
    return std::max(*until - now, std::chrono::microseconds(0));
}

WorkBoard::WorkBoard(Clock &clock, std::function<int()> defaultMinutes, QObject *parent)
    : QObject(parent)
    , m_clock(clock)
    , m_defaultMinutes(std::move(defaultMinutes))
{
}

WorkBoard::~WorkBoard() = default;

// The returned reference stays valid as more requests are added: the vector holds pointers, so
// when it grows only the pointers move, and no request is ever erased.
const WorkRequest &WorkBoard::submit(const QString &aiClientId, const QString &aiName, const QStringList &hostIds,
                                     std::optional<int> minutes, const QString &purpose, const QString &rollback,
                                     const QStringList &steps, const std::optional<QString> &uploadRoot,
                                     const std::optional<KestrowRef> &kestrow)
{
    auto request = std::make_unique<WorkRequest>();
    request->id = QStringLiteral("wr-") + newUuidV4().left(8);
    request->aiClientId = aiClientId;
    request->aiName = aiName;
    request->hostIds = hostIds;
    request->purpose = purpose;
    request->steps = steps;
    request->rollback = rollback;
    // The given minutes win, then the default callback, then 30 when no callback was set. The
    // clamp covers all three, so a default of 200 also gives 120.
    request->minutes = clampMinutes(minutes.value_or(m_defaultMinutes ? m_defaultMinutes() : 30));
    request->kestrow = kestrow;
    request->uploadRoot = uploadRoot;
    // Stored before it is announced, because listeners of `changed` run inside that call and must
    // already find the request.
    const WorkRequest &added = *m_requests.emplace_back(std::move(request));
    announce(added);
    QStringList command;
    // The log's command field holds the plan as text, one item per line: the steps numbered from
    // 1, then the rollback, then the upload folder if there is one.
    for (int i = 0; i < added.steps.size(); ++i)
        command << QString::number(i + 1) + QStringLiteral(". ") + added.steps[i];
    command << QStringLiteral("되돌리는 법: ") + added.rollback;
    if (added.uploadRoot)
        command << QStringLiteral("올릴 폴더: ") + *added.uploadRoot;
    record(added, WorkLogType::request, true, added.purpose, added.minutes, command.join(QLatin1Char('\n')),
           added.kestrow);
    if (onRequest)
        onRequest(added, false);
    return added;
}

bool WorkBoard::askMoreTime(const QString &id, int minutes, const QString &reason)
{
    WorkRequest *request = find(id);
    if (!request || request->state != WorkState::active)
        return false;
    // Overwrites any earlier ask, answered or not. The empty last field is `granted`, which makes
    // the new ask wait for an answer.
    request->moreTime = MoreTime{clampMinutes(minutes), reason, m_clock.now(), std::nullopt};
    announce(*request);
    record(*request, WorkLogType::request, true,
           QStringLiteral("시간 더 요청 — ") + reason, request->moreTime->minutes);
    if (onRequest)
        onRequest(*request, true);
    return true;
}

void WorkBoard::report(const QString &id, const std::optional<KestrowRef> &kestrow, bool success, const QString &text)
{
    WorkRequest *request = find(id);
    if (!request)
        return;
    request->result = text;
    const QString summary = (success ? QStringLiteral("성공") : QStringLiteral("실패")) + QStringLiteral(" · ") + text;
    // Logged before the request is finished, so the result entry comes ahead of the end entry. A
    // reference given with the report takes precedence over the one from submission.
    record(*request, WorkLogType::result, true, summary, std::nullopt, std::nullopt,
           kestrow ? kestrow : request->kestrow);
    // `finish` announces the change itself; for a request in another state only the stored result
    // is new, so it is announced here.
    if (request->state == WorkState::active)
        finish(*request, WorkEnd::reported, m_clock.now());
    else
        announce(*request);
}

void WorkBoard::approve(const QString &id, std::optional<int> minutes)
{
    WorkRequest *request = find(id);
    if (!request || request->state != WorkState::pending)
        return;
    const Instant now = m_clock.now();
    // Without minutes from the person, the agent's own figure is granted.
    const int granted = clampMinutes(minutes.value_or(request->minutes));
    request->state = WorkState::active;
    request->approvedMinutes = granted;
    request->approvedAt = now;
    request->until = now + std::chrono::minutes(granted);
    announce(*request);
    record(*request, WorkLogType::approve, false, std::nullopt, granted);
    if (onApproved)
        onApproved(*request);
    // Does nothing if a tick is already waiting, so a second approval does not start a second
    // timer.
    armTick();
}

void WorkBoard::reject(const QString &id, const QString &reason)
{
    WorkRequest *request = find(id);
    if (!request || request->state != WorkState::pending)
        return;
    const QString trimmed = reason.trimmed();
    request->state = WorkState::rejected;
    // A reason of only spaces counts as none.
    request->rejectReason = trimmed.isEmpty() ? std::nullopt : std::optional<QString>(trimmed);
    announce(*request);
    record(*request, WorkLogType::reject, false, request->rejectReason);
}

void WorkBoard::extend(const QString &id, int minutes)
{
    WorkRequest *request = find(id);
    if (!request || request->state != WorkState::active || !request->until)
        return;
    const Instant now = m_clock.now();
    // If the end passed two minutes ago but no tick has closed the work yet, adding 10 minutes to
    // the old end would leave only 8; counting from now gives the full 10.
    const Instant base = *request->until < now ? now : *request->until;
    // The cap counts from now, not from approval: with 100 minutes left, adding 60 would make 160,
    // so the end is set 120 minutes from now.
    request->until = std::min(base + std::chrono::minutes(minutes), now + longestGrant);
    if (request->moreTimeWaits())
        request->moreTime->granted = true;
    announce(*request);
    record(*request, WorkLogType::extend, false, std::nullopt, minutes);
}

void WorkBoard::declineMoreTime(const QString &id)
{
    WorkRequest *request = find(id);
    if (!request || !request->moreTimeWaits())
        return;
    request->moreTime->granted = false;
    announce(*request);
}

void WorkBoard::end(const QString &id)
{
    WorkRequest *request = find(id);
    if (request && request->state == WorkState::active)
        finish(*request, WorkEnd::person, m_clock.now());
}

void WorkBoard::endAll()
{
    for (const auto &request : m_requests) {
        if (request->state == WorkState::active)
            finish(*request, WorkEnd::stopped, m_clock.now());
    }
}

// Callers check that the request is active first. `until` is left in place because `workModeFor`
// uses it to recognise requests that were once approved.
void WorkBoard::finish(WorkRequest &request, WorkEnd how, Instant at)
{
    request.state = WorkState::ended;
    request.endedBy = how;
    request.endedAt = at;
    m_warned.remove(request.id);
    announce(request);
    record(request, WorkLogType::end, false, endSummary(how));
}

void WorkBoard::announce(const WorkRequest &request)
{
    // The id is copied because the lambda runs later from the event loop. With the board as
    // context object, the call is dropped if the board is destroyed first.
    const QString id = request.id;
    QTimer::singleShot(0, this, [this, id] { Q_EMIT changes(id); });
    Q_EMIT changed();
}

void WorkBoard::record(const WorkRequest &request, WorkLogType type, bool byAgent, std::optional<QString> summary,
                       std::optional<qint64> minutes, std::optional<QString> command, std::optional<KestrowRef> kestrow)
{
    if (!logs)
        return;
    QStringList names;
    // Without a name lookup the raw host id is shown. The entry carries the names of all hosts but
    // only the first host's id.
    for (const QString &hostId : request.hostIds)
        names << (hostName ? hostName(hostId) : hostId);
    logs->record(type, byAgent ? WorkLogActor::ai(request.aiClientId, request.aiName) : WorkLogActor::person(),
                 WorkLogFields{.command = std::move(command),
                               .hostId = request.hostIds.value(0),
                               .hostName = names.join(QStringLiteral(" · ")), .minutes = minutes,
                                                      .requestId = request.id, .kestrow = std::move(kestrow),
                                                      .summary = std::move(summary)});
}

const WorkRequest *WorkBoard::byId(const QString &id) const
{
    const auto it = std::find_if(m_requests.begin(), m_requests.end(), [&id](const auto &r) { return r->id == id; });
    return it == m_requests.end() ? nullptr : it->get();
}

WorkRequest *WorkBoard::find(const QString &id)
{
    // Casting const away is sound here: the board owns the requests and creates them as non-const
    // objects.
    return const_cast<WorkRequest *>(byId(id));
}

std::vector<const WorkRequest *> WorkBoard::active() const
{
    std::vector<const WorkRequest *> out;
    for (const auto &request : m_requests) {
        if (request->state == WorkState::active)
            out.push_back(request.get());
    }
    return out;
}

std::vector<const WorkRequest *> WorkBoard::pending() const
{
    std::vector<const WorkRequest *> out;
    for (const auto &request : m_requests) {
        if (request->state == WorkState::pending)
            out.push_back(request.get());
    }
    return out;
}

std::vector<const WorkRequest *> WorkBoard::moreTimeWaiting() const
{
    std::vector<const WorkRequest *> out;
    for (const auto &request : m_requests) {
        if (request->moreTimeWaits())
            out.push_back(request.get());
    }
    return out;
}

int WorkBoard::waitingCount() const
{
    // No request is counted twice, since a waiting ask for more time needs an active request, not
    // a pending one.
    return int(pending().size() + moreTimeWaiting().size());
}

qint64 WorkBoard::remainingMinutes(const WorkRequest &request) const
{
    const auto left = request.remainingAt(m_clock.now());
    if (!left)
        return 0;
    // Rounds up to whole minutes: 61 seconds gives 120 / 60 = 2, 60 seconds gives 119 / 60 = 1,
    // and 0 gives 0.
    return (std::chrono::duration_cast<std::chrono::seconds>(*left).count() + 59) / 60;
}

std::optional<WorkMode> WorkBoard::workModeFor(const QString &aiClientId, const QString &hostId) const
{
    const WorkRequest *best = nullptr;
    const WorkRequest *lastEnded = nullptr;
    for (const auto &request : m_requests) {
        // Only approval sets `until`, so this also skips pending and rejected requests.
        if (request->aiClientId != aiClientId || !request->covers(hostId) || !request->until)
            continue;
        if (request->state == WorkState::active && (!best || *request->until > *best->until))
            best = request.get();
        else if (request->state == WorkState::ended)
            lastEnded = request.get();
    }
    if (best)
        return WorkMode{*best->until, false};
    if (lastEnded)
        return WorkMode{lastEnded->endedAt.value_or(*lastEnded->until), true};
    return std::nullopt;
}

QSet<QString> WorkBoard::approvedRootsFor(const QString &aiClientId, const QString &hostId) const
{
    QSet<QString> roots;
    for (const WorkRequest *request : active()) {
        if (request->aiClientId == aiClientId && request->covers(hostId) && request->uploadRoot)
            roots.insert(*request->uploadRoot);
    }
    return roots;
}

std::optional<WorkEnd> WorkBoard::lastEndFor(const QString &aiClientId, const QString &hostId) const
{
    const WorkRequest *last = nullptr;
    for (const auto &request : m_requests) {
        if (request->state != WorkState::ended || request->aiClientId != aiClientId || !request->covers(hostId)
            || !request->endedAt)
            continue;
        // On equal end times the later-submitted request wins, because the scan runs in submission
        // order and accepts ties.
        if (!last || *request->endedAt >= *last->endedAt)
            last = request.get();
    }
    return last ? last->endedBy : std::nullopt;
}

int WorkBoard::activeCountFor(const std::optional<QString> &aiClientId) const
{
    if (!aiClientId)
        return 0;
    const std::vector<const WorkRequest *> running = active();
    return int(std::count_if(running.begin(), running.end(),
                             [&](const WorkRequest *r) { return r->aiClientId == *aiClientId; }));
}

std::map<QString, qint64> WorkBoard::minutesLeft() const
{
    std::map<QString, qint64> out;
    for (const WorkRequest *request : active())
        out.emplace(request->id, remainingMinutes(*request));
    return out;
}

void WorkBoard::armTick()
{
    if (!m_tick)
        m_tick = m_clock.schedule(std::chrono::seconds(1), [this] { tick(); });
}

// Every second while work is active: ends work whose time is up (at its end, not now), gives each
// ending notice once per approach of the five-minute mark, and notifies when the minutes change.
void WorkBoard::tick()
{
    // The timer that runs this call is released after it returns, not inside it.
    std::shared_ptr<ClockTimer> fired(std::move(m_tick));
    // The empty lambda holds the last reference to the timer until the event loop runs it. Moving
    // the timer out also left `m_tick` empty, which lets `armTick` schedule again below.
    QTimer::singleShot(0, this, [fired] {});
    const Instant now = m_clock.now();
    // `active()` returns a separate list, so ending requests does not disturb this loop.
    for (const WorkRequest *request : active()) {
        if (request->until && now >= *request->until)
            finish(*find(request->id), WorkEnd::timeUp, *request->until);
    }
    // Read again, because the loop above may have ended some requests.
    const std::vector<const WorkRequest *> running = active();
    if (running.empty()) {
        m_warned.clear();
        m_published.clear();
        return;
    }
    for (const WorkRequest *request : running) {
        const std::optional<std::chrono::microseconds> left = request->remainingAt(now);
        if (!left)
            continue;
        if (*left <= endingNotice) {
            if (!m_warned.contains(request->id)) {
                m_warned.insert(request->id);
                if (onEnding)
                    onEnding(*request);
            }
        } else {
            // Work extended past the five-minute mark gets its notice again on the next approach.
            m_warned.remove(request->id);
        }
    }
    std::map<QString, qint64> left = minutesLeft();
    // Going from 61 to 60 seconds left changes the minutes from 2 to 1 and notifies; going from 60
    // to 59 does not.
    if (left != m_published) {
        m_published = std::move(left);
        Q_EMIT changed();
    }
    armTick();
}

} // namespace vt
