/*
 * Collects what the user's ssh configuration says into one SshConfigFound: the parsed hosts, the
 * default keys present and the text of the key files. read() runs the blocking readNow() off the
 * calling thread and awaits its result. readNow() parses the config first, because the hosts found
 * there add their identity files to the keys read afterwards; the parser gets globbed() to expand
 * include patterns.
 */
#include "data/local/ssh_config_files.h"

#include "data/local/atomic_file.h"
#include "domain/async/off_thread.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <glob.h>

#include <functional>
#include <optional>

namespace vt {
namespace {

QList<SshConfigFile> globbed(const QString &pattern)
{
    QList<SshConfigFile> out;
    glob_t found{};
    const QByteArray encoded = QFile::encodeName(pattern);
    // GLOB_NOESCAPE makes a backslash in the pattern an ordinary character. A pattern without
    // matches gives a nonzero result and so an empty list. The limit in the loop counts the files
    // that were read, so unreadable matches do not use it up.
    if (::glob(encoded.constData(), GLOB_NOESCAPE, nullptr, &found) == 0) {
        for (size_t i = 0; i < found.gl_pathc && out.size() < kSshConfigIncludedFiles; ++i) {
            const QString path = QFile::decodeName(found.gl_pathv[i]);
            if (const std::optional<QString> text = readTextFile(path, SshConfigFiles::maxConfigSize))
                out << SshConfigFile{path, *text};
        }
    }
    ::globfree(&found);
    return out;
}

// The public line of a ".pub" file: its first line, when it is "type base64 [comment]".
QString publicLineOf(const QString &path)
{
    const std::optional<QString> text = readTextFile(path, SshConfigFiles::maxPublicSize);
    if (!text)
        return {};
    const QString line = text->section(u'\n', 0, 0).trimmed();
    // "ssh-ed25519 AAAA me@host" matches, with or without the comment; a line with options before
    // the key type does not, and yields an empty string.
    static const QRegularExpression form(QStringLiteral("^(ssh|ecdsa|sk)-[a-z0-9@.-]+ [A-Za-z0-9+/]+=*( .*)?$"));
    return form.match(line).hasMatch() ? line : QString();
}

// Built outside the coroutine: a capturing lambda is a temporary GCC 12 mishandles there.
std::function<SshConfigFound()> reading(QString home, QString user)
{
    return [home, user] { return SshConfigFiles::readNow(home, user); };
}

} // namespace

SshConfigFiles::SshConfigFiles(QString home, QString localUser)
    : m_home(std::move(home))
    , m_localUser(std::move(localUser))
{
}

SshConfigFound SshConfigFiles::readNow(const QString &home, const QString &localUser)
{
    SshConfigFound found;
    found.path = home + QStringLiteral("/.ssh/config");
    found.localUser = localUser;
    const std::optional<QString> text = readTextFile(found.path, maxConfigSize);
    found.exists = text.has_value();
    if (text)
        found.hosts = parseSshConfig(*text, {home, localUser, globbed});

    // ssh's own order of the key types the book can hold.
    for (const char *name : {"id_rsa", "id_ecdsa", "id_ed25519"}) {
        const QString path = home + QStringLiteral("/.ssh/") + QLatin1String(name);
        if (QFileInfo(path).isFile())
            found.defaultKeys << path;
    }
    QStringList paths = found.defaultKeys;
    QSet<QString> seen(paths.cbegin(), paths.cend());
    // The default keys come first, then the hosts' identity files in config order. A key named by
    // several hosts is taken once, and further paths are dropped when the list reaches
    // maxKeyFiles.
    for (const SshConfigHost &host : std::as_const(found.hosts)) {
        for (const QString &path : host.identityFiles) {
            if (paths.size() < maxKeyFiles && !seen.contains(path)) {
                seen.insert(path);
                paths << path;
            }
        }
    }
    // Only files that could be read get an entry, so a path in defaultKeys may have none in
    // keyFiles. A missing or malformed ".pub" file leaves just the public line empty.
    for (const QString &path : std::as_const(paths)) {
        if (const std::optional<QString> privateText = readTextFile(path, maxKeySize))
            found.keyFiles.insert(path, {*privateText, publicLineOf(path + QStringLiteral(".pub"))});
    }
    return found;
}

QCoro::Task<SshConfigFound> SshConfigFiles::read()
{
    std::function<SshConfigFound()> work = reading(m_home, m_localUser);
    auto running = runOffThread(std::move(work));
    SshConfigFound found = co_await running;
    co_return found;
}

} // namespace vt
