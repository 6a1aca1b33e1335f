// The system ends the app: SIGTERM (a service manager stops it) and SIGHUP (the desktop session
// ends) run the ordered shutdown without the quit question, the app exits 0 within 5 s, and the
// output of the last moments is uploaded or waits in the outbox rather than dying with the process.
#include "e2e/e2e_fixture.h"

#include "support/sqlite_cli.h"

#include <QSet>

#include <csignal>
#include <set>
#include <string>

namespace vt::e2e::ending_signal_test {

class EndingBase : public E2eTest
{
protected:
    // Recorded output chunks of every session, uploaded or waiting in the outbox, each counted once
    // (one on its way up is in both for a moment).
    int keptChunks()
    {
        std::set<std::string> kept;
        const QStringList pending = test::sqliteCli(
            databasePath(), QStringLiteral("SELECT session_id || ':' || idx FROM pending_output_chunks;"));
        for (const QString &key : pending)
            kept.insert(key.toStdString());
        std::set<std::string> sessions;
        for (const test::RecordedRequest &r : service().requests()) {
            if (r.method == "PUT" && r.path.rfind("/api/outputs/", 0) == 0 && r.path.find('/', 13) == std::string::npos)
                sessions.insert(r.path.substr(13));
        }
        for (const std::string &id : sessions) {
            for (const auto &chunk : service().storedChunks(id))
                kept.insert(id + ':' + std::to_string(chunk.first));
        }
        return int(kept.size());
    }

    // A local shell printing every 20 ms: its quiet delay never passes, so what it printed waits
    // in memory. Returns the chunks kept so far.
    int outputRunning()
    {
        startAtLocalPrompt();
        typeLine(QStringLiteral("for i in $(seq 1 100000); do echo tick-$i; sleep 0.02; done"));
        waitForText(QStringLiteral("tick-50"));
        return keptChunks();
    }

    void expectSoundDatabase()
    {
        EXPECT_EQ(test::sqliteCli(databasePath(), QStringLiteral("PRAGMA integrity_check;")), QStringList{QStringLiteral("ok")});
        EXPECT_FALSE(app().output().contains(QStringLiteral("DatabaseClosedError"))) << app().output().toStdString();
    }
};

class EndingSignal : public EndingBase, public ::testing::WithParamInterface<int>
{
};

TEST_P(EndingSignal, RunsTheShutdownUnaskedDuringOutputAndKeepsTheLastOutput)
{
    const int before = outputRunning();

    // A running loop would make a person's quit ask first; nobody answers here.
    ASSERT_EQ(::kill(pid_t(app().pid()), GetParam()), 0);
    const std::optional<int> status = app().waitForExit(5s);
    ASSERT_TRUE(status.has_value()) << "the app still runs 5 s after the signal; its log:\n"
                                    << app().output().toStdString();
    EXPECT_EQ(*status, 0) << app().output().toStdString();
    EXPECT_GT(keptChunks(), before) << "the output since the last flush died with the process";
    expectSoundDatabase();
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignal, ::testing::Values(SIGTERM, SIGHUP),
                         [](const ::testing::TestParamInfo<int> &info) {
                             return info.param == SIGTERM ? std::string("Term") : std::string("Hangup");
                         });

// The X server goes away (the session's display ends first): the shutdown runs before the toolkit
// would end the process from inside its event loop.
TEST_F(EndingBase, LosingTheDisplayStillKeepsTheLastOutput)
{
    const int before = outputRunning();
    ASSERT_EQ(::kill(pid_t(display().serverPid()), SIGKILL), 0);
    const std::optional<int> status = app().waitForExit(5s);
    ASSERT_TRUE(status.has_value()) << "the app still runs 5 s after its display went; its log:\n"
                                    << app().output().toStdString();
    EXPECT_EQ(*status, 0) << app().output().toStdString();
    EXPECT_GT(keptChunks(), before) << "the output since the last flush died with the process";
    expectSoundDatabase();
}

} // namespace vt::e2e::ending_signal_test
