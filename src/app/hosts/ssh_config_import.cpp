/*
 * Turns the hosts of an OpenSSH client config into host book entries in two stages: a plan that
 * writes nothing, then the saving of the chosen candidates. Planning walks the config in order,
 * gives each entry its defaults and a login key, and sets its state by comparing its place
 * (address, port, user) with the book and the entries before it. One resolver serves the whole
 * walk, so hosts that share a key also share its id. Saving relies on that id to store a shared
 * key once, ahead of the first host that needs it.
 */
#include "app/hosts/ssh_config_import.h"

#include "app/hosts/host_book.h"
#include "domain/ports/ssh_key_tool.h"
#include "domain/rules/host_rules.h"
#include "domain/rules/identifiers.h"

#include <QFileInfo>
#include <QHash>
#include <QSet>

namespace vt {
namespace {

// The base64 blob of a public line: what two lines of one key share whatever their comments.
QString blobOf(const QString &publicLine)
{
    // "ssh-ed25519 AAAA me@pc" gives "AAAA"; empty fields are skipped, so doubled spaces do not
    // shift the index.
    return publicLine.section(u' ', 1, 1, QString::SectionSkipEmpty);
}

bool isBookType(const QString &typeName)
{
    // The ECDSA test is a prefix match, so the curve size after "nistp" is not checked here.
    return typeName == u"ssh-ed25519" || typeName == u"ssh-rsa" || typeName.startsWith(u"ecdsa-sha2-nistp");
}

// `newKey` is set only for a key the book lacks; `id` and `name` are valid either way.
struct KeyUse {
    QString id;
    QString name;
    std::optional<SshKey> newKey;
};

// Finds the login key behind a path, remembering answers by path and by public blob. It keeps
// references to `found` and `tool`, so both must outlive it.
class KeyResolver
{
public:
    KeyResolver(const SshConfigFound &found, const QList<SshKey> &keys, const SshKeyTool &tool, QString machine)
        : m_found(found)
        , m_tool(tool)
        , m_machine(std::move(machine))
    {
        for (const SshKey &k : keys) {
            if (k.deploy)
                continue; // an agent's deploy key is not the person's login
            m_byBlob.insert(blobOf(k.publicKey), {k.id, k.name, std::nullopt});
            m_names.insert(k.name);
        }
    }

    // None when the file could not be read or is not a key the book holds.
    std::optional<KeyUse> use(const QString &path)
    {
        // Failures are cached too: a path that gave no key is not parsed again for the next host
        // that names it.
        if (const auto cached = m_byPath.constFind(path); cached != m_byPath.cend())
            return *cached;
        std::optional<KeyUse> result = read(path);
        m_byPath.insert(path, result);
        return result;
    }

private:
    std::optional<KeyUse> read(const QString &path)
    {
        const auto file = m_found.keyFiles.constFind(path);
        if (file == m_found.keyFiles.cend())
            return std::nullopt;
        const QString text = file->privateText.trimmed();
        const QString fileName = QFileInfo(path).fileName();
        ParsedKey parsed;
        try {
            parsed = m_tool.parse(text, fileName);
        } catch (const KeyReadError &e) {
            // Encrypted: its ".pub" file tells what it is; the passphrase is asked when it logs in.
            const QString typeName = file->publicLine.section(u' ', 0, 0);
            if (e.problem() != KeyProblem::needsPassphrase || !isBookType(typeName))
                return std::nullopt;
            // The private text stays encrypted; type and public key come from the public line
            // alone.
            parsed = {sshKeyTypeOf(typeName), file->publicLine};
        }
        const QString blob = blobOf(parsed.publicKey);
        if (const auto known = m_byBlob.constFind(blob); known != m_byBlob.cend())
            return *known; // a new one still carries its key: whichever of its hosts is chosen stores it
        SshKey key;
        key.id = newUuidV4();
        key.name = freeName(fileName);
        key.type = parsed.type;
        // The text was trimmed, so the stored key ends in exactly one newline.
        key.privateKey = text + u'\n';
        key.publicKey = parsed.publicKey;
        const KeyUse use{key.id, key.name, key};
        // Registered at once, so a copy of this key under another path resolves to the same id
        // instead of becoming a second new key.
        m_byBlob.insert(blob, use);
        m_names.insert(key.name);
        return use;
    }

    // With "id_rsa" taken on machine "pc", tries "id_rsa (pc)", then "id_rsa (pc) 2", "id_rsa (pc)
    // 3" and so on until one is free.
    QString freeName(const QString &fileName) const
    {
        if (!m_names.contains(fileName))
            return fileName;
        const QString base = QStringLiteral("%1 (%2)").arg(fileName, m_machine);
        QString name = base;
        for (int n = 2; m_names.contains(name); ++n)
            name = base + u' ' + QString::number(n);
        return name;
    }

    const SshConfigFound &m_found;
    const SshKeyTool &m_tool;
    const QString m_machine;
    QHash<QString, KeyUse> m_byBlob;
    QSet<QString> m_names;
    QHash<QString, std::optional<KeyUse>> m_byPath;
};

// The address is compared without case, the user name with it. The newlines keep the three parts
// from running into each other.
QString placeKey(const QString &address, int port, const QString &user)
{
    return address.toLower() + u'\n' + QString::number(port) + u'\n' + user;
}

} // namespace

qsizetype SshImportPlan::readyCount() const
{
    return std::count_if(candidates.cbegin(), candidates.cend(),
                         [](const SshImportCandidate &c) { return c.state == SshImportState::ready; });
}

SshImportPlan planSshImport(const SshConfigFound &found, const QList<Host> &hosts, const QList<SshKey> &keys,
                            const SshKeyTool &tool, const QString &machineName)
{
    SshImportPlan plan{found.path, found.exists, {}};
    QSet<QString> places;
    for (const Host &h : hosts)
        places.insert(placeKey(h.address, h.port, h.username));
    KeyResolver resolver(found, keys, tool, machineName);

    for (const SshConfigHost &entry : found.hosts) {
        SshImportCandidate c;
        c.host.id = newUuidV4();
        c.host.name = entry.alias;
        c.host.address = entry.hostName;
        c.host.port = entry.port.value_or(22);
        c.host.username = entry.user.value_or(found.localUser);
        // ssh tries the files a host names, else its default ones; the first that reads is the one.
        const QStringList &files = entry.identityFiles.isEmpty() ? found.defaultKeys : entry.identityFiles;
        for (const QString &path : files) {
            if (const std::optional<KeyUse> key = resolver.use(path)) {
                c.host.auth = HostAuth::key;
                c.host.keyId = key->id;
                c.keyName = key->name;
                c.keyPath = path;
                c.newKey = key->newKey;
                break;
            }
        }
        // Stays false when only default keys were tried: having none of those is an ordinary
        // password login.
        c.keyUnreadable = !entry.identityFiles.isEmpty() && !c.host.keyId;
        if (!validateHost(c.host).isEmpty())
            continue; // a name or address the book cannot hold (white space in it)
        // Tested first, and its place is not recorded, so a later direct alias for the same place
        // can still be ready.
        if (entry.viaProxy)
            c.state = SshImportState::viaProxy;
        else if (places.contains(placeKey(c.host.address, c.host.port, c.host.username)))
            c.state = SshImportState::present;
        else
            places.insert(placeKey(c.host.address, c.host.port, c.host.username));
        plan.candidates << c;
    }
    return plan;
}

QCoro::Task<> importSshHosts(HostBook &book, QList<SshImportCandidate> chosen, ServerGrade grade,
                             std::function<bool(int stored)> onStored)
{
    QSet<QString> storedKeys;
    int stored = 0;
    for (SshImportCandidate &c : chosen) {
        if (c.state != SshImportState::ready)
            continue;
        // The key goes in before its host, so a failed key save leaves no stored host pointing at
        // it.
        if (c.newKey && !storedKeys.contains(c.newKey->id)) {
            QCoro::Task<> saving = book.saveKey(*c.newKey);
            co_await saving;
            storedKeys.insert(c.newKey->id);
        }
        c.host.grade = grade;
        QCoro::Task<> saving = book.saveHost(c.host);
        co_await saving;
        // Asked after the save, so the host just counted stays stored even when the answer is
        // false.
        if (onStored && !onStored(++stored))
            co_return;
    }
}

} // namespace vt
