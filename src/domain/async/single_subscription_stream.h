#pragma once

#include "domain/async/detached.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <deque>
#include <functional>
#include <memory>
#include <stdexcept>

namespace vt {

// A stream with one listener that keeps what arrives before the listener subscribes and then
// hands it over in order, so nothing that comes early (a link that started the app) is lost.
// Values reach the listener from the event loop, never inside `add` or `listen`. The listener
// lives as long as its context; once the context is gone, values are kept for the next
// listener. UI thread only.
template<typename T>
class SingleSubscriptionStream
{
public:
    using Listener = std::function<void(const T &)>;

    SingleSubscriptionStream()
        : m_state(std::make_shared<State>())
    {
    }
    SingleSubscriptionStream(const SingleSubscriptionStream &) = delete;
    SingleSubscriptionStream &operator=(const SingleSubscriptionStream &) = delete;

    // Subscribes the one listener. Throws std::logic_error while another listener is live.
    void listen(QObject *context, Listener listener)
    {
        if (hasListener())
            throw std::logic_error("stream already has a listener");
        m_state->context = context;
        m_state->listener = std::move(listener);
        scheduleFlush();
    }

    void add(T value)
    {
        m_state->buffer.push_back(std::move(value));
        if (hasListener())
            scheduleFlush();
    }

    bool hasListener() const { return m_state->context && m_state->listener; }

private:
    struct State {
        QPointer<QObject> context;
        Listener listener;
        std::deque<T> buffer;
        bool flushScheduled = false;
    };

    void scheduleFlush()
    {
        if (m_state->flushScheduled || m_state->buffer.empty())
            return;
        m_state->flushScheduled = true;
        std::weak_ptr<State> weak = m_state;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weak] {
                auto state = weak.lock();
                if (!state)
                    return;
                state->flushScheduled = false;
                while (!state->buffer.empty() && state->context && state->listener) {
                    T value = std::move(state->buffer.front());
                    state->buffer.pop_front();
                    Listener listener = state->listener; // the listener may resubscribe while it runs
                    try {
                        listener(value);
                    } catch (...) {
                        // A failing listener loses this value, never the stream or the event loop.
                        qWarning().noquote()
                            << QStringLiteral("stream listener failed: ") + describeException(std::current_exception());
                    }
                }
            },
            Qt::QueuedConnection);
    }

    std::shared_ptr<State> m_state;
};

} // namespace vt
