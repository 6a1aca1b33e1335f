#pragma once
// A private key text opened into a libssh key, for the SSH connection's public-key login. Shares the
// key tool's reading (the same forms, the same refusals), so a key the tool accepts is one that
// logs in. libssh's own type is only named here; its header stays in the .cpp files that use it.

#include <QString>

#include <memory>
#include <optional>

struct ssh_key_struct;

namespace vt {

struct SshKeyFree {
    void operator()(ssh_key_struct *key) const;
};
using OwnedSshKey = std::unique_ptr<ssh_key_struct, SshKeyFree>;

// The first key of `pem` opened with the passphrase; throws KeyReadError. Any thread.
OwnedSshKey importPrivateKey(const QString &pem, const std::optional<QString> &passphrase);

} // namespace vt
