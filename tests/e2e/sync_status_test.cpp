// The sync status of the top bar while the service refuses every item upload: after a host is
// saved it never says "synced" until an upload gets through again.
#include "e2e/e2e_fixture.h"

namespace vt::e2e::sync_status_test {

class SyncStatus : public E2eTest
{
protected:
    // The status as the account button's tooltip tells it to assistive technology.
    QString status()
    {
        const std::optional<Node> button = ui().find(named(QStringLiteral("Velmar Dev"), QStringLiteral("push button")));
        return button ? button->description() : QString();
    }
    int uploads() { return int(service().requestsTo("POST", "/api/items/changes").size()); }
};

TEST_F(SyncStatus, RefusedUploadsNeverShowAsSynced)
{
    startApp();
    signIn();
    createVault();
    ASSERT_TRUE(waitUntil([&] { return status().startsWith(QStringLiteral("동기화됨")); }))
        << "the status after the vault was made: " << status().toStdString();

    service().failItemUploads(503);
    const int before = uploads();
    openPage(QStringLiteral("호스트"));
    saveDevHost(QStringLiteral("e2e-host"), 22, QStringLiteral("alice"));

    // The first upload and two retries (2 s and 4 s later) are refused; every status read meanwhile
    // is checked, from the save on.
    QStringList seen;
    ASSERT_TRUE(waitUntil([&] {
        const QString now = status();
        if (seen.isEmpty() || seen.last() != now)
            seen << now;
        return uploads() >= before + 3 && now == QStringLiteral("올리지 못함 · 다시 시도 중");
    })) << "uploads " << uploads() - before << ", statuses: " << seen.join(QStringLiteral(" | ")).toStdString();
    for (const QString &s : seen)
        EXPECT_FALSE(s.startsWith(QStringLiteral("동기화됨"))) << seen.join(QStringLiteral(" | ")).toStdString();

    // Uploads are taken again: the next retry gets through and the status says so.
    service().failItemUploads(std::nullopt);
    ASSERT_TRUE(waitUntil([&] { return status().startsWith(QStringLiteral("동기화됨")); }, 120s))
        << "the status after uploads were taken again: " << status().toStdString();
}

} // namespace vt::e2e::sync_status_test
