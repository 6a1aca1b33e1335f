#pragma once

#include "app/standins/notifying_service.h"

#include <QList>
#include <QString>

#include <optional>

namespace vt {

class ItemSync;

// A host as the frame reads it.
struct Host {
    QString id;
    QString name;
    int port = 22;
    friend bool operator==(const Host &, const Host &) = default;
};

// The person's hosts, read from the host items of item sync. Groups, keys, known hosts and
// writing come with the hosts page. Built once by start-up; lives for the process. UI thread only.
class HostBook : public NotifyingService
{
public:
    explicit HostBook(ItemSync &items, QObject *parent = nullptr);

    // The first host with that id, none for a missing one.
    std::optional<Host> host(const QString &id) const;
    const QList<Host> &hosts() const { return m_hosts; }

private:
    void rebuild();

    ItemSync &m_items;
    QList<Host> m_hosts;
};

// The SSH key tool as the screens and the agents' tools reach it.
class SshKeyTool
{
public:
    virtual ~SshKeyTool() = default;
    // True for an OpenSSH key with a cipher, or a PEM RSA or EC key with encryption headers;
    // false for everything else, including what cannot be read.
    virtual bool isEncrypted(const QString &privateKey) const = 0;
};

// Key handling over the OpenSSH formats. Stateless.
class OpenSshKeyTool final : public SshKeyTool
{
public:
    bool isEncrypted(const QString &privateKey) const override;
};

} // namespace vt
