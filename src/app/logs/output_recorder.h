#pragma once

#include "domain/async/lifetime.h"
#include "domain/async/upload_retry.h"
#include "domain/models/account.h"
#include "domain/models/secret_bytes.h"
#include "domain/ports/clock.h"

#include <QObject>
#include <QString>
#include <qcoro/qcorotask.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

namespace vt {

class OutputApi;
class OutputStore;
class SerialChain;
class VaultCipher;

// The upload side of recorded terminal output: the sealed session descriptions and chunks of the
// signed-in account wait in the outbox until the service has them, and go up in three phases
// (announce the sessions, put the chunks in batches, record the ends) with back-off after a
// failure. Started and stopped by the sync follower; every outbox step runs on the recorder's own
// chain, and a generation that every start and stop raises drops work queued before. Built once by
// the composition root; lives for the process; UI thread.
class OutputRecorder : public QObject
{
    Q_OBJECT
public:
    OutputRecorder(OutputApi &api, OutputStore &store, VaultCipher &cipher, Clock &clock, QObject *parent = nullptr);
    ~OutputRecorder() override;

    // Keeps both, counts the account's stored unsent chunks, then runs an upload pass. Completes
    // after that pass; a failure to read the outbox is thrown (the recorder stays started).
    QCoro::Task<> start(Account account, SecretBytes vaultKey);
    // Ends the run: retry cancelled, account and key dropped, the count set to 0; with `forget` the
    // account's outbox rows are deleted. Then tells listeners.
    QCoro::Task<> stop(bool forget);
    // Queues one upload pass on the chain and completes when it has run. Never throws: a failed
    // pass writes its line and retries after the back-off. Nothing when stopped or restarted.
    QCoro::Task<> syncNow();
    // The service reports new output of a session (usually recorded elsewhere): announced on
    // `updates`, started or not.
    void onSignal(const QString &sessionId);

    bool isStarted() const { return !m_vaultKey.isEmpty(); }
    const std::optional<Account> &account() const { return m_account; }
    // Sealed chunks waiting in the outbox.
    int pendingCount() const { return m_pendingCount; }
    const UploadRetry &retry() const { return m_retry; }

    // Applied to recorded output before it is sealed; set once at start-up.
    std::function<QString(const QString &)> mask;

Q_SIGNALS:
    void changed();
    // Sessions whose recorded output grew.
    void updates(const QString &sessionId);

private:
    QCoro::Task<> countPending(RunToken run, QString accountId);
    QCoro::Task<> pass(RunToken run);
    QCoro::Task<> upload(RunToken run, QString accountId);
    bool isCurrent(const RunToken &run) const { return run && isStarted(); }
    void scheduleRetry();

    OutputApi &m_api;
    OutputStore &m_store;
    VaultCipher &m_cipher;
    UploadRetry m_retry;
    std::optional<Account> m_account;
    SecretBytes m_vaultKey;
    std::shared_ptr<SerialChain> m_chain;
    Lifetime m_life; // every start and stop begins a new run
    int m_pendingCount = 0;
};

} // namespace vt
