#pragma once

#include "domain/rules/ssh_config.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

namespace vt {

// A private key file as found on disk, with the public line of the ".pub" file beside it ("" when
// there is none or it is not one line of text).
struct SshKeyFileText {
    QString privateText;
    QString publicLine;
    friend bool operator==(const SshKeyFileText &, const SshKeyFileText &) = default;
};

// What the person's OpenSSH client config holds for the host book.
struct SshConfigFound {
    QString path; // the config file
    bool exists = false;
    QString localUser; // the login of a host without "User"
    QList<SshConfigHost> hosts;
    // The key files ssh would try for a host that names none, those that exist, in ssh's order.
    QStringList defaultKeys;
    // The key files the hosts name (and the default ones) that could be read, by path.
    QHash<QString, SshKeyFileText> keyFiles;
};

// Where the host book's import finds the OpenSSH client config. Never fails: what cannot be read
// is left out.
class SshConfigSource
{
public:
    virtual ~SshConfigSource() = default;
    virtual QCoro::Task<SshConfigFound> read() = 0;
};

} // namespace vt
