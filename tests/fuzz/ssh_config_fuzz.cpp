// The OpenSSH client config reader on hostile input, every include answered with the input itself
// (so nesting and the file bound are reached): each alias once whatever its letter case, a port in
// range, absolute key paths; the pattern matcher on patterns and names cut from the input. Any
// exception or crash is a finding.
#include "domain/rules/ssh_config.h"

#include <QSet>

#include <cstdlib>

namespace {

void check(bool promise)
{
    if (!promise)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    int included = 0;
    const vt::SshConfigContext context{QStringLiteral("/home/me"), QStringLiteral("me"), [&](const QString &pattern) {
                                           check(pattern.startsWith(u'/'));
                                           ++included;
                                           return QList<vt::SshConfigFile>{{pattern, text}, {pattern, text}};
                                       }};
    const QList<vt::SshConfigHost> hosts = vt::parseSshConfig(text, context);
    check(included <= vt::kSshConfigIncludeGlobs);
    check(hosts.size() <= vt::kSshConfigMaxHosts);
    QSet<QString> seen;
    for (const vt::SshConfigHost &h : hosts) {
        check(!h.alias.isEmpty() && !seen.contains(h.alias.toLower()));
        seen.insert(h.alias.toLower());
        check(!h.port || (*h.port >= 1 && *h.port <= 65535));
        for (const QString &path : h.identityFiles)
            check(path.startsWith(u'/'));
        check(vt::sshHostPatternsMatch({h.alias}, h.alias));
    }
    const QStringList words = text.split(u' ');
    if (words.size() >= 2)
        (void)vt::sshHostPatternsMatch(words.mid(1), words.first());
    return 0;
}
