/*
 * Builds the storage error, keeping its message as UTF-8 text.
 */
#include "domain/ports/secure_storage.h"

namespace vt {

SecureStorageError::SecureStorageError(Kind kind, const QString &message)
    : std::runtime_error(message.toStdString())
    , m_kind(kind)
{
}

} // namespace vt
