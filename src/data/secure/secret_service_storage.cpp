// The only translation unit that sees libsecret and glib: their headers stay out of every Qt header.
#include "data/secure/secret_service_storage.h"

#include <QFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <qcoro/qcorofuture.h>

#include <libsecret/secret.h>

#include <exception>
#include <memory>
#include <mutex>

namespace vt {
namespace {

// Items are matched by their two attributes alone, service and account (no schema-name attribute),
// so an item is found whichever program wrote it.
const SecretSchema *itemSchema()
{
    static const SecretSchema schema = {
        "com.velmar.term.Secret",
        SECRET_SCHEMA_DONT_MATCH_NAME,
        {
            {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
    };
    return &schema;
}

struct ErrorSlot {
    GError *error = nullptr;
    ~ErrorSlot() { g_clear_error(&error); }
};

bool errorIs(const GError *e, GQuark domain, std::initializer_list<int> codes)
{
    if (e->domain != domain)
        return false;
    for (int c : codes) {
        if (e->code == c)
            return true;
    }
    return false;
}

SecureStorageError::Kind kindOf(const GError *e)
{
    using Kind = SecureStorageError::Kind;
    if (errorIs(e, G_DBUS_ERROR,
                {G_DBUS_ERROR_SERVICE_UNKNOWN, G_DBUS_ERROR_NAME_HAS_NO_OWNER, G_DBUS_ERROR_NO_SERVER,
                 G_DBUS_ERROR_DISCONNECTED, G_DBUS_ERROR_SPAWN_EXEC_FAILED, G_DBUS_ERROR_SPAWN_FORK_FAILED,
                 G_DBUS_ERROR_SPAWN_CHILD_EXITED, G_DBUS_ERROR_SPAWN_CHILD_SIGNALED, G_DBUS_ERROR_SPAWN_FAILED,
                 G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND, G_DBUS_ERROR_SPAWN_SERVICE_INVALID,
                 G_DBUS_ERROR_SPAWN_FILE_INVALID, G_DBUS_ERROR_SPAWN_NO_MEMORY, G_DBUS_ERROR_TIMEOUT,
                 G_DBUS_ERROR_TIMED_OUT})
        || errorIs(e, G_IO_ERROR, {G_IO_ERROR_CLOSED, G_IO_ERROR_CONNECTION_CLOSED, G_IO_ERROR_TIMED_OUT}))
        return Kind::unavailable;
    if (errorIs(e, SECRET_ERROR, {SECRET_ERROR_IS_LOCKED, SECRET_ERROR_NO_SUCH_OBJECT})
        || errorIs(e, G_DBUS_ERROR, {G_DBUS_ERROR_ACCESS_DENIED, G_DBUS_ERROR_AUTH_FAILED})
        || errorIs(e, G_IO_ERROR, {G_IO_ERROR_CANCELLED, G_IO_ERROR_PERMISSION_DENIED}))
        return Kind::notAccessible;
    return Kind::failed;
}

SecureStorageError storageError(const char *what, const GError *e)
{
    return SecureStorageError(kindOf(e), QStringLiteral("Secret Service %1 failed: %2") .arg(
                                             QLatin1String(what), QString::fromUtf8(e->message)));
}

// The session bus, held for the life of the process. glib would otherwise end the whole process
// when the bus goes away (exit-on-close); here a lost bus must only fail the storage calls. A
// closed connection is dropped so that the next call connects afresh.
std::mutex busMutex;
GDBusConnection *sessionBus = nullptr;

void ensureBus()
{
    std::lock_guard lock(busMutex);
    if (sessionBus && !g_dbus_connection_is_closed(sessionBus))
        return;
    if (sessionBus) {
        secret_service_disconnect();
        g_object_unref(sessionBus);
        sessionBus = nullptr;
    }
    ErrorSlot err;
    GDBusConnection *bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &err.error);
    if (!bus) {
        throw SecureStorageError(SecureStorageError::Kind::unavailable,
                                 QStringLiteral("Secret Service unavailable: no session bus: %1") .arg(
                                     QString::fromUtf8(err.error ? err.error->message : "unknown error")));
    }
    g_dbus_connection_set_exit_on_close(bus, FALSE);
    sessionBus = bus;
}

std::optional<QString> lookupItem(const QByteArray &service, const QByteArray &account)
{
    ensureBus();
    ErrorSlot err;
    gchar *raw = secret_password_lookup_nonpageable_sync(itemSchema(), nullptr, &err.error, "service",
                                                         service.constData(), "account", account.constData(), nullptr);
    std::unique_ptr<gchar, decltype(&secret_password_free)> secret(raw, &secret_password_free);
    if (err.error)
        throw storageError("read", err.error);
    if (!secret)
        return std::nullopt;
    return QString::fromUtf8(secret.get());
}

void storeItem(const QByteArray &service, const QByteArray &account, const QByteArray &label, QByteArray value)
{
    // The facility keeps NUL-terminated texts: a NUL would cut the value short without a word.
    if (value.contains('\0')) {
        throw SecureStorageError(SecureStorageError::Kind::failed,
                                 QStringLiteral("Secret Service write failed: the text holds a NUL character"));
    }
    ensureBus();
    ErrorSlot err;
    const gboolean stored = secret_password_store_sync(itemSchema(), SECRET_COLLECTION_DEFAULT, label.constData(),
                                                       value.constData(), nullptr, &err.error, "service",
                                                       service.constData(), "account", account.constData(), nullptr);
    // The plain copy of the secret is wiped before the buffer goes back to the heap.
    value.fill('\0');
    if (err.error)
        throw storageError("write", err.error);
    if (!stored) {
        throw SecureStorageError(
            SecureStorageError::Kind::notAccessible,
            QStringLiteral("Secret Service write failed: the default collection refused the item"));
    }
}

void clearItem(const QByteArray &service, const QByteArray &account)
{
    ensureBus();
    ErrorSlot err;
    secret_password_clear_sync(itemSchema(), nullptr, &err.error, "service", service.constData(), "account",
                               account.constData(), nullptr);
    if (err.error)
        throw storageError("delete", err.error);
}

// Runs `fn` on the adapter's worker and resumes the awaiting coroutine on its own thread with the
// value or the exception of `fn`.
template<typename F>
auto onWorker(QThreadPool *pool, F fn) -> QCoro::Task<std::invoke_result_t<F>>
{
    using R = std::invoke_result_t<F>;
    struct Outcome {
        std::optional<std::conditional_t<std::is_void_v<R>, bool, R>> value;
        std::exception_ptr error;
    };
    QFuture<Outcome> future = QtConcurrent::run(pool, [fn = std::move(fn)]() mutable -> Outcome {
        try {
            if constexpr (std::is_void_v<R>) {
                fn();
                return Outcome{true, {}};
            } else {
                return Outcome{fn(), {}};
            }
        } catch (...) {
            return Outcome{std::nullopt, std::current_exception()};
        }
    });
    Outcome out = co_await future;
    if (out.error)
        std::rethrow_exception(out.error);
    if constexpr (!std::is_void_v<R>)
        co_return std::move(*out.value);
}

} // namespace

QString SecretServiceStorage::defaultService()
{
    return QStringLiteral("velmar-term");
}

SecretServiceStorage::SecretServiceStorage(QString service)
    : m_service(std::move(service))
    , m_worker(std::make_unique<QThreadPool>())
{
    // One thread that never expires: calls run in the order they were made, and glib objects
    // that libsecret caches are always used from the same thread.
    m_worker->setMaxThreadCount(1);
    m_worker->setExpiryTimeout(-1);
    m_worker->setObjectName(QStringLiteral("secret-service"));
}

SecretServiceStorage::~SecretServiceStorage()
{
    m_worker->waitForDone();
}

QCoro::Task<std::optional<QString>> SecretServiceStorage::read(QString key)
{
    return onWorker(m_worker.get(),
                    [service = m_service.toUtf8(), account = key.toUtf8()] { return lookupItem(service, account); });
}

QCoro::Task<> SecretServiceStorage::write(QString key, QString value)
{
    const QByteArray label = QStringLiteral("Velmar Term (%1)").arg(key).toUtf8();
    return onWorker(m_worker.get(),
                    [service = m_service.toUtf8(), account = key.toUtf8(), label, utf8 = value.toUtf8()]() mutable {
                        storeItem(service, account, label, std::move(utf8));
                    });
}

QCoro::Task<> SecretServiceStorage::remove(QString key)
{
    return onWorker(m_worker.get(),
                    [service = m_service.toUtf8(), account = key.toUtf8()] { clearItem(service, account); });
}

} // namespace vt
