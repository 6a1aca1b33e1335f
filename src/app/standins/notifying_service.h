#pragma once

#include <QObject>

namespace vt {

// The change signal of the services whose own behaviour comes later: screens can watch them
// today, and they notify when what little they hold changes. UI thread only.
class NotifyingService : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();
};

} // namespace vt
