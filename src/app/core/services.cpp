/*
 * Builds the missing-service exception, converting its Qt message for std::logic_error.
 */
#include "app/core/services.h"

namespace vt {

MissingServiceError::MissingServiceError(const QString &what)
    : std::logic_error(what.toStdString())
{
}

} // namespace vt
