#pragma once

#include <qcoro/qcorotask.h>

namespace vt {

// Keeps the person informed of newer versions of the app. Provided (optional, as a value) to the
// screens that offer a check; start-up starts it. UI thread only.
class AppUpdater
{
public:
    virtual ~AppUpdater() = default;
    // Prepares the updater, checks once in the background and keeps checking daily.
    virtual QCoro::Task<> start() = 0;
    // A check the person asked for; it always answers the person.
    virtual QCoro::Task<> checkNow() = 0;
};

} // namespace vt
