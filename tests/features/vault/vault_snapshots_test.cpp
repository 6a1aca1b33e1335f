// Renders every screen of the vault page through the whole root view, in the sizes and looks a
// person meets them, as PNGs under the build folder ("snapshots/"), for a person to look at.
#include "support/snapshot.h"
#include "vault_page_fixture.h"

#include <QFileInfo>

namespace vt::vault_snapshots_test {
namespace {

using Screen = VaultPage::Screen;

// Runs once per theme. The test is one long walk from an unreachable service to the reset screen,
// because most screens are reached from the one before.
class VaultSnapshots : public test::VaultPageFixture, public ::testing::WithParamInterface<ThemeMode>
{
protected:
    // Saves the whole root view at two window sizes. The name carries state, width and look, for
    // example vault_open_900_dark, so no picture overwrites another.
    void shoot(const QString &name)
    {
        const QString look = GetParam() == ThemeMode::dark ? QStringLiteral("dark") : QStringLiteral("light");
        for (const QSize size : {QSize(1280, 800), QSize(900, 700)}) {
            const QString path = test::saveSnapshot(
                host->root.get(), QStringLiteral("vault_%1_%2_%3").arg(name).arg(size.width()).arg(look), size);
            EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
        }
    }
};

TEST_P(VaultSnapshots, EveryScreen)
{
    // Set before signing in, so that the first screen is already built in the wanted look.
    host->settings->setThemeMode(GetParam());
    service.answerNext("GET", "/api/vault", test::CannedAnswer{500, R"({"error":"INTERNAL"})"});
    signIn();
    ASSERT_EQ(screen(), Screen::unavailable);
    shoot(QStringLiteral("unavailable"));

    // With the retry's read held, the waiting screen stays up until its picture is taken. Unheld,
    // it could be gone too soon.
    service.holdNext("GET", "/api/vault");
    button(QStringLiteral("vaultRetry"))->click();
    ASSERT_TRUE(waitFor(Screen::waiting));
    shoot(QStringLiteral("waiting"));
    service.releaseHeld();

    ASSERT_TRUE(waitFor(Screen::create));
    waitForDraft();
    shoot(QStringLiteral("create_keep"));
    const RecoveryKey key = toConfirmStep();
    shoot(QStringLiteral("create_confirm"));

    // The create below is now refused because a vault exists, which brings up the recovery screen
    // without signing out.
    vaultMadeElsewhere();
    typeInto(child<TermTextInput>(QStringLiteral("vaultLastGroup")), key.lastGroup());
    button(QStringLiteral("vaultCreateButton"))->click();
    ASSERT_TRUE(waitFor(Screen::recovery));
    shoot(QStringLiteral("open"));

    child<TextLink>(QStringLiteral("vaultLostKey"))->click();
    test::drainEvents();
    button(QStringLiteral("vaultResetStart"))->click();
    shoot(QStringLiteral("reset"));
}

INSTANTIATE_TEST_SUITE_P(Looks, VaultSnapshots, ::testing::Values(ThemeMode::light, ThemeMode::dark));

} // namespace
} // namespace vt::vault_snapshots_test
