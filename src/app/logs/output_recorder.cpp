#include "app/logs/output_recorder.h"

#include "domain/async/detached.h"
#include "domain/async/owned_chain.h"
#include "domain/ports/output_api.h"
#include "domain/ports/output_store.h"
#include "domain/ports/vault_cipher.h"
#include "domain/rules/output_batch.h"

#include <QLoggingCategory>

namespace vt {

Q_LOGGING_CATEGORY(lcOutputRecorder, "vt.app.logs.output")

OutputRecorder::OutputRecorder(OutputApi &api, OutputStore &store, VaultCipher &cipher, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_api(api)
    , m_store(store)
    , m_cipher(cipher)
    , m_retry(clock)
    , m_chain(std::make_shared<SerialChain>())
{
}

OutputRecorder::~OutputRecorder()
{
    m_life.end(); // steps still queued on a chain must not reach this object
}

QCoro::Task<> OutputRecorder::start(Account account, SecretBytes vaultKey)
{
    const RunToken run = m_life.restart();
    m_chain = std::make_shared<SerialChain>(); // steps of the previous run are not waited for
    const QString accountId = account.id;
    m_account = std::move(account);
    m_vaultKey = std::move(vaultKey);

    std::function<QCoro::Task<>()> step = [this, run, accountId] { return countPending(run, accountId); };
    auto counting = runOnChain<void>(m_chain, std::move(step), m_life.token());
    co_await counting;
    if (!run)
        co_return;
    // Sessions recorded on this Mac before the start are handed to the outbox here, once the
    // terminal workspace records sessions.
    auto passing = syncNow();
    co_await passing;
}

QCoro::Task<> OutputRecorder::countPending(RunToken run, QString accountId)
{
    auto reading = m_store.chunks(accountId, std::nullopt);
    const std::vector<SessionChunk> chunks = co_await reading;
    if (isCurrent(run))
        m_pendingCount = int(chunks.size());
}

QCoro::Task<> OutputRecorder::stop(bool forget)
{
    m_life.restart();
    m_retry.cancel();
    const std::optional<Account> account = std::exchange(m_account, std::nullopt);
    m_vaultKey.clear();
    m_pendingCount = 0;
    std::exception_ptr failure;
    if (forget && account) {
        try {
            auto clearing = m_store.clear(account->id);
            co_await clearing;
        } catch (...) {
            failure = std::current_exception();
        }
    }
    Q_EMIT changed();
    if (failure)
        std::rethrow_exception(failure);
}

void OutputRecorder::onSignal(const QString &sessionId)
{
    Q_EMIT updates(sessionId);
}

QCoro::Task<> OutputRecorder::syncNow()
{
    const RunToken run = m_life.token();
    std::function<QCoro::Task<>()> step = [this, run] { return pass(run); };
    auto running = runOnChain<void>(m_chain, std::move(step), m_life.token());
    co_await running;
}

QCoro::Task<> OutputRecorder::pass(RunToken run)
{
    if (!isCurrent(run))
        co_return;
    std::exception_ptr failure;
    try {
        auto uploading = upload(run, m_account->id);
        co_await uploading;
    } catch (...) {
        failure = std::current_exception();
    }
    if (!run)
        co_return;
    if (!failure) {
        m_retry.succeeded();
        co_return;
    }
    qCDebug(lcOutputRecorder).noquote() << QStringLiteral("출력 기록 올리기 못 함 — 다시 시도: ")
                                                          + exceptionTypeName(failure);
    scheduleRetry();
}

QCoro::Task<> OutputRecorder::upload(RunToken run, QString accountId)
{
    // Every call re-checks the run: rows of one account never go up after a stop or under another
    // account's sign-in, and a row cleared by a forgetting stop is never written back.
    auto readingSessions = m_store.sessions(accountId);
    const std::vector<PendingOutputSession> sessions = co_await readingSessions;
    for (const PendingOutputSession &session : sessions) {
        if (session.started)
            continue;
        if (!isCurrent(run))
            co_return;
        auto announcing = m_api.start(session.id, session.meta, session.startedAt);
        co_await announcing;
        if (!isCurrent(run))
            co_return;
        auto marking = m_store.putSession(accountId, session.withStarted(true));
        co_await marking;
    }

    auto readingChunks = m_store.chunks(accountId, std::nullopt);
    const std::vector<SessionChunk> chunks = co_await readingChunks;
    for (const std::vector<SessionChunk> &batch : OutputBatch::split(chunks)) {
        if (!isCurrent(run))
            co_return;
        auto putting = m_api.putChunks(batch);
        co_await putting;
        for (const SessionChunk &chunk : batch) {
            auto removing = m_store.removeChunk(accountId, chunk.first, chunk.second.idx);
            co_await removing;
        }
        if (isCurrent(run))
            m_pendingCount = std::max(0, m_pendingCount - int(batch.size()));
    }

    auto rereading = m_store.sessions(accountId);
    const std::vector<PendingOutputSession> after = co_await rereading;
    for (const PendingOutputSession &session : after) {
        if (!session.endedAt)
            continue;
        if (!isCurrent(run))
            co_return;
        auto ending = m_api.end(session.id, *session.endedAt);
        co_await ending;
        auto removing = m_store.removeSession(accountId, session.id);
        co_await removing;
    }
    if (isCurrent(run))
        Q_EMIT changed();
}

void OutputRecorder::scheduleRetry()
{
    if (!isStarted())
        return;
    m_retry.schedule([this] { detach(syncNow(), lcOutputRecorder()); });
}

} // namespace vt
