#pragma once

#include <QObject>

namespace vt {

// A service with one change signal: screens and the menu-bar sync watch it and read it again
// when anything it holds changes. UI thread only.
class NotifyingService : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

Q_SIGNALS:
    void changed();
};

} // namespace vt
