#pragma once

#include "domain/models/preview.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <vector>

namespace vt {

// The previews of each app account. UI thread.
class PreviewStore
{
public:
    virtual ~PreviewStore() = default;
    // Oldest first.
    virtual QCoro::Task<std::vector<Preview>> all(QString accountId) = 0;
    // Inserts, or replaces every column of the row with the same id.
    virtual QCoro::Task<> put(QString accountId, Preview preview) = 0;
    virtual QCoro::Task<> remove(QString accountId, QString id) = 0;
};

struct ListeningPort {
    int port = 0;
    QString command; // the program's short name
    friend bool operator==(const ListeningPort &, const ListeningPort &) = default;
};

// The TCP ports this machine listens on, as far as this user may see them. UI thread.
class LocalPorts
{
public:
    virtual ~LocalPorts() = default;
    // One entry per port, by port ascending.
    virtual QCoro::Task<std::vector<ListeningPort>> listening() = 0;
    // Whether something accepts a connection on the port over loopback.
    virtual QCoro::Task<bool> answers(int port) = 0;
};

} // namespace vt
