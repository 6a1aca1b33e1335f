/*
 * Builds the two exceptions that carry a failed call and makes short texts for them. Each
 * constructor formats its summary once into the runtime_error base, and text() reads it back
 * through what(), so changing a field later does not change the text.
 */
#include "domain/models/api_failure.h"

#include "domain/async/detached.h"

namespace vt {

// The base is initialised before the members, so the summary reads error before std::move empties
// it.
ApiFailure::ApiFailure(int status, QString error, std::optional<QString> message, std::optional<QString> hint,
                       std::vector<Field> fields, std::optional<std::chrono::seconds> retryAfter)
    : std::runtime_error(QStringLiteral("ApiFailure(%1 %2)").arg(status).arg(error).toStdString())
                         , status(status)
                         , error(std::move(error))
                         , message(std::move(message))
                         , hint(std::move(hint))
                         , fields(std::move(fields))
                         , retryAfter(retryAfter)
{
}

QString ApiFailure::text() const
{
    return QString::fromUtf8(what());
}

ApiOffline::ApiOffline(QString cause, std::exception_ptr causeError)
    : std::runtime_error(QStringLiteral("ApiOffline(%1)").arg(cause).toStdString())
                         , cause(std::move(cause))
                         , causeError(std::move(causeError))
{
}

QString ApiOffline::text() const
{
    return QString::fromUtf8(what());
}

QString briefFailure(std::exception_ptr error)
{
    try {
        // Rethrowing is how the stored type is found; error must not be null.
        std::rethrow_exception(error);
    } catch (const ApiFailure &f) {
        return QStringLiteral("%1 %2").arg(f.status).arg(f.error);
    } catch (const ApiOffline &) {
        return QStringLiteral("offline");
    } catch (...) {
        return exceptionTypeName(error);
    }
}

} // namespace vt
