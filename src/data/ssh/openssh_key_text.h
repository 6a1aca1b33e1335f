#pragma once
// The text forms of SSH private keys, read and written without any cryptography: the PEM block of
// a private key (OpenSSH, PKCS#1 RSA or SEC 1 EC), the "openssh-key-v1" container inside the first,
// and the SSH wire encoding both use. Key text is outside input: every read is bounded by the
// bytes it is given and fails as none, never by throwing. Pure functions; any thread.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <cstdint>
#include <optional>

namespace vt {

// Reads SSH wire values (RFC 4251: big-endian uint32, length-prefixed string) from a view it does
// not own; a read past the end gives none and every later read gives none too.
class SshWireReader
{
public:
    explicit SshWireReader(QByteArrayView data)
        : m_data(data)
    {
    }
    std::optional<std::uint32_t> u32();
    std::optional<QByteArrayView> string();
    // Exactly `size` raw bytes.
    std::optional<QByteArrayView> raw(qsizetype size);
    QByteArrayView rest() const { return m_failed ? QByteArrayView() : m_data.sliced(m_pos); }

private:
    QByteArrayView m_data;
    qsizetype m_pos = 0;
    bool m_failed = false;
};

// Writes SSH wire values into a buffer that the caller takes (and wipes when it holds secrets).
class SshWireWriter
{
public:
    void u32(std::uint32_t value);
    void string(QByteArrayView value);
    void raw(QByteArrayView value);
    QByteArray &bytes() { return m_bytes; }

private:
    QByteArray m_bytes;
};

// The private-key labels that are read; any other PEM block is not.
enum class KeyLabel { openSsh, rsa, ec };

// One PEM block of a private key: its label, the RFC 1421 headers of an RSA or EC block (such as
// "DEK-Info") in their order, and the decoded body.
struct KeyBlock {
    struct Header {
        QByteArray name;
        QByteArray value;
    };

    KeyLabel label = KeyLabel::openSsh;
    QList<Header> headers;
    QByteArray body;

    // The value of the header with exactly this name, or none.
    std::optional<QByteArray> header(QByteArrayView name) const;
    // True for an OpenSSH container whose cipher is not "none" and for an RSA or EC block with a
    // "DEK-Info" header.
    bool isEncrypted() const;
    // The block in one plain form: begin line, headers and a blank line when there are any, the
    // body in base64 lines of 64 characters, end line, each line ending in a line feed.
    QByteArray armoured() const;
};

// The first block of `text` whose begin line names one of the labels above, as long as its headers,
// its base64 body and its matching end line are whole; blocks of other labels before it are
// skipped. Lines may end in CR LF and carry surrounding blanks. None when there is no such block or
// the first one is damaged.
std::optional<KeyBlock> firstKeyBlock(QByteArrayView text);

// The "openssh-key-v1" container: cipher and KDF names, KDF options, the public key blobs and the
// private section (encrypted unless the cipher is "none"). Views into the bytes it was read from,
// or into what the writer is given, so reading it copies no private key.
struct OpenSshContainer {
    QByteArrayView cipher;
    QByteArrayView kdf;
    QByteArrayView kdfOptions;
    QList<QByteArrayView> publicKeys;
    QByteArrayView privateSection;
};

// None unless `bytes` start with the magic "openssh-key-v1\0" and hold every field whole. The
// result points into `bytes`.
std::optional<OpenSshContainer> readOpenSshContainer(QByteArrayView bytes);
QByteArray writeOpenSshContainer(const OpenSshContainer &container);
// The container in PEM with the OpenSSH label, in base64 lines of 70 characters.
QByteArray armourOpenSsh(QByteArrayView container);

// The options of the "bcrypt" KDF: a salt and a number of rounds.
struct BcryptOptions {
    QByteArray salt;
    std::uint32_t rounds = 0;
};
std::optional<BcryptOptions> readBcryptOptions(QByteArrayView options);
QByteArray writeBcryptOptions(const BcryptOptions &options);

} // namespace vt
