#pragma once

#include <QString>

#include <optional>

namespace vt {

// The SHA-256 fingerprint of one known-hosts line ("pattern type base64key"), as OpenSSH shows it:
// "<type> SHA256:<digest in base64 without '='>". None for a line with fewer than three fields or
// whose key is not standard base64.
std::optional<QString> keyFingerprint(const QString &line);

} // namespace vt
