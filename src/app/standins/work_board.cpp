/*
 * Holds the agents' work requests in memory and moves them from pending to active to ended.
 * Submitting, approving and asking for more time happen on call, each giving the changed signal
 * first and its callback after. Expiry and the ending notice run on a one-shot timer, which an
 * approval arms and which arms itself again while work is active.
 */
#include "app/standins/work_board.h"

#include "domain/ports/clock.h"
#include "domain/rules/identifiers.h"

#include <QTimer>

#include <algorithm>

namespace vt {

namespace {

int clampMinutes(int minutes)
{
    return std::clamp(minutes, WorkBoard::minMinutes, WorkBoard::maxMinutes);
}

} // namespace

std::optional<std::chrono::microseconds> WorkRequest::remainingAt(Instant now) const
{
    if (state != WorkState::active || !until)
        return std::nullopt;
    // Past the end the difference is negative; zero keeps the rounding and the notice check
    // simple.
    return std::max(*until - now, std::chrono::microseconds(0));
}

WorkBoard::WorkBoard(Clock &clock, std::function<int()> defaultMinutes, QObject *parent)
    : NotifyingService(parent)
    , m_clock(clock)
    , m_defaultMinutes(std::move(defaultMinutes))
{
}

WorkBoard::~WorkBoard() = default;

const WorkRequest &WorkBoard::submit(const QString &aiClientId, const QString &aiName, const QStringList &hostIds,
                                     std::optional<int> minutes, const QString &purpose)
{
    auto request = std::make_unique<WorkRequest>();
    request->id = QStringLiteral("wr-") + newUuidV4().left(8);
    request->aiClientId = aiClientId;
    request->aiName = aiName;
    request->hostIds = hostIds;
    request->purpose = purpose;
    // The given minutes come first, then the default callback, then 30 if no callback is set.
    // Clamping comes last so that the default obeys the limits too: 500 becomes 120 and 0 becomes
    // 1.
    request->minutes = clampMinutes(minutes.value_or(m_defaultMinutes ? m_defaultMinutes() : 30));
    // The request lives on the heap and is not removed later, so this reference stays valid when
    // the vector grows.
    const WorkRequest &added = *m_requests.emplace_back(std::move(request));
    Q_EMIT changed();
    if (onRequest)
        onRequest(added, false);
    return added;
}

void WorkBoard::approve(const QString &id, std::optional<int> minutes)
{
    WorkRequest *request = find(id);
    // A second approval does nothing, so it cannot push back an end that is already set.
    if (!request || request->state != WorkState::pending)
        return;
    const Instant now = m_clock.now();
    request->state = WorkState::active;
    // The time counts from the approval, not the submission: 45 minutes approved at 10:20 end at
    // 11:05.
    request->until = now + std::chrono::minutes(clampMinutes(minutes.value_or(request->minutes)));
    Q_EMIT changed();
    if (onApproved)
        onApproved(*request);
    armTick();
}

bool WorkBoard::askMoreTime(const QString &id, int minutes, const QString &reason)
{
    WorkRequest *request = find(id);
    if (!request || request->state != WorkState::active)
        return false;
    // The empty last field marks the ask as unanswered, which puts the request among the waiting
    // ones.
    request->moreTime = MoreTime{clampMinutes(minutes), reason, m_clock.now(), std::nullopt};
    Q_EMIT changed();
    if (onRequest)
        onRequest(*request, true);
    return true;
}

void WorkBoard::endAll()
{
    for (const auto &request : m_requests) {
        // The timer is left alone: with nothing active, its next tick clears the notice lists and
        // does not arm again.
        if (request->state == WorkState::active)
            end(*request, WorkEnd::stopped, m_clock.now());
    }
}

void WorkBoard::end(WorkRequest &request, WorkEnd how, Instant at)
{
    request.state = WorkState::ended;
    request.endedBy = how;
    request.endedAt = at;
    Q_EMIT changed();
}

const WorkRequest *WorkBoard::byId(const QString &id) const
{
    const auto it = std::find_if(m_requests.begin(), m_requests.end(), [&id](const auto &r) { return r->id == id; });
    return it == m_requests.end() ? nullptr : it->get();
}

WorkRequest *WorkBoard::find(const QString &id)
{
    // Sheds only the const that byId adds; the stored requests themselves are not const.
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

bool WorkRequest::waitsForPerson() const
{
    return state == WorkState::pending || (state == WorkState::active && moreTime && !moreTime->granted.has_value());
}

std::vector<const WorkRequest *> WorkBoard::waiting() const
{
    std::vector<const WorkRequest *> out;
    for (const auto &request : m_requests) {
        if (request->waitsForPerson())
            out.push_back(request.get());
    }
    return out;
}

int WorkBoard::waitingCount() const
{
    return int(std::count_if(m_requests.begin(), m_requests.end(), [](const auto &r) { return r->waitsForPerson(); }));
}

qint64 WorkBoard::remainingMinutes(const WorkRequest &request) const
{
    const auto left = request.remainingAt(m_clock.now());
    if (!left)
        return 0;
    // Rounds whole seconds up to minutes: 61 gives 120 / 60 = 2, 60 gives 119 / 60 = 1, and 0
    // gives 0.
    return (std::chrono::duration_cast<std::chrono::seconds>(*left).count() + 59) / 60;
}

std::vector<std::pair<QString, qint64>> WorkBoard::minutesLeft() const
{
    std::vector<std::pair<QString, qint64>> out;
    for (const WorkRequest *request : active())
        out.emplace_back(request->id, remainingMinutes(*request));
    return out;
}

void WorkBoard::armTick()
{
    // One timer serves all requests, so approving more work while it waits changes nothing here.
    if (!m_tick)
        m_tick = m_clock.schedule(std::chrono::seconds(1), [this] { tick(); });
}

// Every second while work is active: ends work whose time is up (at its end, not now), gives each
// ending notice once per approach of the five-minute mark, and notifies when the minutes change.
void WorkBoard::tick()
{
    // The timer object must outlive the call that runs inside it.
    std::shared_ptr<ClockTimer> fired(std::move(m_tick));
    // The empty lambda holds the timer until the event loop runs it, after this call has returned.
    // The move above also leaves m_tick empty, without which armTick could not arm the next
    // second.
    QTimer::singleShot(0, this, [fired] {});
    const Instant now = m_clock.now();
    for (const auto &request : m_requests) {
        // Recording the set end means that a tick running late, say after the machine slept, does
        // not lengthen the work.
        if (request->state == WorkState::active && request->until && now >= *request->until)
            end(*request, WorkEnd::timeUp, *request->until);
    }
    const std::vector<const WorkRequest *> running = active();
    if (running.empty()) {
        m_warned.clear();
        m_published.clear();
        return;
    }
    for (const WorkRequest *request : running) {
        const bool warned = std::find(m_warned.begin(), m_warned.end(), request->id) != m_warned.end();
        if (*request->remainingAt(now) <= endingNotice) {
            if (!warned) {
                m_warned.push_back(request->id);
                if (onEnding)
                    onEnding(*request);
            }
        } else if (warned) {
            // If a later end lifts the time left above 300 seconds again, forgetting the id lets
            // the next approach give its own notice.
            m_warned.erase(std::find(m_warned.begin(), m_warned.end(), request->id));
        }
    }
    std::vector<std::pair<QString, qint64>> left = minutesLeft();
    // The list holds rounded minutes, so a single running request causes about one signal a minute
    // instead of sixty.
    if (left != m_published) {
        m_published = std::move(left);
        Q_EMIT changed();
    }
    armTick();
}

} // namespace vt
