#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <cstddef>
#include <memory>

namespace vt {

// Overwrites the bytes with zeros in a way the compiler may not drop as a dead store.
void wipeSecret(void *data, std::size_t size);
// Wipes the array's bytes in place (it keeps its size). Hand over only an array nothing else holds:
// a shared one is copied first and only the copy is wiped.
void wipeSecret(QByteArray &bytes);

// Key bytes (vault, device, wrapping and recovery keys) with exactly one owner. Unlike QByteArray it
// is never implicitly shared, so a wipe reaches the only copy: the bytes are wiped when the holder is
// destroyed, cleared or assigned over, and a move hands the buffer over whole and leaves the source
// empty. A second holder takes an explicit `copy()`. There is no conversion to QByteArray: the bytes
// are read through `view()` or `data()` by the code that uses them. Any thread; one thread at a time.
class SecretBytes
{
public:
    SecretBytes() = default;
    // `size` zero bytes, to be filled through `data()`.
    explicit SecretBytes(qsizetype size);
    // Copies the bytes; the source stays as it is.
    explicit SecretBytes(QByteArrayView bytes);
    ~SecretBytes();

    SecretBytes(SecretBytes &&other) noexcept;
    SecretBytes &operator=(SecretBytes &&other) noexcept;
    SecretBytes(const SecretBytes &) = delete;
    SecretBytes &operator=(const SecretBytes &) = delete;

    // Copies the bytes, then wipes `bytes` in place (it keeps its size, all zeros). A QByteArray that
    // shares its buffer with another holder is replaced by zeros instead: the other holder's copy is
    // beyond reach, so hand over only arrays nothing else holds.
    static SecretBytes takeFrom(QByteArray &bytes);

    // A second, independent holder of the same bytes.
    SecretBytes copy() const;
    // Wipes the bytes and leaves the holder empty.
    void clear();

    QByteArrayView view() const { return QByteArrayView(m_data.get(), m_size); }
    const char *data() const { return m_data.get(); }
    char *data() { return m_data.get(); }
    qsizetype size() const { return m_size; }
    bool isEmpty() const { return m_size == 0; }

    // Compares every byte whatever the first difference, so the time taken tells nothing about
    // where two keys of one size differ.
    friend bool operator==(const SecretBytes &a, const SecretBytes &b);

private:
    std::unique_ptr<char[]> m_data;
    qsizetype m_size = 0;
};

} // namespace vt
