#pragma once

#include <QString>
#include <QUrl>

#include <optional>
#include <stdexcept>

namespace vt {

// A service origin that would carry tokens in clear. The message names the setting.
class InsecureOriginError : public std::invalid_argument
{
public:
    using std::invalid_argument::invalid_argument;
};

// Why `origin` may not be used for the setting named `setting`: none for https with a host, or for
// plain http on this machine's loopback (127.0.0.1, ::1, localhost), where nothing leaves the
// machine; a message naming the setting for anything else.
std::optional<QString> originProblem(const QString &setting, const QUrl &origin);

// Throws InsecureOriginError for the first of the build's three origins that is refused.
void requireSecureOrigins(const QUrl &account, const QUrl &auth, const QUrl &update);

} // namespace vt
