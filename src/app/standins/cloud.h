#pragma once

#include "app/standins/notifying_service.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <qcoro/qcorotask.h>

#include <algorithm>
#include <functional>
#include <optional>

namespace vt {

class AppLocalizations;
class AwsAccounts;
class AwsClient;
class HostBook;
class ItemSync;
class LocalDatabase;
class MenuBar;
class SecureStorage;
class WindowControls;
class WorkLogBook;

// The id of the account item sync runs for; none while it is stopped.
using AccountIdSource = std::function<std::optional<QString>()>;

// ---- Cloudflare

class CloudflareClient;
class CloudflareConnection;
class CfZoneBook;

// An agent's DNS change waiting for the person.
struct DnsRequest {
    QString id; // "dns-" and 8 characters
    QString aiName;
    QString zoneName;
    QString reason; // empty when none
};

class DnsRequestBoard : public RequestBoard<DnsRequest>
{
public:
    explicit DnsRequestBoard(CfZoneBook & /*zones*/, QObject *parent = nullptr)
        : RequestBoard(parent)
    {
    }
};

// ---- AWS

// The EC2 instances of the accounts. Built once by start-up.
class Ec2Book : public NotifyingService
{
public:
    Ec2Book(AwsAccounts & /*accounts*/, AwsClient & /*client*/, HostBook & /*hosts*/, QObject *parent = nullptr)
        : NotifyingService(parent)
    {
    }
};

// The SSH openings over the table "ssh_openings". Built once by start-up.
class SqlSshOpeningStore
{
public:
    explicit SqlSshOpeningStore(LocalDatabase & /*db*/) {}
};

// Security-group openings made for SSH, closed again when no session needs them. Built once by
// start-up.
class SshOpeningBook : public NotifyingService
{
public:
    SshOpeningBook(AccountIdSource /*accountId*/, AwsAccounts & /*accounts*/, AwsClient & /*client*/,
                   QString /*deviceName*/, Ec2Book & /*ec2*/, HostBook & /*hosts*/, SqlSshOpeningStore & /*store*/,
                   QObject *parent = nullptr)
        : NotifyingService(parent)
    {
    }
    // The hosts that have a terminal session that has not ended.
    void followSessions(const QSet<QString> &hostIds) { m_followed = hostIds; }
    const QSet<QString> &followed() const { return m_followed; }

    WorkLogBook *logs = nullptr;

private:
    QSet<QString> m_followed;
};

// ---- This machine's tunnel and previews

class SqlTunnelStore;
class KeychainTunnelTokenStore;
class BundledCloudflared;
class ThisMacTunnel;

class SqlPreviewStore
{
public:
    explicit SqlPreviewStore(LocalDatabase & /*db*/) {}
};

// A local web server published through the tunnel.
struct Preview {
    QString id;
    bool enabled = false;
};

// The previews. Built once by start-up.
class PreviewBook : public NotifyingService
{
public:
    PreviewBook(AccountIdSource /*accountId*/, CloudflareClient & /*client*/, CloudflareConnection & /*connection*/,
                QString /*deviceName*/, WorkLogBook & /*logs*/, SqlPreviewStore & /*store*/, ThisMacTunnel & /*tunnel*/,
                QObject *parent = nullptr)
        : NotifyingService(parent)
    {
    }
    const QList<Preview> &previews() const { return m_previews; }
    // Previews that are on.
    int onCount() const
    {
        return int(std::count_if(m_previews.begin(), m_previews.end(), [](const Preview &p) { return p.enabled; }));
    }
    // The previews as the book keeps them; notifies.
    void setPreviews(QList<Preview> previews)
    {
        m_previews = std::move(previews);
        Q_EMIT changed();
    }
    QCoro::Task<> enable(Preview /*preview*/) { co_return; }

private:
    QList<Preview> m_previews;
};

// An agent's request to turn a tunnel on or off.
struct TunnelRequest {
    QString id; // "tun-" and 8 characters
    QString aiName;
    bool turnsOff = false;
    QString publicHost;
    int port = 0;
};

class TunnelRequestBoard : public RequestBoard<TunnelRequest>
{
public:
    explicit TunnelRequestBoard(PreviewBook & /*previews*/, QObject *parent = nullptr)
        : RequestBoard(parent)
    {
    }
};

// A closed SSH port met by a session an agent opened to a host from EC2.
struct PortRequest {
    QString paneId;
    QString aiName;
    QString hostId;
};

class PortRequestBoard : public RequestBoard<PortRequest>
{
public:
    PortRequestBoard(SshOpeningBook & /*openings*/, HostBook & /*hosts*/, QObject *parent = nullptr)
        : RequestBoard(parent)
    {
    }
    // Drops every request whose pane is not among `paneIds`; notifies when the count changed.
    void retain(const QSet<QString> &paneIds);

    // Set by start-up: connects the pane again after its port was opened.
    std::function<void(const QString &paneId)> retry;
    // Set by start-up: the person picks one of the groups (id to name) for the named host.
    std::function<QCoro::Task<std::optional<QString>>(QString hostName, QMap<QString, QString> groups)> pickGroup;
};

// The listening ports of this machine.
class LocalPorts
{
public:
    virtual ~LocalPorts() = default;
};

class MacosLocalPorts final : public LocalPorts
{};

// ---- Menu-bar item

// Keeps the menu-bar item in step with the tunnel and previews and acts on its picks. Holds only
// what it was built with; kept alive by start-up for the process. UI thread only.
class MenuBarSync : public QObject
{
    Q_OBJECT
public:
    MenuBarSync(CloudflareConnection &connection, const AppLocalizations &l10n, MenuBar &menuBar,
                std::function<void(bool cloudflare)> openTunnel, std::function<void(const QString &)> turnOnPreview,
                PreviewBook &previews, ThisMacTunnel &tunnel, WindowControls &windowControls,
                QObject *parent = nullptr);

private:
    void push();
    void act(const QString &action);

    const AppLocalizations &m_l10n;
    MenuBar &m_menuBar;
    std::function<void(bool)> m_openTunnel;
    std::function<void(const QString &)> m_turnOnPreview;
    PreviewBook &m_previews;
    ThisMacTunnel &m_tunnel;
    WindowControls &m_window;
};

} // namespace vt
