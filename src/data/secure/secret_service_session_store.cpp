#include "data/secure/secret_service_session_store.h"

#include "domain/models/json.h"
#include "domain/rules/identifiers.h"

#include <QLoggingCategory>

namespace vt {

Q_LOGGING_CATEGORY(lcSessionStore, "vt.data.sessions")

const QString SecretServiceSessionStore::sessionKey = QStringLiteral("velmar-term.session");
const QString SecretServiceSessionStore::deviceIdKey = QStringLiteral("velmar-term.device_id");

SecretServiceSessionStore::SecretServiceSessionStore(SecureStorage &storage)
    : m_storage(storage)
{
}

SecretServiceSessionStore::~SecretServiceSessionStore() = default;

QCoro::Task<std::optional<Session>> SecretServiceSessionStore::read()
{
    // Members are returned through a local copy: QCoro's return_value moves from any non-const
    // lvalue named in co_return, which would empty the member.
    if (m_itemRead) {
        std::optional<Session> held = m_session;
        co_return held;
    }

    const RunToken life = m_life.token();
    const std::uint64_t changesBefore = m_changes;
    auto pending = m_storage.read(sessionKey);
    std::optional<QString> text = co_await pending;
    if (!life.alive())
        throw SecureStorageError(SecureStorageError::Kind::notAccessible, QStringLiteral("session store closed"));
    if (m_changes != changesBefore) {
        std::optional<Session> held = m_session; // a write or clear made meanwhile is newer
        co_return held;
    }

    m_itemRead = true;
    if (!text) {
        m_session.reset();
        co_return std::nullopt;
    }
    try {
        Session session = Session::fromJson(parseJson(*text));
        m_session = session;
        co_return session;
    } catch (const JsonReadError &) {
        // Damaged, or stored by an earlier way of signing in: the person signs in again. The
        // parser's message may quote the item's text, so it stays out of the log.
        qCInfo(lcSessionStore) << "stored session unreadable: deleting it";
    }
    m_session.reset();
    auto removal = m_storage.remove(sessionKey);
    co_await removal;
    co_return std::nullopt;
}

QCoro::Task<> SecretServiceSessionStore::write(Session session)
{
    // Memory first: a read that follows returns this session at once, and renewed tokens stay
    // usable for this run even when the storage refuses them.
    m_session = session;
    m_itemRead = true;
    ++m_changes;
    auto pending = m_storage.write(sessionKey, dumpJsonText(session.toJson()));
    co_await pending;
}

QCoro::Task<> SecretServiceSessionStore::clear()
{
    m_session.reset();
    m_itemRead = true;
    ++m_changes;
    auto pending = m_storage.remove(sessionKey);
    co_await pending;
}

QCoro::Task<QString> SecretServiceSessionStore::deviceId()
{
    if (m_pendingDeviceId) {
        std::shared_ptr<Completer<QString>> shared = m_pendingDeviceId;
        auto waiting = shared->wait();
        QString id = co_await waiting;
        co_return id;
    }
    const RunToken life = m_life.token();
    auto completer = std::make_shared<Completer<QString>>();
    m_pendingDeviceId = completer;
    try {
        auto pending = readOrMakeDeviceId();
        QString id = co_await pending;
        if (life.alive())
            m_pendingDeviceId.reset();
        completer->complete(id);
        co_return id;
    } catch (...) {
        if (life.alive())
            m_pendingDeviceId.reset();
        completer->fail(std::current_exception());
        throw;
    }
}

QCoro::Task<QString> SecretServiceSessionStore::readOrMakeDeviceId()
{
    const RunToken life = m_life.token();
    auto reading = m_storage.read(deviceIdKey);
    std::optional<QString> stored = co_await reading;
    if (stored && !stored->isEmpty())
        co_return *stored;
    if (!life.alive())
        throw SecureStorageError(SecureStorageError::Kind::notAccessible, QStringLiteral("session store closed"));
    QString id = newUuidV4();
    auto writing = m_storage.write(deviceIdKey, id);
    co_await writing;
    co_return id;
}

} // namespace vt
