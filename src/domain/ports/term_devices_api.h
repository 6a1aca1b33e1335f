#pragma once

#include "domain/models/instant.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>
#include <vector>

namespace vt {

// One device of the account.
struct TermDeviceRow {
    QString id; // the "X-Velmar-Device" value that device sends
    std::optional<QString> name;
    QString platform; // empty when the service gives none
    Instant lastSeenAt;
    std::optional<Instant> vaultOpenedAt;
    bool current = false; // the device that asks

    friend bool operator==(const TermDeviceRow &, const TermDeviceRow &) = default;
};

// The account's devices on the account service. Failures are ApiFailure / ApiOffline.
class TermDevicesApi
{
public:
    virtual ~TermDevicesApi() = default;

    virtual QCoro::Task<std::vector<TermDeviceRow>> list() = 0;
    virtual QCoro::Task<> revoke(QString id) = 0;
};

} // namespace vt
