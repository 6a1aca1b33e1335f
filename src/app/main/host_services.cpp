/*
 * Sets up the host book and the secret book over the shared item sync, and the SSH key tool.
 * buildBooks also hooks the secret book's mask into the work log and the output recorder, so sync
 * must already hold its items, logs and recorder.
 */
#include "app/main/host_services.h"

#include "app/logs/output_recorder.h"
#include "app/logs/work_log_book.h"
#include "app/main/foundation.h"
#include "app/main/sync_services.h"
#include "app/standins/host_books.h"

namespace vt {

HostServices::HostServices(Foundation &foundation, SyncServices &sync)
    : foundation(foundation)
    , sync(sync)
{
}

HostServices::~HostServices() = default;

void HostServices::buildBooks()
{
    hosts = std::make_unique<HostBook>(*sync.items);
    foundation.trace.built(QStringLiteral("HostBook"));
    secrets = std::make_unique<SecretBook>(*sync.items);
    foundation.trace.built(QStringLiteral("SecretBook"));
    // Both hooks capture this raw pointer, so they must not be called once the secret book is
    // gone.
    SecretBook *book = secrets.get();
    sync.logs->mask = [book](const QString &text) { return book->mask(text); };
    sync.recorder->mask = [book](const QString &text) { return book->mask(text); };
}

void HostServices::buildKeyTool()
{
    keyTool = std::make_unique<OpenSshKeyTool>();
    foundation.trace.built(QStringLiteral("OpenSshKeyTool"));
}

} // namespace vt
