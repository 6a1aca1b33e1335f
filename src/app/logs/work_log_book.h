#pragma once

#include "domain/async/lifetime.h"
#include "domain/async/upload_retry.h"
#include "domain/models/account.h"
#include "domain/models/log_events_result.h"
#include "domain/models/secret_bytes.h"
#include "domain/models/work_log_event.h"
#include "domain/ports/clock.h"
#include "domain/ports/work_logs_api.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace vt {

class SerialChain;
class VaultCipher;
class WorkLogStore;

// The audit log: every subsystem hands it events through `record`; it masks them, seals each with
// the vault key into the outbox of the signed-in account, uploads them in batches of 100 with
// back-off, forgets them on a sign-out, and answers queries by opening the service's sealed rows.
// Started and stopped by the sync follower (it works only while signed in with an open vault);
// while stopped it holds at most 200 new events in memory. Every step that touches the outbox runs
// on the book's own chain, and a generation that every start and stop raises drops work queued
// before. Built once by the composition root; lives for the process; UI thread.
class WorkLogBook : public QObject
{
    Q_OBJECT
public:
    static constexpr int uploadBatch = 100;
    static constexpr int bufferLimit = 200;
    static constexpr int defaultRetentionDays = 365;

    WorkLogBook(WorkLogsApi &client, WorkLogStore &store, VaultCipher &cipher, Clock &clock, QObject *parent = nullptr);
    ~WorkLogBook() override;

    // Records one event made now on this machine, its command and summary masked. Started, it goes into
    // the outbox and up with the next pass; stopped, it waits in memory (at most `bufferLimit`,
    // later ones are dropped) for the next start. Returns at once; never throws.
    void record(WorkLogType type, WorkLogActor actor, WorkLogFields fields = {});

    // Keeps the three, empties the account's old log cache, loads its unsent events from the
    // outbox, moves the events recorded while stopped into it, tells listeners and runs an upload
    // pass. Completes after that pass; a failure to read the outbox is thrown (the book stays
    // started). Events held since another account's run are dropped, never given to this one.
    QCoro::Task<> start(Account account, SecretBytes vaultKey, QString deviceId);
    // Ends the run: retry cancelled, account, key and unsent events dropped (the device id stays);
    // with `forget` the account's outbox and log cache rows are deleted first. Then tells listeners.
    QCoro::Task<> stop(bool forget);
    // Queues one upload pass on the chain and completes when it has run. Never throws: a failed
    // pass writes its line and retries after the back-off. Nothing when stopped or restarted.
    QCoro::Task<> syncNow();
    // The service reports logs uploaded elsewhere: while started, the revision rises.
    void onSignal(std::int64_t seq);

    // One page of the service's events, newest first, opened here; rows that do not open are left
    // out. Empty and sending nothing while stopped; a failure of the service is thrown.
    QCoro::Task<LogEventsResult> events(int limit, LogEventsOptions options = {});
    // One page of the service's grouped view; a line without a request id takes its first row's.
    QCoro::Task<LogLinesResult> lines(LogFilter filter, int limit, std::optional<QString> cursor = std::nullopt);
    // The events of one work request and the stops and input hand-overs from its oldest event to
    // its newest (to `now` while it has not ended). One query only when it has no events.
    QCoro::Task<WorkEvents> workEvents(QString requestId, Instant now);

    bool isStarted() const { return !m_vaultKey.isEmpty(); }
    const std::optional<Account> &account() const { return m_account; }
    // This machine's device id, known from the first start on.
    const std::optional<QString> &deviceId() const { return m_deviceId; }
    // Unsent events of this run.
    int pendingCount() const { return int(m_pending.size()); }
    // Events recorded while stopped, waiting for the next start.
    int bufferedCount() const { return int(m_buffer.size()); }
    // Unsent events, newest first.
    std::vector<WorkLogEvent> unsent() const;
    // Rises after every pass that found outbox rows and on every signal while started.
    std::int64_t revision() const { return m_revision; }
    // Reach of the log screens' date range; the sync follower copies the vault record's value in.
    int retentionDays() const { return m_retentionDays; }
    void setRetentionDays(int days);
    // True when the event has a device id, this machine's is known, and the two differ.
    bool fromOtherMachine(const WorkLogEvent &event) const;
    const UploadRetry &retry() const { return m_retry; }

    // Applied to every text the book records, after its own masking; set once at start-up.
    std::function<QString(const QString &)> mask;

Q_SIGNALS:
    void changed();

private:
    struct Buffered {
        WorkLogEvent event;
        std::optional<QString> accountId; // the account started last when it was recorded
    };

    QString masked(const QString &text) const;
    // Puts the event into pending and its sealed form into the outbox; false when that failed.
    QCoro::Task<bool> enqueue(WorkLogEvent event);
    QCoro::Task<> enqueueAndSync(WorkLogEvent event);
    QCoro::Task<> store(RunToken run, QString accountId, WorkLogEvent event);
    QCoro::Task<> flush(RunToken run, QString accountId);
    QCoro::Task<> load(RunToken run, QString accountId);
    QCoro::Task<> pass(RunToken run);
    // The key is the caller's, kept alive until the task completes.
    QCoro::Task<> push(RunToken run, QString accountId, const SecretBytes &key);
    QCoro::Task<std::optional<WorkLogEvent>> open(QString accountId, const SecretBytes &key, WorkLogUpload row,
                                                  std::optional<QString> deviceId);
    QCoro::Task<std::optional<WorkLogMeta>> metaOf(QString accountId, const SecretBytes &key, WorkLogUpload row);
    QCoro::Task<std::vector<WorkLogEvent>> openRows(RunToken run, QString accountId, const SecretBytes &key,
                                                    std::vector<WorkLogRow> rows);
    QCoro::Task<QStringList> queryWords(const SecretBytes &key, QString text);
    // Static, so that a coroutine resumed after this object's end checks its token before it
    // touches the object at all (a member call on it would read its gone vtable).
    static bool isCurrent(const RunToken &run, const WorkLogBook *self) { return run && self->isStarted(); }
    void scheduleRetry();

    WorkLogsApi &m_client;
    WorkLogStore &m_store;
    VaultCipher &m_cipher;
    Clock &m_clock;
    UploadRetry m_retry;
    std::optional<Account> m_account;
    SecretBytes m_vaultKey;
    std::optional<QString> m_deviceId;
    std::optional<QString> m_lastAccountId;
    std::map<QString, WorkLogEvent> m_pending;
    std::deque<Buffered> m_buffer;
    std::shared_ptr<SerialChain> m_chain;
    Lifetime m_life; // every start and stop begins a new run
    std::int64_t m_revision = 0;
    int m_retentionDays = defaultRetentionDays;
};

} // namespace vt
