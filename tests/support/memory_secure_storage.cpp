/*
 * Splits each storage call in two. First check() logs it and may throw, and the map is read or
 * changed; then deliver() suspends until the gate opens or the event loop turns. An exception from
 * the first half is kept and rethrown after the wait, so a failure arrives as late as a result
 * would.
 */
#include "support/memory_secure_storage.h"

#include <qcoro/qcorotimer.h>

#include <chrono>

namespace vt::test {

void MemorySecureStorage::openGate()
{
    if (m_gate)
        m_gate->complete();
    m_gate.reset();
}

QCoro::Task<> MemorySecureStorage::deliver()
{
    if (m_gate) {
        // This copy keeps the completer alive while the coroutine waits on it, since openGate()
        // drops m_gate right after completing it.
        std::shared_ptr<Completer<void>> gate = m_gate;
        auto waiting = gate->wait();
        co_await waiting;
    } else {
        auto tick = QCoro::sleepFor(std::chrono::milliseconds(0));
        co_await tick;
    }
}

void MemorySecureStorage::check(const QString &call)
{
    log.append(call);
    // The call is already logged here, and the throw comes before the callers touch the map, so a
    // failing write leaves the old value.
    if (failing.contains(call))
        throw SecureStorageError(SecureStorageError::Kind::notAccessible, QStringLiteral("test failure: ") + call);
}

QCoro::Task<std::optional<QString>> MemorySecureStorage::read(QString key)
{
    std::optional<QString> value;
    std::exception_ptr error;
    try {
        check(QStringLiteral("read ") + key);
        auto it = items.find(key);
        if (it != items.end())
            value = it->second;
    } catch (...) {
        error = std::current_exception();
    }
    auto later = deliver();
    co_await later;
    if (error)
        std::rethrow_exception(error);
    co_return value;
}

QCoro::Task<> MemorySecureStorage::write(QString key, QString value)
{
    std::exception_ptr error;
    try {
        check(QStringLiteral("write ") + key);
        items[key] = value;
    } catch (...) {
        // C++ forbids co_await inside a handler, so the exception is carried out of it.
        error = std::current_exception();
    }
    auto later = deliver();
    co_await later;
    if (error)
        std::rethrow_exception(error);
}

QCoro::Task<> MemorySecureStorage::remove(QString key)
{
    std::exception_ptr error;
    try {
        check(QStringLiteral("remove ") + key);
        items.erase(key);
    } catch (...) {
        error = std::current_exception();
    }
    auto later = deliver();
    co_await later;
    if (error)
        std::rethrow_exception(error);
}

} // namespace vt::test
