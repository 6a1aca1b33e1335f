#pragma once

#include "app/cloud/dns_request_board.h"
#include "app/cloud/port_request_board.h"
#include "app/standins/notifying_service.h"
#include "app/tunnel/menu_bar_sync.h"
#include "app/tunnel/preview_book.h"
#include "app/tunnel/tunnel_request_board.h"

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

// ---- AWS

class Ec2Book;
class SshOpeningBook;

// ---- This machine's tunnel and previews

class SqlTunnelStore;
class KeychainTunnelTokenStore;
class BundledCloudflared;
class ThisMacTunnel;

} // namespace vt
