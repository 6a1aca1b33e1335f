/*
 * Builds the secret book and lends its mask to the sync area's log book and recorder, then
 * withdraws it on destruction so neither keeps a hook into a destroyed book.
 */
#include "main/secret_services.h"

#include "app/hosts/secret_book.h"
#include "app/logs/output_recorder.h"
#include "app/logs/work_log_book.h"
#include "domain/ports/secure_random.h"
#include "main/foundation.h"
#include "main/sync_services.h"

namespace vt {

SecretServices::SecretServices(Foundation &foundation, SyncServices &sync)
    : foundation(foundation)
    , sync(sync)
{
}

SecretServices::~SecretServices()
{
    if (!secrets)
        return;
    if (sync.logs)
        sync.logs->mask = nullptr;
    if (sync.recorder)
        sync.recorder->mask = nullptr;
}

// Dereferences the sync area's items, logs and recorder, so all three must be built first.
void SecretServices::buildSecretBook()
{
    secrets = std::make_unique<SecretBook>(*sync.items, fillSecureRandom);
    foundation.trace.built(QStringLiteral("SecretBook"));
    const auto mask = secrets->masking();
    sync.logs->mask = mask;
    sync.recorder->mask = mask;
}

} // namespace vt
