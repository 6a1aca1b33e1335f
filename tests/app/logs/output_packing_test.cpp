#include "app/logs/output_recorder.h"

#include "../../../bench/terminal_corpus.h"
#include "app/logs/log_uploaders_fixture.h"
#include "data/local/gzip.h"
#include "data/local/sql_output_store.h"
#include "data/remote/term_outputs_client.h"
#include "domain/rules/vault_aad.h"

#include <QThread>

#include <sched.h>

#include <condition_variable>
#include <mutex>

namespace vt::output_packing_test {

using test::kAccount;

const QString kSession = QStringLiteral("6d1f0c2e-8a4b-4c3d-9e5f-0a1b2c3d4e5f");

class OutputPackingTest : public test::LogUploadersFixture
{
protected:
    void SetUp() override
    {
        LogUploadersFixture::SetUp();
        client = std::make_unique<TermOutputsClient>(*api, clock);
        recorder = std::make_unique<OutputRecorder>(*client, store, cipher, clock);
    }
    void startRecording()
    {
        test::await(recorder->start(Account{kAccount, QStringLiteral("dev@velmar.local")}, key.copy()));
        recorder->open(kSession, OutputMeta{QStringLiteral("local"), QStringLiteral("이 기기"), WorkLogActor::person(),
                                            std::nullopt, QStringLiteral("dev box"), false});
    }
    // The stored chunks as sealed on this machine, opened but not unpacked: the gzip members.
    std::map<std::int64_t, QByteArray> members()
    {
        std::map<std::int64_t, QByteArray> out;
        for (const auto &[idx, raw] : service.storedChunks(kSession.toStdString())) {
            const QString sealed = QString::fromLatin1(QByteArray::fromStdString(raw).toBase64());
            out[idx] = test::await(cipher.open(key, sealed, outputChunkAad(kAccount, kSession, idx))).value_or(QByteArray());
        }
        return out;
    }

    SqlOutputStore store{db};
    std::unique_ptr<TermOutputsClient> client;
    std::unique_ptr<OutputRecorder> recorder;
};

// What is recorded does not depend on which thread compressed it or when: colour-heavy output in the
// pieces a terminal hands over is stored as the gzip member of each flush, in order, byte for byte.
TEST_F(OutputPackingTest, ColouredOutputIsStoredAsTheGzipMemberOfEachFlushByteForByte)
{
    startRecording();
    const std::string corpus = terminal_corpus::generate(terminal_corpus::Sgr, 2);
    constexpr qsizetype piece = 4096; // 45 pieces make a flush
    for (size_t at = 0; at < corpus.size(); at += piece)
        recorder->add(kSession, QByteArray(corpus.data() + at, qsizetype(std::min(size_t(piece), corpus.size() - at))));
    recorder->close(kSession);
    test::await(recorder->syncNow());
    ASSERT_TRUE(test::spinUntil([&] { return service.storedChunks(kSession.toStdString()).size() == 12u; }));

    const std::map<std::int64_t, QByteArray> stored = members();
    std::int64_t idx = 0;
    for (size_t at = 0; at < corpus.size(); at += OutputRecorder::flushSize, ++idx) {
        const QByteArray flush(corpus.data() + at, qsizetype(std::min(size_t(OutputRecorder::flushSize), corpus.size() - at)));
        ASSERT_TRUE(stored.count(idx)) << idx;
        EXPECT_EQ(stored.at(idx), gzipCompress(flush)) << idx;
    }
    EXPECT_EQ(stored.size(), size_t(idx));
}

// Compressions run on cores that have nothing else to do; once the recorder is behind (the
// terminals wait for it), those not yet begun are done at normal priority instead, so other work on
// the machine cannot keep the terminals waiting. Here the idle pool's threads are all held.
TEST_F(OutputPackingTest, CompressionsWaitForIdleCoresUntilTheRecorderIsBehind)
{
    struct Seen {
        std::mutex mutex;
        std::condition_variable changed;
        bool open = false;
        int idle = 0;
        int normal = 0;
    };
    const auto seen = std::make_shared<Seen>();
    recorder->mask = [seen](const QString &text) {
        std::unique_lock lock(seen->mutex);
        if (::sched_getscheduler(0) == SCHED_IDLE) {
            ++seen->idle;
            seen->changed.notify_all();
            seen->changed.wait(lock, [&] { return seen->open; });
        } else {
            ++seen->normal;
            seen->changed.notify_all();
        }
        return text;
    };
    const auto release = [seen] {
        const std::lock_guard lock(seen->mutex);
        seen->open = true;
        seen->changed.notify_all();
    };
    const auto counts = [seen] {
        const std::lock_guard lock(seen->mutex);
        return std::pair(seen->idle, seen->normal);
    };
    const int idleThreads = std::max(1, QThread::idealThreadCount() - 1);
    // Behind once two flushes more than the idle threads hold are waiting.
    recorder->setBacklogBounds((idleThreads + 1) * OutputRecorder::flushSize, OutputRecorder::flushSize);
    startRecording();
    const QByteArray flush(OutputRecorder::flushSize, 'x');
    QByteArray all;
    for (int i = 0; i < idleThreads; ++i) {
        recorder->add(kSession, flush);
        all += flush;
    }
    ASSERT_TRUE(test::spinUntil([&] { return counts().first == idleThreads; }));
    // One more waits for an idle thread while the recorder is not behind: nothing else takes it.
    recorder->add(kSession, flush);
    all += flush;
    EXPECT_FALSE(recorder->isBehind());
    // The next puts the recorder behind: both waiting flushes are compressed at normal priority.
    recorder->add(kSession, flush);
    all += flush;
    EXPECT_TRUE(recorder->isBehind());
    ASSERT_TRUE(test::spinUntil([&] { return counts().second == 2; }));
    EXPECT_EQ(counts().first, idleThreads);

    release();
    recorder->close(kSession);
    ASSERT_TRUE(test::spinUntil([&] { return !recorder->isBehind(); }));
    test::await(recorder->syncNow());
    ASSERT_TRUE(test::spinUntil([&] { return service.storedChunks(kSession.toStdString()).size() == size_t(idleThreads + 2); }));
    QByteArray stored;
    for (const auto &[idx, member] : members())
        stored += gzipDecompress(member, 1 << 24).value_or(Gunzipped{}).bytes;
    EXPECT_EQ(stored, all);
    EXPECT_EQ(counts(), std::pair(idleThreads, 2));
}

} // namespace vt::output_packing_test
