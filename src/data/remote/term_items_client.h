#pragma once

#include "domain/models/json.h"
#include "domain/ports/term_items_api.h"

namespace vt {

class VelmarApiClient;

// The item endpoints of the account service: pull, push, revisions, and the event-stream path.
// Every call is an authorised JSON call of the API client, so refresh, pacing and the failure types
// come from there; item values stay sealed. Built at start-up; UI thread.
class TermItemsClient final : public TermItemsApi
{
public:
    explicit TermItemsClient(VelmarApiClient &api)
        : m_api(api)
    {
    }

    QCoro::Task<PullPage> pull(std::int64_t after) override;
    QCoro::Task<std::vector<PushResult>> push(std::vector<PushChange> changes) override;
    QCoro::Task<std::vector<ItemRevision>> revisions(QString id) override;
    SocketInfo socketInfo() const override { return SocketInfo{QStringLiteral("/events"), false}; }

    // The wire forms, for the client and its tests.
    static Json changesBody(const std::vector<PushChange> &changes);
    static PullPage readPull(const Json &body, std::int64_t after);
    static std::vector<PushResult> readPush(const Json &body);
    static std::vector<ItemRevision> readRevisions(const Json &body);

private:
    VelmarApiClient &m_api;
};

} // namespace vt
