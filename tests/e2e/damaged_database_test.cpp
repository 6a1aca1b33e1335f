// A database file the app cannot read: the window explains it instead of staying grey, keeps the
// damaged file, and starting fresh reaches the login or the vault.
#include "e2e/e2e_fixture.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace vt::e2e::damaged_database_test {

class DamagedDatabase : public E2eTest
{
protected:
    static QByteArray bytesOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    void writeDatabase(const QByteArray &bytes)
    {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(databasePath()).absolutePath()));
        QFile f(databasePath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(f.write(bytes), bytes.size());
    }

    // Starts the app over the damaged file and waits for the page that explains it; returns where
    // the page says the file will be kept. How soon it shows is recorded, not bounded.
    QString startOnThePage()
    {
        QElapsedTimer since;
        since.start();
        startApp();
        ui().waitFor(QStringLiteral("the page about unreadable local data"),
                     named(QStringLiteral("이 기기의 로컬 데이터를 읽을 수 없어요")));
        RecordProperty("page_shown_ms", int(since.elapsed()));
        std::fprintf(stderr, "the page showed %lld ms after the start\n", static_cast<long long>(since.elapsed()));
        const Node kept = ui().waitFor(QStringLiteral("the place of the kept file"),
                                       named(QStringLiteral("손상된 파일을 보관할 위치"), QStringLiteral("text")));
        return kept.text().value_or(QString());
    }

    // Starts fresh and checks the damaged bytes are kept at the named place.
    void startFreshKeeping(const QString &kept, const QByteArray &damaged)
    {
        EXPECT_EQ(QFileInfo(kept).absolutePath(), QFileInfo(databasePath()).absolutePath()) << kept.toStdString();
        EXPECT_FALSE(QFileInfo::exists(kept)) << "moved before the person chose";
        EXPECT_EQ(bytesOf(databasePath()), damaged);
        clickNamed(QStringLiteral("새로 시작"), QStringLiteral("push button"));
    }
};

TEST_F(DamagedDatabase, AGarbageFileShowsThePageAndStartingFreshReachesTheLogin)
{
    QByteArray garbage(256 * 1024, Qt::Uninitialized);
    QRandomGenerator(93).fillRange(reinterpret_cast<quint32 *>(garbage.data()), garbage.size() / 4);
    writeDatabase(garbage);

    const QString kept = startOnThePage();
    startFreshKeeping(kept, garbage);
    ui().waitFor(QStringLiteral("the login page"), named(QStringLiteral("브라우저로 로그인"), QStringLiteral("push button")));
    EXPECT_EQ(bytesOf(kept), garbage);
    EXPECT_TRUE(app().running());
}

TEST_F(DamagedDatabase, AFileCutToItsFirstPageShowsThePageAndStartingFreshReachesTheVault)
{
    // A real database first: a new person's run, ended with Super+Q.
    startApp();
    signIn();
    createVault();
    display().key(QStringLiteral("super+q"));
    const QString question = QStringLiteral("Velmar 터미널을 끌까요?");
    const Match asked = [&](const Node &n) { return n.name().contains(question); };
    if (waitUntil([&] { return !app().running() || ui().find(asked); }, 10s) && app().running())
        clickNamed(QStringLiteral("끄기"), QStringLiteral("push button"));
    const std::optional<int> status = app().waitForExit(30s);
    ASSERT_TRUE(status.has_value()) << "the app still runs after Super+Q";
    ASSERT_EQ(*status, 0);
    const QByteArray whole = bytesOf(databasePath());
    ASSERT_GT(whole.size(), 4096) << "the database has only one page";
    const QByteArray firstPage = whole.left(4096);
    writeDatabase(firstPage);

    const QString kept = startOnThePage();
    startFreshKeeping(kept, firstPage);
    // The stored sign-in is still good and this machine keeps the vault's key: the vault opens
    // by itself into the app, or asks for its key.
    const Match landed = [](const Node &n) {
        return (n.name() == QStringLiteral("터미널") && n.role() == QLatin1String("check box"))
               || (n.name() == QStringLiteral("이 기기에서 보관함 열기"));
    };
    ui().waitFor(QStringLiteral("the vault, open or asking for its key"), landed);
    EXPECT_EQ(bytesOf(kept), firstPage);
}

} // namespace vt::e2e::damaged_database_test
