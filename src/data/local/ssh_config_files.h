#pragma once

#include "domain/ports/ssh_config_source.h"

namespace vt {

// "~/.ssh/config" and the files it includes, and the private keys its hosts name, read on the
// thread pool. A file that is missing, unreadable, larger than its bound or not UTF-8 reads as
// absent; nothing is written.
class SshConfigFiles final : public SshConfigSource
{
public:
    static constexpr qint64 maxConfigSize = 1 << 20;
    static constexpr qint64 maxKeySize = 64 << 10;
    static constexpr qint64 maxPublicSize = 16 << 10;
    static constexpr int maxKeyFiles = 256;

    // `home`: the person's home folder; `localUser`: the login a host without "User" uses.
    SshConfigFiles(QString home, QString localUser);

    QCoro::Task<SshConfigFound> read() override;

    static SshConfigFound readNow(const QString &home, const QString &localUser);

private:
    const QString m_home;
    const QString m_localUser;
};

} // namespace vt
