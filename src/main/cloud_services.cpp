/*
 * Builds the cloud area in separate steps, each creating its services with make_unique, passing
 * them the ones built earlier and reporting each to the build trace. The steps dereference earlier
 * members without a null check, so order matters: the Cloudflare step precedes the dashboard,
 * tunnel, preview and menu-bar steps. The tunnel comes before the previews, and the AWS step
 * before the port requests. The sync, host, account and foundation members a step reads must also
 * be filled by then.
 */
#include "main/cloud_services.h"

#include "app/cloud/aws_accounts.h"
#include "app/cloud/cf_dashboard.h"
#include "app/cloud/cf_zone_book.h"
#include "app/cloud/dns_request_board.h"
#include "app/cloud/ec2_book.h"
#include "app/cloud/port_request_board.h"
#include "app/cloud/ssh_opening_book.h"
#include "app/hosts/host_book.h"
#include "app/logs/work_log_book.h"
#include "app/sync/item_sync.h"
#include "app/tunnel/cloudflare_connection.h"
#include "app/tunnel/menu_bar_sync.h"
#include "app/tunnel/preview_book.h"
#include "app/tunnel/this_machine_tunnel.h"
#include "app/tunnel/tunnel_request_board.h"
#include "data/local/aws_profile_files.h"
#include "data/local/sql_preview_store.h"
#include "data/local/sql_ssh_opening_store.h"
#include "data/local/sql_tunnel_store.h"
#include "data/remote/aws_client.h"
#include "data/remote/cloudflare_client.h"
#include "data/secure/secret_service_tunnel_token_store.h"
#include "data/ssh/open_ssh_key_tool.h"
#include "domain/ports/session_store.h"
#include "main/account_services.h"
#include "main/foundation.h"
#include "main/host_services.h"
#include "main/sync_services.h"
#include "platform/system/bundled_cloudflared.h"
#include "platform/system/proc_local_ports.h"

#include <QProcessEnvironment>

namespace vt {

namespace {

// The account item sync runs for, none while it is stopped.
AccountIdSource accountIdOf(ItemSync &items)
{
    // The account is looked up at each call, not when the source is made, so a later sign-in or
    // sign-out shows without rebuilding the holder. Only a reference is captured: the ItemSync
    // must outlive every copy of this callable. The return type is spelled out because the two
    // returns differ in type.
    return [&items]() -> std::optional<QString> {
        if (!items.account())
            return std::nullopt;
        return items.account()->id;
    };
}

} // namespace

// Keeps references only. The other areas may still be empty here, since their members are read
// when a build step runs.
CloudServices::CloudServices(Foundation &foundation, AccountServices &account, SyncServices &sync, HostServices &hosts)
    : foundation(foundation)
    , account(account)
    , sync(sync)
    , hosts(hosts)
{
}

// Defined here because unique_ptr needs complete types to delete, and the header only
// forward-declares them. Members die in reverse order of declaration, so a service goes before
// those it was built from; keep that order when adding one.
CloudServices::~CloudServices() = default;

// Needs the item sync and the work-log book already built.
void CloudServices::buildCloudflare()
{
    BuildTrace &trace = foundation.trace;
    cloudflareClient = std::make_unique<CloudflareClient>();
    trace.built(QStringLiteral("CloudflareClient"));
    cloudflare = std::make_unique<CloudflareConnection>(*sync.items, *cloudflareClient, foundation.clock);
    trace.built(QStringLiteral("CloudflareConnection"));
    zones = std::make_unique<CfZoneBook>(*cloudflare, *cloudflareClient, *sync.logs, foundation.clock);
    trace.built(QStringLiteral("CfZoneBook"));
    dnsRequests = std::make_unique<DnsRequestBoard>(*zones);
    trace.built(QStringLiteral("DnsRequestBoard"));
}

void CloudServices::buildDashboard()
{
    dashboard = std::make_unique<CfDashboard>(*zones, *cloudflareClient, foundation.clock);
    foundation.trace.built(QStringLiteral("CfDashboard"));
}

void CloudServices::buildAws()
{
    BuildTrace &trace = foundation.trace;
    awsClient = std::make_unique<AwsClient>(foundation.clock);
    trace.built(QStringLiteral("AwsClient"));
    awsAccounts = std::make_unique<AwsAccounts>(*sync.items, *awsClient, foundation.clock);
    trace.built(QStringLiteral("AwsAccounts"));
    ec2 = std::make_unique<Ec2Book>(*awsAccounts, *awsClient, *hosts.hosts, foundation.clock);
    trace.built(QStringLiteral("Ec2Book"));
    // The store is built over the database object of this moment. Start-up may replace that object
    // after a damaged file, so this step has to follow the settling of the database.
    openingStore = std::make_unique<SqlSshOpeningStore>(*foundation.database);
    trace.built(QStringLiteral("SqlSshOpeningStore"));
    openings = std::make_unique<SshOpeningBook>(accountIdOf(*sync.items), *awsAccounts, *awsClient, foundation.hostName,
                                                *ec2, *hosts.hosts, *openingStore, foundation.clock);
    trace.built(QStringLiteral("SshOpeningBook"));
    // A borrowed pointer, set after construction; SyncServices keeps ownership of the log book.
    openings->logs = sync.logs.get();
}

void CloudServices::buildTunnel()
{
    BuildTrace &trace = foundation.trace;
    tunnelStore = std::make_unique<SqlTunnelStore>(*foundation.database);
    trace.built(QStringLiteral("SqlTunnelStore"));
    tunnelTokens = std::make_unique<SecretServiceTunnelTokenStore>(*foundation.secureStorage);
    trace.built(QStringLiteral("SecretServiceTunnelTokenStore"));
    // The support folder must be found by now: "/a/b" gives "/a/b/run/cloudflared.pid", while an
    // empty one would give a path starting at the file-system root.
    cloudflared = std::make_unique<BundledCloudflared>(foundation.supportDir + QStringLiteral("/run/cloudflared.pid"));
    trace.built(QStringLiteral("BundledCloudflared"));
    // The lambda below captures this plain pointer rather than the whole area, and asks for the
    // device id only when called. The session store must therefore stay in place as long as the
    // tunnel may call it.
    SessionStore *sessions = account.sessionStore.get();
    tunnel = std::make_unique<ThisMachineTunnel>(
        accountIdOf(*sync.items), *cloudflareClient, *cloudflared, *cloudflare,
        [sessions] { return sessions->deviceId(); }, foundation.hostName, *tunnelStore, *tunnelTokens,
        foundation.clock);
    trace.built(QStringLiteral("ThisMachineTunnel"));
}

// Runs after buildTunnel, as the preview book is built on this machine's tunnel.
void CloudServices::buildPreviews()
{
    BuildTrace &trace = foundation.trace;
    previewStore = std::make_unique<SqlPreviewStore>(*foundation.database);
    trace.built(QStringLiteral("SqlPreviewStore"));
    previews = std::make_unique<PreviewBook>(accountIdOf(*sync.items), *cloudflareClient, *cloudflare,
                                             foundation.hostName, *sync.logs, *previewStore, *tunnel, foundation.clock);
    trace.built(QStringLiteral("PreviewBook"));
    tunnelRequests = std::make_unique<TunnelRequestBoard>(*previews);
    trace.built(QStringLiteral("TunnelRequestBoard"));
}

void CloudServices::buildPortRequests()
{
    portRequests = std::make_unique<PortRequestBoard>(*openings, *hosts.hosts);
    foundation.trace.built(QStringLiteral("PortRequestBoard"));
}

// Both callbacks are moved into the sync object, so the parameters are spent after the call.
void CloudServices::buildMenuBarSync(const AppLocalizations &l10n, MenuBar &menuBar, WindowControls &window,
                                     std::function<void(bool)> openTunnel,
                                     std::function<void(const QString &)> turnOnPreview)
{
    menuBarSync = std::make_unique<MenuBarSync>(*cloudflare, l10n, menuBar, std::move(openTunnel),
                                                std::move(turnOnPreview), *previews, *tunnel, window);
    foundation.trace.built(QStringLiteral("MenuBarSync"));
}

void CloudServices::buildProfileFiles()
{
    // The environment is copied at this point; variables changed in the process later do not reach
    // this object.
    profileFiles = std::make_unique<AwsProfileFiles>(QProcessEnvironment::systemEnvironment());
    foundation.trace.built(QStringLiteral("AwsProfileFiles"));
}

void CloudServices::buildLocalPorts()
{
    localPorts = std::make_unique<ProcLocalPorts>();
    foundation.trace.built(QStringLiteral("ProcLocalPorts"));
}

} // namespace vt
