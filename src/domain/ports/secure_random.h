#pragma once

#include <QByteArray>

#include <cstddef>

namespace vt {

// Fills the buffer from the operating system's cryptographically secure source. Aborts the process
// when the source fails: no identifier or key may ever come from a weak fallback.
void fillSecureRandom(void *out, std::size_t size);

inline QByteArray secureRandomBytes(qsizetype size)
{
    QByteArray out(size, Qt::Uninitialized);
    fillSecureRandom(out.data(), static_cast<std::size_t>(size));
    return out;
}

} // namespace vt
