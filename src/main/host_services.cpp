#include "main/host_services.h"

#include "app/hosts/host_book.h"
#include "data/ssh/open_ssh_key_tool.h"
#include "main/foundation.h"
#include "main/sync_services.h"

namespace vt {

HostServices::HostServices(Foundation &foundation, SyncServices &sync)
    : foundation(foundation)
    , sync(sync)
{
}

HostServices::~HostServices() = default;

void HostServices::buildBooks()
{
    hosts = std::make_unique<HostBook>(*sync.items, foundation.clock);
    foundation.trace.built(QStringLiteral("HostBook"));
}

void HostServices::buildKeyTool()
{
    keyTool = std::make_unique<OpenSshKeyTool>();
    foundation.trace.built(QStringLiteral("OpenSshKeyTool"));
}

} // namespace vt
