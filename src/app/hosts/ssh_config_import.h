#pragma once
// The hosts of the person's OpenSSH client config brought into the host book: which of them the
// book already has, which key of ~/.ssh each logs in with, and the saving of the chosen ones.

#include "domain/models/host.h"
#include "domain/models/ssh_key.h"
#include "domain/ports/ssh_config_source.h"

#include <QList>
#include <QString>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

namespace vt {

class HostBook;
class SshKeyTool;

enum class SshImportState {
    ready,
    present,  // the book (or an alias before it) already has this address, port and user
    viaProxy, // reached through another host, which a host of the book cannot be
};

struct SshImportCandidate {
    Host host; // a new id, the alias as its name, address, port, user and login
    SshImportState state = SshImportState::ready;
    std::optional<SshKey> newKey; // a key file the host logs in with that the book lacks; `host.keyId` names it
    QString keyName;              // the book's name of the key it logs in with; "" for a password
    QString keyPath;              // the key file it was found in; "" for a password
    bool keyUnreadable = false;   // it names key files and none could be read: a password is asked instead
};

struct SshImportPlan {
    QString path;
    bool exists = false;
    QList<SshImportCandidate> candidates;
    qsizetype readyCount() const;
};

// Pure: what importing would do against the book's hosts and keys. A key is read with the key
// tool; an encrypted one is taken with the public line of its ".pub" file (the passphrase is asked
// when it is used); a file the book already holds (the same public key) is not stored again, and a
// new key whose file name the book already uses is named "{file} ({machine})".
SshImportPlan planSshImport(const SshConfigFound &found, const QList<Host> &hosts, const QList<SshKey> &keys,
                            const SshKeyTool &tool, const QString &machineName);

// Stores each new key of the chosen candidates once, then the hosts with `grade`, in order;
// `onStored(n)` after each host, whose false stops it there (the person cancelled, the dialog is
// gone). A failed save ends it there and reaches the caller; what was stored stays. Candidates
// that are not ready are skipped.
QCoro::Task<> importSshHosts(HostBook &book, QList<SshImportCandidate> chosen, ServerGrade grade,
                             std::function<bool(int stored)> onStored = {});

} // namespace vt
