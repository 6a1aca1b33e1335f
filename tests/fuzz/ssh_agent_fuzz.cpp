// The agent protocol's identities answer on hostile input: it is read whole or not at all, never
// past its end, and no more keys than it says and the bound allow. Any crash is a finding.
#include "data/ssh/socket_ssh_agent.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray answer(reinterpret_cast<const char *>(data), qsizetype(size));
    if (const auto keys = vt::SocketSshAgent::keysOf(answer)) {
        if (keys->size() > qsizetype(vt::SocketSshAgent::maxKeys))
            std::abort();
        qsizetype total = 0;
        for (const QByteArray &k : *keys)
            total += k.size();
        if (total > answer.size())
            std::abort();
    }
    return 0;
}
