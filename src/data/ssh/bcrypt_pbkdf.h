#pragma once

#include "domain/models/secret_bytes.h"

#include <QByteArrayView>

#include <cstdint>

namespace vt {

// bcrypt-pbkdf, the key derivation of encrypted OpenSSH private keys: SHA-512 of the passphrase and
// of the salt with a block counter, each run through the expensive Blowfish key schedule of bcrypt
// `rounds` times, the outputs interleaved into `length` bytes. Throws std::invalid_argument for an
// empty passphrase or salt, zero rounds, or a length outside 1..1024. Pure work; any thread.
SecretBytes bcryptPbkdf(QByteArrayView passphrase, QByteArrayView salt, std::uint32_t rounds, qsizetype length);

} // namespace vt
