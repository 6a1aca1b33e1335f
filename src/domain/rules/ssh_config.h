#pragma once
// The hosts of a person's OpenSSH client config (~/.ssh/config), read the way ssh reads them: every
// plain alias of a "Host" line, with the first value each setting gets for that name from the lines
// that apply to it ("Host" patterns with "*", "?" and "!", "Match all", lines before any block,
// included files in place). Only what a host of the book holds is read; the rest is skipped.

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vt {

struct SshConfigHost {
    QString alias;
    QString hostName; // "HostName" with "%h" given the alias; the alias when there is none
    std::optional<int> port;
    std::optional<QString> user;
    // Absolute paths in the order given; "~" and the percent tokens ssh knows for them expanded.
    QStringList identityFiles;
    // "ProxyJump" or "ProxyCommand" other than "none": reached through another host.
    bool viaProxy = false;
    friend bool operator==(const SshConfigHost &, const SshConfigHost &) = default;
};

struct SshConfigFile {
    QString path;
    QString text;
};

struct SshConfigContext {
    QString home;      // the person's home folder: "~", "%d" and where relative includes start
    QString localUser; // the user a host without "User" logs in as
    // The files an absolute glob pattern names, in order; none when nothing matches.
    std::function<QList<SshConfigFile>(const QString &pattern)> include;
};

// Bounds of the reading: included files are nested at most this deep, read at most this many
// times in all from at most this many patterns; aliases past the last are left out.
constexpr int kSshConfigIncludeDepth = 8;
constexpr int kSshConfigIncludedFiles = 64;
constexpr int kSshConfigIncludeGlobs = 256;
constexpr int kSshConfigMaxHosts = 20000;

// The aliases in the order they first appear.
QList<SshConfigHost> parseSshConfig(const QString &text, const SshConfigContext &context);

// ssh's pattern match of one name against a "Host" line's patterns: some pattern matches and no
// negated one does. Letter case is ignored (ssh matches the name it lower-cased).
bool sshHostPatternsMatch(const QStringList &patterns, const QString &name);

} // namespace vt
