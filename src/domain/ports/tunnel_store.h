#pragma once

#include "domain/models/tunnel.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace vt {

// This machine's tunnel record, one per app account. UI thread.
class TunnelStore
{
public:
    virtual ~TunnelStore() = default;
    virtual QCoro::Task<std::optional<TunnelRecord>> read(QString accountId) = 0;
    virtual QCoro::Task<> write(QString accountId, TunnelRecord record) = 0;
    virtual QCoro::Task<> clear(QString accountId) = 0;
};

// The connector's run token of this machine's tunnel, one per app account, kept secret. UI thread.
class TunnelTokenStore
{
public:
    virtual ~TunnelTokenStore() = default;
    virtual QCoro::Task<std::optional<QString>> read(QString accountId) = 0;
    virtual QCoro::Task<> write(QString accountId, QString token) = 0;
    virtual QCoro::Task<> remove(QString accountId) = 0;
};

} // namespace vt
