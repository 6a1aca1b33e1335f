#include "app/logs/work_log_book.h"

#include "domain/async/detached.h"
#include "domain/async/owned_chain.h"
#include "domain/ports/vault_cipher.h"
#include "domain/ports/work_log_store.h"
#include "domain/ports/work_logs_api.h"
#include "domain/rules/log_words.h"
#include "domain/rules/vault_aad.h"

#include <QLoggingCategory>
#include <QRegularExpression>

#include <algorithm>

namespace vt {

Q_LOGGING_CATEGORY(lcWorkLogBook, "vt.app.logs.worklog")

namespace {

// Ids the service may see beside a sealed event; anything else stays only in the sealed body.
std::optional<QString> safeId(const std::optional<QString> &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9_.:~-]{1,128}$"));
    if (!id || !pattern.match(*id).hasMatch())
        return std::nullopt;
    return id;
}

} // namespace

WorkLogBook::WorkLogBook(WorkLogsApi &client, WorkLogStore &store, VaultCipher &cipher, Clock &clock, QObject *parent)
    : QObject(parent)
    , m_client(client)
    , m_store(store)
    , m_cipher(cipher)
    , m_retry(clock)
    , m_chain(std::make_shared<SerialChain>())
{
}

WorkLogBook::~WorkLogBook()
{
    m_life.end(); // steps still queued on a chain must not reach this object
}

QCoro::Task<> WorkLogBook::start(Account account, SecretBytes vaultKey, QString deviceId)
{
    const RunToken run = m_life.restart();
    m_chain = std::make_shared<SerialChain>(); // steps of the previous run are not waited for
    const QString accountId = account.id;
    m_account = std::move(account);
    m_vaultKey = std::move(vaultKey);
    m_deviceId = std::move(deviceId);

    std::function<QCoro::Task<>()> step = [this, run, accountId] { return load(run, accountId); };
    auto loading = runOnChain<void>(m_chain, std::move(step), m_life.token());
    co_await loading;
    if (!run)
        co_return;
    Q_EMIT changed();
    auto passing = syncNow();
    co_await passing;
}

QCoro::Task<> WorkLogBook::load(RunToken run, QString accountId)
{
    auto dropping = m_store.dropCache(accountId);
    co_await dropping;
    auto reading = m_store.pending(accountId);
    const std::vector<WorkLogUpload> rows = co_await reading;
    const SecretBytes key = m_vaultKey.copy(); // a stop meanwhile wipes the member
    for (const WorkLogUpload &row : rows) {
        if (!isCurrent(run))
            co_return;
        auto opening = open(accountId, key, row, m_deviceId);
        std::optional<WorkLogEvent> event = co_await opening;
        // A stop or restart while a row was opening must not leave its event in the new run.
        if (event && isCurrent(run))
            m_pending.insert_or_assign(event->id, std::move(*event));
    }
}

QCoro::Task<> WorkLogBook::stop(bool forget)
{
    m_life.restart();
    m_retry.cancel();
    const std::optional<Account> account = std::exchange(m_account, std::nullopt);
    m_vaultKey.clear();
    m_pending.clear();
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

QCoro::Task<> WorkLogBook::syncNow()
{
    const RunToken run = m_life.token();
    std::function<QCoro::Task<>()> step = [this, run] { return pass(run); };
    auto running = runOnChain<void>(m_chain, std::move(step), m_life.token());
    co_await running;
}

QCoro::Task<> WorkLogBook::pass(RunToken run)
{
    if (!isCurrent(run))
        co_return;
    std::exception_ptr failure;
    try {
        const SecretBytes key = m_vaultKey.copy(); // a stop meanwhile wipes the member
        auto pushing = push(run, m_account->id, key);
        co_await pushing;
    } catch (...) {
        failure = std::current_exception();
    }
    // A pass that outlived a stop or restart leaves the retry state to the run that follows.
    if (!run)
        co_return;
    if (!failure) {
        m_retry.succeeded();
        co_return;
    }
    qCDebug(lcWorkLogBook).noquote() << QStringLiteral("작업 기록 올리기 못 함 — 다시 시도: ")
                                                       + exceptionTypeName(failure);
    scheduleRetry();
}

QCoro::Task<> WorkLogBook::push(RunToken run, QString accountId, const SecretBytes &key)
{
    auto reading = m_store.pending(accountId);
    const std::vector<WorkLogUpload> rows = co_await reading;
    if (rows.empty())
        co_return;
    for (std::size_t from = 0; from < rows.size(); from += uploadBatch) {
        const std::size_t to = std::min(rows.size(), from + std::size_t(uploadBatch));
        std::vector<WorkLogUpload> batch;
        batch.reserve(to - from);
        for (std::size_t i = from; i < to; ++i) {
            WorkLogUpload upload = rows[i];
            auto describing = metaOf(accountId, key, rows[i]);
            upload.meta = co_await describing;
            batch.push_back(std::move(upload));
        }
        // Rows read for one account never go up after a stop or under another account's sign-in.
        if (!run)
            co_return;
        auto sending = m_client.push(batch);
        const std::map<QString, std::optional<std::int64_t>> accepted = co_await sending;
        std::vector<QString> done;
        for (const WorkLogUpload &upload : batch)
            if (accepted.count(upload.id))
                done.push_back(upload.id);
        auto removing = m_store.removePending(accountId, done);
        co_await removing;
        for (const QString &id : done)
            m_pending.erase(id);
    }
    if (!run)
        co_return;
    ++m_revision;
    Q_EMIT changed();
}

QCoro::Task<std::optional<WorkLogEvent>> WorkLogBook::open(QString accountId, const SecretBytes &key, WorkLogUpload row,
                                                           std::optional<QString> deviceId)
{
    if (key.isEmpty())
        co_return std::nullopt;
    try {
        auto opening = m_cipher.open(key, row.ciphertext, workLogAad(accountId, row.id));
        const std::optional<QByteArray> bytes = co_await opening;
        if (!bytes)
            co_return std::nullopt;
        const Json body = parseJson(*bytes);
        if (!body.is_object())
            co_return std::nullopt;
        co_return WorkLogEvent::fromJson(row.id, row.occurredAt, body, deviceId);
    } catch (...) {
        qCDebug(lcWorkLogBook).noquote() << QStringLiteral("작업 기록 열기 못 함: ") + row.id + QStringLiteral(" — ") + exceptionTypeName(std::current_exception());
        co_return std::nullopt;
    }
}

QCoro::Task<std::optional<WorkLogMeta>> WorkLogBook::metaOf(QString accountId, const SecretBytes &key,
                                                            WorkLogUpload row)
{
    std::optional<WorkLogEvent> event;
    if (const auto it = m_pending.find(row.id); it != m_pending.end()) {
        event = it->second;
    } else {
        auto opening = open(accountId, key, row, m_deviceId);
        event = co_await opening;
    }
    if (!event)
        co_return std::nullopt;
    WorkLogMeta meta;
    meta.kind = wireName(event->type);
    meta.actorKind = event->actor.isAi ? QStringLiteral("ai") : QStringLiteral("person");
    if (event->actor.isAi)
        meta.aiId = safeId(event->actor.aiClientId);
    meta.hostId = safeId(event->hostId);
    meta.requestId = safeId(event->requestId);
    meta.sessionId = safeId(event->sessionId);
    const QStringList words = logWords({event->command, event->summary, event->hostName}, 200);
    if (!words.isEmpty()) {
        auto printing = m_cipher.wordPrints(key, words);
        meta.words = co_await printing;
    }
    co_return meta;
}

void WorkLogBook::scheduleRetry()
{
    if (!isStarted())
        return;
    m_retry.schedule([this] { detach(syncNow(), lcWorkLogBook()); });
}

void WorkLogBook::onSignal(std::int64_t /*seq*/)
{
    if (!isStarted())
        return;
    ++m_revision;
    Q_EMIT changed();
}

std::vector<WorkLogEvent> WorkLogBook::unsent() const
{
    std::vector<WorkLogEvent> events;
    events.reserve(m_pending.size());
    for (const auto &[id, event] : m_pending)
        events.push_back(event);
    std::stable_sort(events.begin(), events.end(),
                     [](const WorkLogEvent &a, const WorkLogEvent &b) { return a.occurredAt > b.occurredAt; });
    return events;
}

void WorkLogBook::setRetentionDays(int days)
{
    m_retentionDays = days;
}

bool WorkLogBook::fromOtherMac(const WorkLogEvent &event) const
{
    return event.deviceId && m_deviceId && *event.deviceId != *m_deviceId;
}

} // namespace vt
