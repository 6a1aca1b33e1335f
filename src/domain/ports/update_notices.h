#pragma once

#include "domain/rules/appcast.h"

#include <QString>

namespace vt {

// How the updater tells the person what a check found. Each call shows its answer and returns at
// once (it does not wait for the person); where nothing can be shown it does nothing. UI thread.
class UpdateNotices
{
public:
    virtual ~UpdateNotices() = default;
    // A newer release than `current`, with the page to get it from.
    virtual void newer(const AppcastItem &release, const QString &current) = 0;
    // The person asked and `current` is the newest.
    virtual void upToDate(const QString &current) = 0;
    // The person asked and the check failed for `reason`.
    virtual void failed(const QString &reason) = 0;
};

} // namespace vt
