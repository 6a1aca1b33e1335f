// The data folder on a small tmpfs that fills up while a shell prints: the status names the full
// disk while it lasts, the output printed meanwhile waits in the app, and once space returns the
// outbox holds every chunk of the session, none dropped.
#include "e2e/e2e_fixture.h"

#include "support/sqlite_cli.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>

namespace vt::e2e::full_disk_test {

// Before main, while the process has one thread: as root the test program takes mounts of its
// own, so the tmpfs below is seen by it and the apps it starts, and by nothing else on the machine.
const bool ownMounts = [] {
    return ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0
           && ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}();

class FullDisk : public E2eTest
{
protected:
    void SetUp() override
    {
        if (!ownMounts)
            GTEST_SKIP() << "a mount namespace of its own needs root";
        E2eTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        m_data = QFileInfo(databasePath()).absolutePath();
        ASSERT_TRUE(QDir().mkpath(m_data));
        ASSERT_EQ(::mount("tmpfs", QFile::encodeName(m_data).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                          "size=32m,mode=0700"),
                  0)
            << std::strerror(errno);
        m_mounted = true;
    }
    void TearDown() override
    {
        E2eTest::TearDown(); // the app has ended
        if (m_mounted)
            ::umount2(QFile::encodeName(m_data).constData(), MNT_DETACH);
    }

    // The status as the account button's tooltip tells it to assistive technology.
    QString status()
    {
        const std::optional<Node> button = ui().find(named(QStringLiteral("Velmar Dev"), QStringLiteral("push button")));
        return button ? button->description() : QString();
    }
    bool full() { return status() == QStringLiteral("저장하지 못함 · 디스크 공간 부족"); }
    QStringList sql(const QString &query) { return test::sqliteCli(databasePath(), query); }
    int storedChunks() { return sql(QStringLiteral("SELECT count(*) FROM pending_output_chunks;")).value(0).toInt(); }

    // Takes every free block of the tmpfs.
    void fill()
    {
        const int fd = ::open(QFile::encodeName(m_data + QStringLiteral("/fill")).constData(),
                              O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0) << std::strerror(errno);
        const QByteArray block(1 << 20, 'f');
        for (qsizetype size = block.size(); size >= 512; size /= 2) {
            while (::write(fd, block.constData(), size_t(size)) == size) {
            }
        }
        ::close(fd);
    }
    void freeSpace() { ASSERT_EQ(::unlink(QFile::encodeName(m_data + QStringLiteral("/fill")).constData()), 0); }

    // About 200 KB of output that gzip barely shrinks (more than one flush's worth), then a marker.
    void burst()
    {
        ++m_bursts;
        typeLine(QStringLiteral("head -c 150000 /dev/urandom | base64 -w 120; echo burst-$((%1*1000+7))").arg(m_bursts));
        waitForText(QStringLiteral("burst-") + QString::number(m_bursts * 1000 + 7));
    }

    QString m_data;
    bool m_mounted = false;
    int m_bursts = 0;
};

TEST_F(FullDisk, OutputPrintedWhileTheDiskIsFullWaitsAndReachesTheOutboxOnceSpaceReturns)
{
    startAtLocalPrompt();
    // Uploads of output fail: whatever the app keeps stays in its outbox to be read here.
    service().answerNext("POST", "/api/outputs/chunks", test::CannedAnswer{503, R"({"error":"UNAVAILABLE"})"},
                         1'000'000);
    fill();

    // The database writes into the room its files already have until that is used up: bursts until
    // one is refused, each one stored or refused before the next.
    while (!full()) {
        ASSERT_LT(m_bursts, 80) << "no write was refused; the status: " << status().toStdString();
        const int before = storedChunks();
        burst();
        ASSERT_TRUE(waitUntil([&] { return full() || storedChunks() > before; }))
            << "burst " << m_bursts << " was neither stored nor refused; the status: " << status().toStdString();
    }
    // Printed while the disk is full, within the bound: the notice stays, nothing is stored.
    const int stored = storedChunks();
    burst();
    burst();
    EXPECT_TRUE(full()) << status().toStdString();
    EXPECT_EQ(storedChunks(), stored);

    freeSpace();
    ASSERT_TRUE(waitUntil([&] { return !status().startsWith(QStringLiteral("저장하지 못함")); }, 120s))
        << "the status after space returned: " << status().toStdString();
    // The session ends: its end is stored after every chunk it flushed.
    typeLine(QStringLiteral("exit"));
    ASSERT_TRUE(waitUntil([&] {
        return sql(QStringLiteral("SELECT count(*) FROM pending_output_sessions WHERE ended_at IS NOT NULL;"))
               == QStringList{QStringLiteral("1")};
    })) << "the session's end never reached the outbox";

    const QStringList sessions = sql(QStringLiteral("SELECT id FROM pending_output_sessions;"));
    ASSERT_EQ(sessions.size(), 1);
    const QStringList indices =
        sql(QStringLiteral("SELECT idx FROM pending_output_chunks WHERE session_id = '%1' ORDER BY idx;").arg(sessions[0]));
    ASSERT_GE(indices.size(), m_bursts) << "a burst is more than one flush";
    for (int i = 0; i < indices.size(); ++i)
        ASSERT_EQ(indices[i], QString::number(i)) << "chunk " << i << " is missing: " << indices.join(u' ').toStdString();
    EXPECT_EQ(sql(QStringLiteral("PRAGMA integrity_check;")), QStringList{QStringLiteral("ok")});
    const QString log = app().output();
    EXPECT_TRUE(log.contains(QStringLiteral("출력 기록을 저장하지 못함"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("출력 기록 버림"))) << log.toStdString();
}

} // namespace vt::e2e::full_disk_test
