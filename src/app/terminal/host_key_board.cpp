/*
 * Collects requests to trust a git server's host keys and records one decision for each. `submit`
 * files a request or hands back a matching pending one; `approve` and `reject` both go through
 * `decide`, which finds the request by id and changes its state. `approved` then answers from
 * those same records, so a decision takes effect only through the state kept in `m_requests`.
 */
#include "app/terminal/host_key_board.h"

#include "domain/rules/identifiers.h"
#include "domain/rules/key_fingerprint.h"

#include <algorithm>

namespace vt {

QString HostKeyRequest::gitServer() const
{
    // Port 2222 on "git.example" gives "git.example:2222"; port 22 gives the bare host.
    return port == 22 ? gitHost : gitHost + QLatin1Char(':') + QString::number(port);
}

QStringList HostKeyRequest::fingerprints() const
{
    QStringList out;
    for (const QString &line : lines) {
        // A line without a fingerprint is skipped, so the result can be shorter than `lines` and
        // their indexes need not match.
        if (const std::optional<QString> fingerprint = keyFingerprint(line))
            out << *fingerprint;
    }
    return out;
}

HostKeyBoard::~HostKeyBoard() = default;

const HostKeyRequest &HostKeyBoard::submit(const QString &aiId, const QString &aiName, const QString &gitHost,
                                           const QString &hostId, const QString &hostName, const QStringList &lines,
                                           int port)
{
    // Only a pending request is reused: asking again after a rejection files a new request, which
    // can be decided afresh.
    for (const auto &request : m_requests) {
        if (request->state == HostKeyRequestState::pending && request->aiId == aiId && request->hostId == hostId
            && request->gitHost == gitHost && request->lines == lines)
            return *request;
    }
    auto request = std::make_unique<HostKeyRequest>();
    request->id = QStringLiteral("hk-") + newUuidV4().left(8);
    request->aiId = aiId;
    request->aiName = aiName;
    request->hostId = hostId;
    request->hostName = hostName;
    request->gitHost = gitHost;
    request->port = port;
    request->lines = lines;
    // The reference is to the heap object, not to the vector's slot, so it stays valid when a
    // listener files another request and the vector grows.
    const HostKeyRequest &added = *m_requests.emplace_back(std::move(request));
    Q_EMIT changed();
    Q_EMIT changes(added.id);
    // Runs before `submit` returns, so a handler that decides at once leaves the caller with a
    // request that is no longer pending.
    if (onRequest)
        onRequest(added);
    return added;
}

bool HostKeyBoard::approved(const QString &hostId, const QString &gitHost, int port, const QStringList &lines) const
{
    // Lists compare element by element: the same lines in another order are not approved.
    return std::any_of(m_requests.begin(), m_requests.end(), [&](const auto &r) {
        return r->state == HostKeyRequestState::approved && r->hostId == hostId && r->gitHost == gitHost
               && r->port == port && r->lines == lines;
    });
}

void HostKeyBoard::approve(const QString &id)
{
    decide(id, HostKeyRequestState::approved);
}

void HostKeyBoard::reject(const QString &id)
{
    decide(id, HostKeyRequestState::rejected);
}

void HostKeyBoard::decide(const QString &id, HostKeyRequestState state)
{
    // The cast is sound because `submit` creates each request as a non-const object; `byId` adds
    // the const for outside callers.
    auto *request = const_cast<HostKeyRequest *>(byId(id));
    // The first decision stands: rejecting an approved request does nothing and emits nothing.
    if (!request || request->state != HostKeyRequestState::pending)
        return;
    request->state = state;
    Q_EMIT changed();
    Q_EMIT changes(id);
}

std::vector<const HostKeyRequest *> HostKeyBoard::pending() const
{
    // The pointers outlive this vector, but a request in it may be decided later, so check its
    // state again before relying on it.
    std::vector<const HostKeyRequest *> out;
    for (const auto &request : m_requests) {
        if (request->state == HostKeyRequestState::pending)
            out.push_back(request.get());
    }
    return out;
}

int HostKeyBoard::count() const
{
    return int(std::count_if(m_requests.begin(), m_requests.end(),
                             [](const auto &r) { return r->state == HostKeyRequestState::pending; }));
}

const HostKeyRequest *HostKeyBoard::byId(const QString &id) const
{
    const auto it = std::find_if(m_requests.begin(), m_requests.end(), [&id](const auto &r) { return r->id == id; });
    return it == m_requests.end() ? nullptr : it->get();
}

} // namespace vt
