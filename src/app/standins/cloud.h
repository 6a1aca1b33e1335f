#pragma once

#include "app/standins/notifying_service.h"
#include "app/tunnel/preview_book.h"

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

class Ec2Book;
class SshOpeningBook;

// ---- This machine's tunnel and previews

class SqlTunnelStore;
class KeychainTunnelTokenStore;
class BundledCloudflared;
class ThisMacTunnel;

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
