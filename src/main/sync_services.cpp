/*
 * Builds the item sync, the work-log book and the output recorder in three steps, then hands all
 * three to one follower. Each step makes a remote client over the account's API, a store over the
 * foundation's database and a cipher, and only then the service that takes them by reference. Each
 * finished object is reported to the foundation's build trace, so the trace shows the order of
 * construction.
 */
#include "main/sync_services.h"

#include "app/auth/auth_session.h"
#include "app/logs/output_recorder.h"
#include "app/logs/work_log_book.h"
#include "app/settings/app_settings.h"
#include "app/sync/item_sync.h"
#include "app/sync/sync_follower.h"
#include "app/vault/vault_session.h"
#include "data/crypto/aes_gcm_vault_cipher.h"
#include "data/local/local_database.h"
#include "data/local/sql_item_store.h"
#include "data/local/sql_output_store.h"
#include "data/local/sql_work_log_store.h"
#include "data/remote/term_event_stream.h"
#include "data/remote/term_items_client.h"
#include "data/remote/term_outputs_client.h"
#include "data/remote/term_work_logs_client.h"
#include "main/account_services.h"
#include "main/foundation.h"

namespace vt {

SyncServices::Options SyncServices::defaults()
{
    return Options{TermEventStream::defaultIdleFor};
}

// Keeps the two areas by reference and builds nothing; the service pointers stay null until their
// build step runs.
SyncServices::SyncServices(Foundation &foundation, AccountServices &account, Options options)
    : foundation(foundation)
    , account(account)
    , options(options)
{
}

// Defined here because unique_ptr needs complete types to delete, and the header only
// forward-declares them.
SyncServices::~SyncServices() = default;

void SyncServices::buildItemSync()
{
    BuildTrace &trace = foundation.trace;
    itemsClient = std::make_unique<TermItemsClient>(*account.api);
    trace.built(QStringLiteral("TermItemsClient"));
    events = std::make_unique<TermEventStream>(*account.api, foundation.clock, options.eventsIdleFor);
    trace.built(QStringLiteral("TermEventStream"));
    itemStore = std::make_unique<SqlItemStore>(*foundation.database);
    trace.built(QStringLiteral("SqlItemStore"));
    itemCipher = std::make_unique<AesGcmVaultCipher>();
    trace.built(QStringLiteral("AesGcmVaultCipher"));
    // The service takes references, so its four parts must exist first. Members are destroyed in
    // reverse order of declaration, so it also goes before them.
    items = std::make_unique<ItemSync>(*itemsClient, *events, *itemStore, *itemCipher, foundation.clock);
    trace.built(QStringLiteral("ItemSync"));
}

void SyncServices::buildWorkLogBook()
{
    BuildTrace &trace = foundation.trace;
    logsClient = std::make_unique<TermWorkLogsClient>(*account.api);
    trace.built(QStringLiteral("TermWorkLogsClient"));
    logStore = std::make_unique<SqlWorkLogStore>(*foundation.database);
    trace.built(QStringLiteral("SqlWorkLogStore"));
    logCipher = std::make_unique<AesGcmVaultCipher>();
    trace.built(QStringLiteral("AesGcmVaultCipher"));
    logs = std::make_unique<WorkLogBook>(*logsClient, *logStore, *logCipher, foundation.clock);
    trace.built(QStringLiteral("WorkLogBook"));
}

void SyncServices::buildOutputRecorder()
{
    BuildTrace &trace = foundation.trace;
    // The build stops here if the client's page size changes from 64.
    static_assert(TermOutputsClient::pageSize == 64);
    outputsClient = std::make_unique<TermOutputsClient>(*account.api, foundation.clock);
    trace.built(QStringLiteral("TermOutputsClient"));
    outputStore = std::make_unique<SqlOutputStore>(*foundation.database);
    trace.built(QStringLiteral("SqlOutputStore"));
    outputCipher = std::make_unique<AesGcmVaultCipher>();
    trace.built(QStringLiteral("AesGcmVaultCipher"));
    recorder = std::make_unique<OutputRecorder>(*outputsClient, *outputStore, *outputCipher, foundation.clock);
    trace.built(QStringLiteral("OutputRecorder"));
}

// Dereferences `logs`, `recorder` and `items`, so all three build steps must have run before this
// one.
void SyncServices::follow()
{
    follower = followSync(*account.auth, *logs, *recorder, *foundation.settings, *items, *account.vault);
    foundation.trace.built(QStringLiteral("followSync"));
}

} // namespace vt
