#pragma once

#include <chrono>
#include <memory>

namespace vt {

struct Foundation;
struct AccountServices;
class TermItemsClient;
class TermEventStream;
class SqlItemStore;
class AesGcmVaultCipher;
class ItemSync;
class TermWorkLogsClient;
class SqlWorkLogStore;
class WorkLogBook;
class TermOutputsClient;
class SqlOutputStore;
class OutputRecorder;
class SyncFollower;

// The sync area: item sync with its event stream, the work-log book and the output recorder over
// the foundation's database, each with a cipher of its own, and the follower that starts and stops
// them with the sign-in and the vault. Built in the order of the start-up steps; fixtures call the
// same steps. Owns its services (the follower belongs to the vault session); UI thread only.
struct SyncServices {
    struct Options {
        // How long the event stream may stay silent before it counts as dead.
        std::chrono::milliseconds eventsIdleFor;
    };
    static Options defaults();

    SyncServices(Foundation &foundation, AccountServices &account, Options options = defaults());
    ~SyncServices();
    SyncServices(const SyncServices &) = delete;
    SyncServices &operator=(const SyncServices &) = delete;

    void buildItemSync();
    void buildWorkLogBook();
    void buildOutputRecorder();
    // From here sync, log upload and recording follow the sign-in and the vault.
    void follow();

    Foundation &foundation;
    AccountServices &account;
    const Options options;
    std::unique_ptr<TermItemsClient> itemsClient;
    std::unique_ptr<TermEventStream> events;
    std::unique_ptr<SqlItemStore> itemStore;
    std::unique_ptr<AesGcmVaultCipher> itemCipher;
    std::unique_ptr<ItemSync> items;
    std::unique_ptr<TermWorkLogsClient> logsClient;
    std::unique_ptr<SqlWorkLogStore> logStore;
    std::unique_ptr<AesGcmVaultCipher> logCipher;
    std::unique_ptr<WorkLogBook> logs;
    std::unique_ptr<TermOutputsClient> outputsClient;
    std::unique_ptr<SqlOutputStore> outputStore;
    std::unique_ptr<AesGcmVaultCipher> outputCipher;
    std::unique_ptr<OutputRecorder> recorder;
    SyncFollower *follower = nullptr;
};

} // namespace vt
