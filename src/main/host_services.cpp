/*
 * Builds the hosts area's services step by step: the host book over the synced items, the key
 * tool, the ssh config reader and the ssh-agent client. The last two take their inputs from the
 * user's system environment once, when their step runs. The host book needs the sync area's items
 * to exist already.
 */
#include "main/host_services.h"

#include "app/hosts/host_book.h"
#include "data/local/ssh_config_files.h"
#include "data/ssh/open_ssh_key_tool.h"
#include "data/ssh/socket_ssh_agent.h"
#include "main/foundation.h"
#include "main/sync_services.h"

#include <QDir>

#include <pwd.h>
#include <unistd.h>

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

void HostServices::buildSshConfig()
{
    // The home the app's other files come from; the login name as the system has it, as ssh takes it.
    const struct passwd *me = ::getpwuid(::getuid());
    // getpwuid returns null when the system has no entry for this uid; USER then stands in, and
    // the name is empty if that is unset too.
    const QString user = me && me->pw_name ? QString::fromLocal8Bit(me->pw_name) : qEnvironmentVariable("USER");
    const QString home = QDir::homePath();
    sshConfig = std::make_unique<SshConfigFiles>(home, user);
    foundation.trace.built(QStringLiteral("SshConfigFiles"));
}

void HostServices::buildSshAgent()
{
    // An unset variable gives an empty path here, and a later change of it does not reach the
    // agent client.
    sshAgent = std::make_unique<SocketSshAgent>(qEnvironmentVariable("SSH_AUTH_SOCK"));
    foundation.trace.built(QStringLiteral("SocketSshAgent"));
}

} // namespace vt
