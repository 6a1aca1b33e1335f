#pragma once

#include "domain/async/lifetime.h"
#include "domain/async/upload_retry.h"
#include "domain/models/account.h"
#include "domain/models/secret_bytes.h"
#include "domain/models/work_log_event.h"
#include "domain/ports/clock.h"
#include "domain/ports/work_logs_api.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vt {

class SerialChain;
class VaultCipher;
class WorkLogStore;

// The audit log's outbox side: holds the sealed events of the signed-in account that the service
// has not accepted yet, uploads them in batches of 100 with back-off, and forgets them on a
// sign-out. Started and stopped by the sync follower (it works only while signed in with an open
// vault); every step that touches the outbox runs on the book's own chain, and a generation that
// every start and stop raises drops work queued before. Built once by the composition root;
// lives for the process; UI thread.
class WorkLogBook : public QObject
{
    Q_OBJECT
public:
    static constexpr int uploadBatch = 100;
    static constexpr int defaultRetentionDays = 365;

    WorkLogBook(WorkLogsApi &client, WorkLogStore &store, VaultCipher &cipher, Clock &clock, QObject *parent = nullptr);
    ~WorkLogBook() override;

    // Keeps the three, empties the account's old log cache, loads its unsent events from the
    // outbox, tells listeners and runs an upload pass. Completes after that pass; a failure to
    // read the outbox is thrown (the book stays started).
    QCoro::Task<> start(Account account, SecretBytes vaultKey, QString deviceId);
    // Ends the run: retry cancelled, account, key and unsent events dropped (the device id stays);
    // with `forget` the account's outbox and log cache rows are deleted first. Then tells listeners.
    QCoro::Task<> stop(bool forget);
    // Queues one upload pass on the chain and completes when it has run. Never throws: a failed
    // pass writes its line and retries after the back-off. Nothing when stopped or restarted.
    QCoro::Task<> syncNow();
    // The service reports logs uploaded elsewhere: while started, the revision rises.
    void onSignal(std::int64_t seq);

    bool isStarted() const { return !m_vaultKey.isEmpty(); }
    const std::optional<Account> &account() const { return m_account; }
    // This Mac's device id, known from the first start on.
    const std::optional<QString> &deviceId() const { return m_deviceId; }
    // Unsent events of this run.
    int pendingCount() const { return int(m_pending.size()); }
    // Unsent events, newest first.
    std::vector<WorkLogEvent> unsent() const;
    // Rises after every pass that found outbox rows and on every signal while started.
    std::int64_t revision() const { return m_revision; }
    // Reach of the log screens' date range; the sync follower copies the vault record's value in.
    int retentionDays() const { return m_retentionDays; }
    void setRetentionDays(int days);
    // True when the event has a device id, this Mac's is known, and the two differ.
    bool fromOtherMac(const WorkLogEvent &event) const;
    const UploadRetry &retry() const { return m_retry; }

    // Applied to every text the book records, after its own masking; set once at start-up.
    std::function<QString(const QString &)> mask;

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> load(RunToken run, QString accountId);
    QCoro::Task<> pass(RunToken run);
    // The key is the caller's, kept alive until the task completes.
    QCoro::Task<> push(RunToken run, QString accountId, const SecretBytes &key);
    QCoro::Task<std::optional<WorkLogEvent>> open(QString accountId, const SecretBytes &key, WorkLogUpload row,
                                                  std::optional<QString> deviceId);
    QCoro::Task<std::optional<WorkLogMeta>> metaOf(QString accountId, const SecretBytes &key, WorkLogUpload row);
    bool isCurrent(const RunToken &run) const { return run && isStarted(); }
    void scheduleRetry();

    WorkLogsApi &m_client;
    WorkLogStore &m_store;
    VaultCipher &m_cipher;
    UploadRetry m_retry;
    std::optional<Account> m_account;
    SecretBytes m_vaultKey;
    std::optional<QString> m_deviceId;
    std::map<QString, WorkLogEvent> m_pending;
    std::shared_ptr<SerialChain> m_chain;
    Lifetime m_life; // every start and stop begins a new run
    std::int64_t m_revision = 0;
    int m_retentionDays = defaultRetentionDays;
};

} // namespace vt
