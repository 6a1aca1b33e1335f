/*
 * Keeps the agents' requests to have SSH opened to a host, at most one per session, and carries
 * out the accepted ones through an `SshOpenings` port. `accept` marks a request busy and runs
 * `open`, which may ask for a group and try again; the outcome then removes the request or puts it
 * back idle with the details of what went wrong. Entries are values in a list that shifts as
 * others leave, so a position has to be looked up again by session id after an await.
 */
#include "app/cloud/port_request_board.h"

#include "app/cloud/ssh_opening_book.h"
#include "app/hosts/host_book.h"

#include <QLoggingCategory>
#include <QPointer>

namespace vt {

Q_LOGGING_CATEGORY(lcPortRequests, "vt.app.cloud.portrequests")

namespace {

// The book as the board's port; the board never explains failures itself.
class OpeningBookPort final : public SshOpenings
{
public:
    explicit OpeningBookPort(SshOpeningBook &book)
        : m_book(book)
    {
    }
    QCoro::Task<SshOpenResult> openForHost(Host host, std::optional<QString> groupId) override
    {
        QCoro::Task<SshOpenResult> opening = m_book.openForHost(std::move(host), std::move(groupId));
        SshOpenResult result = co_await opening;
        co_return result;
    }
    QString why(const AwsFailure &failure) const override { return failure.code.value_or(QString()); }

private:
    // Held by reference, so the book must outlive this adapter.
    SshOpeningBook &m_book;
};

} // namespace

// Identity fields are carried over, while the busy flag, failure and unavailable mark come from
// the arguments. For `groups`, nullopt keeps the present map and an empty map clears it.
PortRequest PortRequest::with(bool busy, std::optional<AwsFailure> failure,
                              std::optional<QMap<QString, QString>> groups, bool unavailable) const
{
    PortRequest copy{sessionId, aiId, aiName, hostId, groups ? *groups : this->groups};
    copy.busy = busy;
    copy.failure = std::move(failure);
    copy.unavailable = unavailable;
    return copy;
}

// `m_openings` binds to the object in `m_own`, so `m_own` must be declared first in the class:
// members are initialised in declaration order.
PortRequestBoard::PortRequestBoard(SshOpeningBook &openings, HostBook &hosts, QObject *parent)
    : QObject(parent)
    , m_own(std::make_unique<OpeningBookPort>(openings))
    , m_openings(*m_own)
    , m_hosts(hosts)
{
}

// The port stays the caller's and must outlive the board; `m_own` remains null.
PortRequestBoard::PortRequestBoard(SshOpenings &openings, HostBook &hosts, QObject *parent)
    : QObject(parent)
    , m_openings(openings)
    , m_hosts(hosts)
{
}

PortRequestBoard::~PortRequestBoard() = default;

void PortRequestBoard::add(const QString &aiId, const QString &aiName, const QString &hostId, const QString &sessionId)
{
    const PortRequest request{sessionId, aiId, aiName, hostId};
    // A repeated ask from a session takes the old entry's position instead of adding a second one.
    if (const qsizetype at = indexOf(sessionId); at >= 0)
        m_requests[at] = request;
    else
        m_requests.append(request);
    Q_EMIT changed();
    if (onAdded)
        onAdded(request);
}

bool PortRequestBoard::isWaiting(const QString &sessionId) const
{
    return indexOf(sessionId) >= 0;
}

std::optional<Host> PortRequestBoard::hostOf(const PortRequest &request) const
{
    return m_hosts.host(request.hostId);
}

QCoro::Task<> PortRequestBoard::accept(QString sessionId)
{
    const qsizetype at = indexOf(sessionId);
    if (at < 0 || m_requests[at].busy)
        co_return;
    const std::optional<Host> host = hostOf(m_requests[at]);
    // Without its host there is nothing to open, so the request is dropped.
    if (!host) {
        reject(sessionId);
        co_return;
    }
    // Marked busy before the first suspension, so a second `accept` returns at the guard and
    // `retain` spares the entry.
    replace(m_requests[at].with(true));
    QPointer<PortRequestBoard> self(this);
    QCoro::Task<SshOpenResult> opening = open(*host);
    std::optional<SshOpenResult> result;
    try {
        result = co_await opening;
    } catch (const std::exception &e) {
        // Not expected (AWS failures come back as outcomes); the person may try again.
        qCWarning(lcPortRequests).noquote() << "opening failed:" << e.what();
    }
    if (!self)
        co_return;
    // The old position may be stale: if this was entry 2 and entry 0 left during the await, it is
    // now entry 1.
    const qsizetype now = indexOf(sessionId);
    if (now < 0)
        co_return; // dropped meanwhile; an opening made stays until the book closes it
    if (!result) {
        // The empty map clears any groups from an earlier try, and the entry becomes idle so it
        // can be accepted again.
        replace(m_requests[now].with(false, std::nullopt, QMap<QString, QString>{}));
        co_return;
    }
    if (result->outcome == SshOpenOutcome::opened || result->outcome == SshOpenOutcome::alreadyOpen) {
        // Removed before `onOpened` runs, so `isWaiting` is already false for this session inside
        // the callback.
        m_requests.removeAt(now);
        Q_EMIT changed();
        if (onOpened)
            onOpened(sessionId);
        co_return;
    }
    // Groups are kept just when a group has to be chosen; other outcomes clear those of an earlier
    // try.
    const bool needGroup = result->outcome == SshOpenOutcome::needGroup;
    replace(m_requests[now].with(false, result->failure, needGroup ? result->groups : QMap<QString, QString>{},
                                 result->outcome == SshOpenOutcome::unavailable));
}

// Tries without a group first. If one is needed and `pickGroup` is set, the person chooses and the
// opening is tried once more with that group. A dismissed choice returns the first result, so
// `accept` still sees `needGroup` along with the groups.
QCoro::Task<SshOpenResult> PortRequestBoard::open(Host host)
{
    QPointer<PortRequestBoard> self(this);
    const std::optional<QString> noGroup;
    QCoro::Task<SshOpenResult> first = m_openings.openForHost(host, noGroup);
    SshOpenResult result = co_await first;
    // `self` is tested first because `pickGroup` is a member and must not be read once the board
    // is gone.
    if (!self || result.outcome != SshOpenOutcome::needGroup || !pickGroup)
        co_return result;
    QCoro::Task<std::optional<QString>> picking = pickGroup(host.name, result.groups);
    const std::optional<QString> group = co_await picking;
    if (!self || !group)
        co_return result;
    const std::optional<QString> chosenGroup = group;
    QCoro::Task<SshOpenResult> second = m_openings.openForHost(host, chosenGroup);
    SshOpenResult chosen = co_await second;
    co_return chosen;
}

// Also removes a busy entry; the running `accept` then finds no position and stops.
void PortRequestBoard::reject(const QString &sessionId)
{
    const qsizetype at = indexOf(sessionId);
    if (at < 0)
        return;
    m_requests.removeAt(at);
    Q_EMIT changed();
}

void PortRequestBoard::retain(const QSet<QString> &sessionIds)
{
    const qsizetype before = m_requests.size();
    // Busy entries stay even when their session is gone, so the running `accept` can still record
    // its outcome.
    m_requests.removeIf(
        [&sessionIds](const PortRequest &request) { return !request.busy && !sessionIds.contains(request.sessionId); });
    if (m_requests.size() != before)
        Q_EMIT changed();
}

qsizetype PortRequestBoard::indexOf(const QString &sessionId) const
{
    for (qsizetype i = 0; i < m_requests.size(); ++i) {
        if (m_requests[i].sessionId == sessionId)
            return i;
    }
    return -1;
}

void PortRequestBoard::replace(const PortRequest &request)
{
    // An entry that has left the list is not brought back, and no signal is sent.
    if (const qsizetype at = indexOf(request.sessionId); at >= 0) {
        m_requests[at] = request;
        Q_EMIT changed();
    }
}

} // namespace vt
