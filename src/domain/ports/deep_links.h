#pragma once

#include "domain/async/single_subscription_stream.h"

#include <QUrl>

namespace vt {

// Links of the app's own URL scheme that the system opened with the app, in the order it opened
// them. One listener (the root view); links that arrive before it subscribes wait for it.
// Provided for the life of the process; UI thread only.
class DeepLinks
{
public:
    virtual ~DeepLinks() = default;
    virtual SingleSubscriptionStream<QUrl> &links() = 0;
};

} // namespace vt
