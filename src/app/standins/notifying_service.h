#pragma once

#include <QList>
#include <QObject>

#include <functional>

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

// A board of requests from agents that wait for the person (DNS changes, tunnels, git host keys,
// closed SSH ports): each new request is kept, notifies and reaches `onRequest`. The board that
// decides on them replaces the keeping part later. UI thread only.
template<typename Request>
class RequestBoard : public NotifyingService
{
public:
    using NotifyingService::NotifyingService;

    // Keeps `request` as pending, notifies, then calls `onRequest`.
    void submit(Request request)
    {
        m_requests.append(request);
        Q_EMIT changed();
        if (onRequest)
            onRequest(request);
    }
    // The requests that wait, oldest first.
    const QList<Request> &requests() const { return m_requests; }
    int count() const { return int(m_requests.size()); }

    std::function<void(const Request &)> onRequest;

protected:
    QList<Request> m_requests;
};

} // namespace vt
