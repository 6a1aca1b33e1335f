#pragma once

#include "domain/models/json.h"
#include "domain/ports/term_devices_api.h"

namespace vt {

class VelmarApiClient;

// The device endpoints of the account service ("/devices"). UI thread.
class TermDevicesClient final : public TermDevicesApi
{
public:
    // A list stops after this many pages, whatever the last one says.
    static constexpr int kMaxPages = 10;

    explicit TermDevicesClient(VelmarApiClient &api)
        : m_api(api)
    {
    }

    QCoro::Task<std::vector<TermDeviceRow>> list() override;
    QCoro::Task<> revoke(QString id) override;

    static TermDeviceRow readRow(const Json &row);

private:
    VelmarApiClient &m_api;
};

} // namespace vt
