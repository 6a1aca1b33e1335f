#pragma once

#include "domain/async/completer.h"
#include "domain/async/lifetime.h"
#include "domain/ports/secure_storage.h"
#include "domain/ports/session_store.h"

#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

namespace vt {

// Keeps the two secrets of the person's sign-in on this machine in secure storage: the session
// (tokens and account) under "velmar-term.session" and this machine's device id under
// "velmar-term.device_id". Nothing of the session ever reaches a plain file.
//
// After the first read the session is served from memory; the storage is written on every write
// and clear, and read again only for the device id. A damaged or foreign session item is deleted
// and reads as signed out; failures of the storage itself reach the caller unchanged.
//
// Built first at start-up over the shared secure storage (borrowed, not owned); lives for the
// whole process. UI thread only.
class SecretServiceSessionStore final : public SessionStore
{
public:
    static const QString sessionKey;  // "velmar-term.session"
    static const QString deviceIdKey; // "velmar-term.device_id"

    explicit SecretServiceSessionStore(SecureStorage &storage);
    ~SecretServiceSessionStore() override;

    QCoro::Task<std::optional<Session>> read() override;
    QCoro::Task<> write(Session session) override;
    QCoro::Task<> clear() override;
    // Made on first use and kept for the life of the item: it outlives sign-outs and changes of
    // account. Not held in memory here; the API client caches it.
    QCoro::Task<QString> deviceId() override;

private:
    QCoro::Task<QString> readOrMakeDeviceId();

    SecureStorage &m_storage;
    std::optional<Session> m_session;
    bool m_itemRead = false;
    // Counts writes and clears, so a storage read that a later write or clear overtook neither
    // replaces the newer session in memory nor deletes the newer item.
    std::uint64_t m_changes = 0;
    // The device id being read or made, shared by overlapping callers so that a first start never
    // makes two ids.
    std::shared_ptr<Completer<QString>> m_pendingDeviceId;
    // A storage answer that arrives after the store is gone touches nothing of it.
    Lifetime m_life;
};

} // namespace vt
