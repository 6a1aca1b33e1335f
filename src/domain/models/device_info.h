#pragma once

#include <QString>

namespace vt {

// This machine as the account service, item sync and the tunnel know it.
struct DeviceInfo {
    QString deviceId; // lower-case version-4 UUID, made once per machine

    friend bool operator==(const DeviceInfo &, const DeviceInfo &) = default;
};

} // namespace vt
