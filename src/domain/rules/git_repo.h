#pragma once
// Git repository addresses as a person or an AI agent writes them, accepted only in three strict
// forms, since their parts go into a server's git and SSH configuration and into commands there.

#include <QString>

#include <optional>

namespace vt {

// A repository on a git server, and the names derived from it.
struct GitRepo {
    std::optional<QString> user; // the SSH user; none for an HTTPS address
    QString host;                // lower case, with a dot and a top-level domain
    int port = 443;              // 443 by default for HTTPS, 22 for SSH
    QString path;                // without a leading "/", such as group/app.git
    bool https = true;

    // "{host}-{path without a final .git}" in lower case, every run of other characters than a-z
    // and 0-9 turned into "-", no "-" at either end, at most 60 characters. One deploy entry per
    // host and slug.
    QString slug() const;
    // "https://{host}[:{port} unless 443]/{path}".
    QString httpsUrl() const;
    // "{user}@velmar-{slug}:{path}": the address through the SSH host alias that leads to the git
    // host with this repository's own deploy key. None for an HTTPS repository, which has no user.
    std::optional<QString> aliasUrl() const;

    friend bool operator==(const GitRepo &, const GitRepo &) = default;
};

// The repository that `text` (trimmed) names, or none unless it is exactly one of
//   https://HOST[:PORT]/PATH, USER@HOST:PATH, ssh://USER@HOST[:PORT]/PATH
// with HOST lower case holding a dot and ending in two or more letters but not starting with "-",
// USER lower case (first a letter or "_", at most 32), PATH of ASCII letters, digits, ".", "_",
// "/" and "-" without a ".." segment, and PORT 1..65535. A text of the HTTPS form is judged as
// HTTPS only.
std::optional<GitRepo> parseGitRepo(const QString &text);

} // namespace vt
