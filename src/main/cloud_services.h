#pragma once

#include <QString>

#include <functional>
#include <memory>

namespace vt {

struct Foundation;
struct AccountServices;
struct SyncServices;
struct HostServices;
class AppLocalizations;
class MenuBar;
class WindowControls;
class CloudflareClient;
class CloudflareConnection;
class CfZoneBook;
class DnsRequestBoard;
class CfDashboard;
class AwsClient;
class AwsAccounts;
class Ec2Book;
class SqlSshOpeningStore;
class SshOpeningBook;
class SshOpenings;
class SqlTunnelStore;
class SecretServiceTunnelTokenStore;
class BundledCloudflared;
class ThisMachineTunnel;
class SqlPreviewStore;
class PreviewBook;
class TunnelRequestBoard;
class PortRequestBoard;
class MenuBarSync;
class AwsProfileFiles;
class ProcLocalPorts;

// The cloud area: Cloudflare (connection, zones, DNS requests, dashboard), AWS (accounts, EC2,
// SSH openings), this machine's tunnel and previews with their request boards, the port-request
// board, the menu-bar item's sync, the AWS profile files and the local ports. Built in the order
// of the start-up steps; owns its services; UI thread only.
struct CloudServices {
    CloudServices(Foundation &foundation, AccountServices &account, SyncServices &sync, HostServices &hosts);
    ~CloudServices();
    CloudServices(const CloudServices &) = delete;
    CloudServices &operator=(const CloudServices &) = delete;

    void buildCloudflare();
    void buildDashboard();
    void buildAws();
    void buildTunnel();
    void buildPreviews();
    void buildPortRequests();
    void buildMenuBarSync(const AppLocalizations &l10n, MenuBar &menuBar, WindowControls &window,
                          std::function<void(bool cloudflare)> openTunnel,
                          std::function<void(const QString &previewId)> turnOnPreview);
    // Made only as the services are provided.
    void buildProfileFiles();
    void buildLocalPorts();

    Foundation &foundation;
    AccountServices &account;
    SyncServices &sync;
    HostServices &hosts;
    std::unique_ptr<CloudflareClient> cloudflareClient;
    std::unique_ptr<CloudflareConnection> cloudflare;
    std::unique_ptr<CfZoneBook> zones;
    std::unique_ptr<DnsRequestBoard> dnsRequests;
    std::unique_ptr<CfDashboard> dashboard;
    std::unique_ptr<AwsClient> awsClient;
    std::unique_ptr<AwsAccounts> awsAccounts;
    std::unique_ptr<Ec2Book> ec2;
    std::unique_ptr<SqlSshOpeningStore> openingStore;
    std::unique_ptr<SshOpeningBook> openings;
    std::unique_ptr<SshOpenings> openingsPort; // the book as the session view asks for it
    std::unique_ptr<SqlTunnelStore> tunnelStore;
    std::unique_ptr<SecretServiceTunnelTokenStore> tunnelTokens;
    std::unique_ptr<BundledCloudflared> cloudflared;
    std::unique_ptr<ThisMachineTunnel> tunnel;
    std::unique_ptr<SqlPreviewStore> previewStore;
    std::unique_ptr<PreviewBook> previews;
    std::unique_ptr<TunnelRequestBoard> tunnelRequests;
    std::unique_ptr<PortRequestBoard> portRequests;
    std::unique_ptr<MenuBarSync> menuBarSync;
    std::unique_ptr<AwsProfileFiles> profileFiles;
    std::unique_ptr<ProcLocalPorts> localPorts;
};

} // namespace vt
