#pragma once

#include <QString>
#include <QUrl>

#include <optional>

namespace vt {

// Where links may lead that any program, a remote one over SSH too, can put in a terminal's
// output: web and mail addresses, and from a local shell files of this machine that opening shows
// rather than runs.

// Whether `uri` is a web address ("http" or "https" with a host) or a mail address ("mailto").
bool isWebOrMailAddress(const QUrl &uri);

// The file a "file" URI names when it may be opened: on this machine (no host, "localhost" or
// its host name), an existing folder, or an existing regular file that no one may execute and that
// is not a desktop entry (opening one runs its command). The path with links resolved; none
// otherwise.
std::optional<QString> openableLocalFile(const QUrl &uri);

// Whether a link a program marked may be opened: "http", "https" and "mailto" addresses, and
// "file" ones (see `openableLocalFile`) only in a local shell's session, whose programs see this
// machine's files.
bool mayOpenMarkedLink(const QString &uri, bool localShell);

} // namespace vt
