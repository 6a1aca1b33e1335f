/*
 * Implements the single-owner key buffer and the wiping it rests on. Destruction and move
 * assignment both go through clear, which wipes before it frees, while moves pass the buffer on
 * without copying it. Size and pointer change together, so an empty holder has size 0 and a null
 * buffer.
 */
#include "domain/models/secret_bytes.h"

#include <string.h> // explicit_bzero (glibc)

#include <cstring>
#include <utility>

namespace vt {

void wipeSecret(void *data, std::size_t size)
{
    if (data && size > 0)
        explicit_bzero(data, size);
}

void wipeSecret(QByteArray &bytes)
{
    if (!bytes.isEmpty())
        wipeSecret(bytes.data(), std::size_t(bytes.size()));
}

SecretBytes::SecretBytes(qsizetype size)
{
    if (size <= 0)
        return;
    m_data = std::make_unique<char[]>(static_cast<std::size_t>(size)); // value-initialised: zeros
    m_size = size;
}

SecretBytes::SecretBytes(QByteArrayView bytes)
    : SecretBytes(bytes.size())
{
    if (m_size > 0)
        std::memcpy(m_data.get(), bytes.data(), static_cast<std::size_t>(m_size));
}

SecretBytes::~SecretBytes()
{
    clear();
}

// Moving a unique_ptr nulls the source, but moving an integer leaves it unchanged; the exchange to
// 0 keeps the source from claiming bytes it no longer has.
SecretBytes::SecretBytes(SecretBytes &&other) noexcept
    : m_data(std::move(other.m_data))
    , m_size(std::exchange(other.m_size, 0))
{
}

SecretBytes &SecretBytes::operator=(SecretBytes &&other) noexcept
{
    // Without this check a self-move would wipe the very bytes it should keep.
    if (this != &other) {
        clear();
        m_data = std::move(other.m_data);
        m_size = std::exchange(other.m_size, 0);
    }
    return *this;
}

SecretBytes SecretBytes::takeFrom(QByteArray &bytes)
{
    SecretBytes out{QByteArrayView(bytes)};
    if (bytes.isEmpty())
        return out;
    if (bytes.isDetached())
        wipeSecret(bytes.data(), static_cast<std::size_t>(bytes.size()));
    else
        bytes = QByteArray(bytes.size(), '\0'); // writing through data() would wipe a fresh copy only
    return out;
}

SecretBytes SecretBytes::copy() const
{
    return SecretBytes(view());
}

void SecretBytes::clear()
{
    // Wiping comes first because it needs both the pointer and the size that the next two steps
    // discard.
    wipeSecret(m_data.get(), static_cast<std::size_t>(m_size));
    m_data.reset();
    m_size = 0;
}

bool operator==(const SecretBytes &a, const SecretBytes &b)
{
    if (a.m_size != b.m_size)
        return false;
    // Differences are gathered with OR, so a bit once set stays set: 0x41 against 0x43 leaves
    // 0x02, whatever follows.
    unsigned char diff = 0;
    for (qsizetype i = 0; i < a.m_size; ++i)
        diff |= static_cast<unsigned char>(a.m_data[i] ^ b.m_data[i]);
    return diff == 0;
}

} // namespace vt
