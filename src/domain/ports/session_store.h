#pragma once

#include "domain/models/session.h"
#include "domain/rules/identifiers.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <optional>

namespace vt {

// Where the person's session and this machine's device id are kept. The API client, the account
// client and the auth session read and write the session only through it. UI thread.
class SessionStore
{
public:
    virtual ~SessionStore() = default;
    virtual QCoro::Task<std::optional<Session>> read() = 0;
    virtual QCoro::Task<> write(Session session) = 0;
    virtual QCoro::Task<> clear() = 0;
    // This machine's device id (lower-case v4 UUID), created on first use and kept across sign-outs.
    virtual QCoro::Task<QString> deviceId() = 0;
};

// A store that keeps everything in memory: for tests and until secure storage is wired in.
class InMemorySessionStore final : public SessionStore
{
public:
    explicit InMemorySessionStore(std::optional<Session> session = std::nullopt, QString deviceId = {})
        : m_session(std::move(session))
        , m_deviceId(std::move(deviceId))
    {
    }

    // Copies, never the members themselves: QCoro's return_value moves from a non-const lvalue.
    QCoro::Task<std::optional<Session>> read() override
    {
        std::optional<Session> session = m_session;
        co_return session;
    }
    QCoro::Task<> write(Session session) override
    {
        m_session = std::move(session);
        co_return;
    }
    QCoro::Task<> clear() override
    {
        m_session.reset();
        co_return;
    }
    QCoro::Task<QString> deviceId() override
    {
        if (m_deviceId.isEmpty())
            m_deviceId = newUuidV4();
        QString id = m_deviceId;
        co_return id;
    }

    // Synchronous view for tests.
    const std::optional<Session> &current() const { return m_session; }

private:
    std::optional<Session> m_session;
    QString m_deviceId;
};

} // namespace vt
