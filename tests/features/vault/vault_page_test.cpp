/*
 * Walks the vault page through its screens in the running root view, with requests going to the
 * local account service. Each test signs in, waits for the screen that the service's answer leads
 * to, then works the buttons and fields as a person would. What it checks comes from three sides:
 * the widgets of the current screen, the requests the service recorded, and the status of the
 * vault session. Work that ends later is awaited with spinUntil, while checks that nothing
 * happened first drain the event queue, since an early look would pass without proving anything.
 */
#include "features/vault/recovery_key_box.h"
#include "l10n/app_localizations_ko.h"
#include "ui/kit/styled_text.h"
#include "ui/kit_fixture.h"
#include "vault_page_fixture.h"

#include <QClipboard>
#include <QDate>
#include <QMimeData>

#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace vt::vault_page_test {
namespace {

using Screen = VaultPage::Screen;
using test::CannedAnswer;

// The helpers look their widget up again on each call, because the page swaps its current screen
// as the vault's status changes and a stored pointer could outlive its screen.
class VaultPageTest : public test::VaultPageFixture
{
protected:
    // Searches the current screen only, so this is null on a screen that has no keeper.
    RecoveryKeyKeeper *keeper() const { return page()->currentScreen()->findChild<RecoveryKeyKeeper *>(); }
    bool keptEnabled() const { return button(QStringLiteral("vaultKept"))->isEnabled(); }
    // The cast to int lets tests compare the count with plain literals such as 0 and 1 without
    // mixing signed and unsigned.
    int vaultPosts() const { return int(service.requestsTo("POST", "/api/vault").size()); }
};

// Going on is allowed only once the key has really been stored somewhere. The test cancels a save
// first, then completes one, and reads the file back from disk to check its lines and its
// permissions.
TEST_F(VaultPageTest, KeptOnlyAfterASaveThatWentThroughAndTheFileIsPrivate)
{
    signIn();
    ASSERT_EQ(screen(), Screen::create);
    EXPECT_EQ(page()->contentWidth(), 520);
    // The key is not there as soon as the screen is. Reading recoveryKey() before the draft exists
    // would dereference an empty optional.
    waitForDraft();
    const RecoveryKey key = *createScreen()->recoveryKey();
    EXPECT_FALSE(keptEnabled());

    // A cancelled panel counts for nothing.
    button(QStringLiteral("keySave"))->click();
    // The keeper is the panel's owner here, so the search starts from it and not from the whole
    // screen.
    QFileDialog *panel = openPanel(keeper());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->acceptMode(), QFileDialog::AcceptSave);
    panel->reject();
    // Lets the code that waits on the panel run to its end, so that the checks below see its final
    // result.
    test::drainEvents();
    EXPECT_FALSE(keptEnabled());
    EXPECT_EQ(keeper()->doneMessage(), QString());

    button(QStringLiteral("keySave"))->click();
    panel = openPanel(keeper());
    ASSERT_TRUE(panel);
    // Only the part after the last slash is compared, as the folder the panel starts in depends on
    // the machine. value(0) gives an empty string for an empty list, so a missing suggestion fails
    // the check instead of crashing.
    EXPECT_EQ(panel->selectedFiles().value(0).section(u'/', -1), QStringLiteral("Velmar 터미널 복구 키.txt"));
    const QString path = host->dir.filePath(QStringLiteral("Velmar 터미널 복구 키.txt"));
    choose(panel, path);
    // The button turns on only after the write has finished, so its state also tells the test that
    // the file can be read.
    ASSERT_TRUE(test::spinUntil([&] { return keptEnabled(); }));
    EXPECT_EQ(keeper()->doneMessage(), QStringLiteral("파일로 저장했어요."));

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QStringList lines = QString::fromUtf8(file.readAll()).split(u'\n');
    ASSERT_EQ(lines.size(), 10) << "nine lines, each ended by a line feed";
    EXPECT_EQ(lines.last(), QString());
    EXPECT_EQ(lines.at(2), QStringLiteral("계정: dev@velmar.local"));
    EXPECT_EQ(lines.at(3), QStringLiteral("만든 때: ") + QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    EXPECT_EQ(lines.at(5), key.formatted());
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask drops the file type bits and keeps the permission bits: a regular file with mode
    // 0100600 gives 0600, read and write for the owner and nothing for group or others.
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    // The temporary name beside the target must be gone too, or a second copy of the key could
    // stay on disk.
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
}

TEST_F(VaultPageTest, PrintCountsWhenPrintedAndCopyMarksTheKeySecret)
{
    // The handler holds both variables by reference, so the test changes the answer of later print
    // calls by setting printed, without installing a new handler.
    bool printed = false;
    QString printedText;
    host->windowSide.setMethodCallHandler([&](MethodCall call) -> QCoro::Task<QVariant> {
        if (call.method == QLatin1String("printText"))
            printedText = call.arguments.toString();
        // The answer is whether printing took place: false stands for a cancelled panel, true for
        // a finished print.
        co_return QVariant(printed);
    });
    signIn();
    waitForDraft();
    const RecoveryKey key = *createScreen()->recoveryKey();

    // The print panel cancelled: nothing.
    button(QStringLiteral("keyPrint"))->click();
    // The recorded text proves that the print call arrived. Without this wait, the check that the
    // button is still off could pass before anything was asked.
    ASSERT_TRUE(test::spinUntil([&] { return !printedText.isEmpty(); }));
    test::drainEvents();
    EXPECT_FALSE(keptEnabled());
    EXPECT_TRUE(printedText.contains(key.formatted()));

    printed = true;
    button(QStringLiteral("keyPrint"))->click();
    ASSERT_TRUE(test::spinUntil([&] { return keptEnabled(); }));
    EXPECT_EQ(keeper()->doneMessage(), QStringLiteral("인쇄했어요."));

    // The latest message replaces the earlier one.
    button(QStringLiteral("keyCopy"))->click();
    EXPECT_EQ(keeper()->doneMessage(), QStringLiteral("복사했어요. 안전한 곳에 붙여 두세요."));
    const QMimeData *copied = QGuiApplication::clipboard()->mimeData();
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->text(), key.formatted());
    // Clipboard managers that know this KDE type leave content marked "secret" out of their
    // history, so the key is not kept there after the copy.
    EXPECT_EQ(copied->data(QStringLiteral("x-kde-passwordManagerHint")), QByteArray("secret"));
}

// The done note and the hint have their places from the start: keeping the key moves nothing.
TEST_F(VaultPageTest, KeepingTheKeyMovesNothing)
{
    signIn();
    waitForDraft();
    test::drainEvents();
    QWidget *screen = page()->currentScreen();
    // Gives a widget's rectangle in the screen's coordinates, so that a move of any parent in
    // between shows up as well. A name that is not found gives an empty rectangle.
    const auto placeOf = [screen](const QString &name) {
        QWidget *w = screen->findChild<QWidget *>(name);
        return w ? QRect(w->mapTo(screen, QPoint(0, 0)), w->size()) : QRect();
    };
    const QStringList names{QStringLiteral("vaultKept"), QStringLiteral("vaultCreateWarn"),
                            QStringLiteral("vaultOtherAccount")};
    QList<QRect> before;
    for (const QString &name : names)
        before << placeOf(name);
    // A button that was not found would give the same empty rectangle before and after, and the
    // comparison below would pass for nothing.
    ASSERT_FALSE(before[0].isEmpty());

    button(QStringLiteral("keyCopy"))->click();
    test::drainEvents();
    EXPECT_TRUE(keptEnabled());
    EXPECT_FALSE(keeper()->doneMessage().isEmpty());
    for (qsizetype i = 0; i < names.size(); ++i)
        EXPECT_EQ(placeOf(names[i]), before[i]) << names[i].toStdString();
}

// The typed group is compared on this machine before any request is made. The test tries a wrong
// group, goes back and forward, then types the right one in a loose form and lets the vault be
// created.
TEST_F(VaultPageTest, LastGroupIsCheckedHereAndBackAndForthKeepsTheKey)
{
    signIn();
    const RecoveryKey key = toConfirmStep();
    auto *input = child<TermTextInput>(QStringLiteral("vaultLastGroup"));
    ASSERT_TRUE(input);
    EXPECT_TRUE(test::spinUntil([&] { return input->hasFieldFocus(); }));
    EXPECT_FALSE(button(QStringLiteral("vaultCreateButton"))->isEnabled());
    const auto *box = child<RecoveryKeyBox>(QStringLiteral("vaultConfirmKey"));
    ASSERT_TRUE(box);
    // The confirm step shows the key with its last four characters masked, since a visible last
    // group could simply be copied from the screen.
    EXPECT_TRUE(box->shownText().endsWith(QStringLiteral("-••••")));
    EXPECT_FALSE(box->shownText().contains(key.lastGroup()));

    // A wrong group, by Return, calls no service.
    const QString wrong = key.lastGroup() == QLatin1String("AAAA") ? QStringLiteral("BBBB") : QStringLiteral("AAAA");
    typeInto(input, wrong);
    // Any complete group turns the button on, right or wrong. The comparison waits until the
    // person submits, so the button gives no hint about the key.
    EXPECT_TRUE(button(QStringLiteral("vaultCreateButton"))->isEnabled());
    pressReturn(input);
    test::drainEvents();
    EXPECT_EQ(errorNotes(), QStringList{QStringLiteral(
                                "맞지 않아요. 저장해 둔 복구 키를 다시 보세요. (이전으로 돌아가 다시 볼 수 있어요)")});
    EXPECT_TRUE(input->hasError());
    // Zero posts shows that the wrong group was stopped before the service was asked.
    EXPECT_EQ(vaultPosts(), 0);

    // Back to the key and forward again: the same key, still kept.
    button(QStringLiteral("vaultBack"))->click();
    EXPECT_FALSE(createScreen()->isConfirming());
    EXPECT_TRUE(keptEnabled());
    button(QStringLiteral("vaultKept"))->click();
    // Going back must not draw a new key: the copy already made would then belong to no vault.
    EXPECT_EQ(*createScreen()->recoveryKey(), key);

    // Lower case with blanks around it is the group.
    typeInto(input, QStringLiteral(" ") + key.lastGroup().toLower() + QStringLiteral(" "));
    // The field keeps the blanks and lower case just as typed. They are evened out only for the
    // comparison, so the text does not change under the person's hands.
    EXPECT_EQ(input->text(), QStringLiteral(" ") + key.lastGroup().toLower() + QStringLiteral(" "));
    button(QStringLiteral("vaultCreateButton"))->click();
    ASSERT_TRUE(test::spinUntil([&] { return app->vault->status() == VaultStatus::open; }));
    EXPECT_EQ(vaultPosts(), 1);
    ASSERT_TRUE(test::spinUntil([&] { return host->location() != QLatin1String("/vault"); }));
}

// Holds the create request at the service, signs out while it is pending, then lets the answer
// arrive after its screen has gone. The late answer must neither open the vault nor send anything
// more.
TEST_F(VaultPageTest, WhileCreatingTheScreenWaitsAndAnAnswerAfterItWentChangesNothing)
{
    signIn();
    const RecoveryKey key = toConfirmStep();
    typeInto(child<TermTextInput>(QStringLiteral("vaultLastGroup")), key.lastGroup());
    // The hold has to be set before the click, otherwise the service could answer before the busy
    // state is looked at.
    service.holdNext("POST", "/api/vault");
    button(QStringLiteral("vaultCreateButton"))->click();
    ASSERT_TRUE(test::spinUntil([&] { return service.heldRequests() == 1; }));
    EXPECT_TRUE(button(QStringLiteral("vaultCreateButton"))->isBusy());
    EXPECT_FALSE(button(QStringLiteral("vaultBack"))->isEnabled());
    // Return while busy does not send a second create.
    pressReturn(child<TermTextInput>(QStringLiteral("vaultLastGroup")));

    child<TextLink>(QStringLiteral("vaultOtherAccount"))->click();
    ASSERT_TRUE(test::spinUntil([&] { return host->location() == QLatin1String("/login"); }));
    test::ShellHost::settle();
    service.releaseHeld();
    ASSERT_TRUE(test::spinUntil([&] { return service.heldRequests() == 0; }));
    // Gives the released answer time to reach the client, so that the checks below are made after
    // it and not before.
    test::drainEvents(20);
    // Still one post in all, which also covers the Return pressed while the button was busy.
    EXPECT_EQ(vaultPosts(), 1);
    EXPECT_EQ(app->vault->status(), VaultStatus::locked);
}

TEST_F(VaultPageTest, CreateAnsweredVaultExistsLeadsToTheOpenScreenWithoutAnError)
{
    signIn();
    const RecoveryKey key = toConfirmStep();
    vaultMadeElsewhere();
    // Making the vault elsewhere was itself a post to the same path. Clearing the record leaves
    // only this page's own create to be counted below.
    service.clearRequests();
    typeInto(child<TermTextInput>(QStringLiteral("vaultLastGroup")), key.lastGroup());
    button(QStringLiteral("vaultCreateButton"))->click();
    ASSERT_TRUE(waitFor(Screen::recovery));
    EXPECT_EQ(service.requestsTo("POST", "/api/vault").size(), 1u);
    EXPECT_EQ(page()->contentWidth(), 540);
    EXPECT_TRUE(child<OpenVaultScreen>(QStringLiteral("vaultOpen")));
    // The refusal moves the page on to the recovery screen and is not shown as a failure, because
    // a vault that exists already is a normal state of the account.
    EXPECT_EQ(errorNotes(), QStringList());
}

TEST_F(VaultPageTest, OpenScreenNamesWhatIsWrongWithTheKey)
{
    const RecoveryKey key = signInToVaultMadeEarlier();
    auto *input = child<TermTextInput>(QStringLiteral("vaultKeyInput"));
    ASSERT_TRUE(input);
    EXPECT_EQ(child<StyledText>(
        QStringLiteral("vaultOpenBody"))->text(),
        QStringLiteral("dev@velmar.local 의 보관함이 있어요. 처음 만들 때 저장한 복구 키를 넣어 주세요. 이 기기에서는 "
                             "한 번만 넣으면 돼요."));
    EXPECT_FALSE(button(QStringLiteral("vaultOpenButton"))->isEnabled());
    // Needs a well-formed key that is not this vault's. The loop draws again in the unlikely case
    // that the same key comes up.
    QString other = RecoveryKey::generate().formatted();
    while (other == key.formatted())
        other = RecoveryKey::generate().formatted();

    // One case for each way a key can fail: letters outside the alphabet, named in the order they
    // appear (the 1 of 1JKL, then the O of 567O); the wrong length, counted as 0 for an empty
    // field; and a readable key of another vault. Return answers the empty field with a message
    // even though the button was off for it.
    const struct {
        QString typed;
        QString message;
    } cases[] = {
        {QStringLiteral("ABCD-EFGH-1JKL-MNPQ-RSTU-VWXY-Z234-567O"),
                        QStringLiteral("쓸 수 없는 글자가 있어요: 1 O (0 · O · 1 · I 는 쓰지 않아요)")},
         {QString(), QStringLiteral("4글자씩 8묶음(32글자)이어야 해요. 지금 0글자예요.")},
          // Any case, blanks for dashes: read as a key, just not this vault's.
          {other.toLower().replace(u'-', u' '),
           QStringLiteral("이 계정의 복구 키가 아니에요. 다른 계정의 키인지 확인해 보세요.")},
         };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        typeInto(input, c.typed);
        pressReturn(input);
        ASSERT_TRUE(test::spinUntil([&] { return !errorNotes().isEmpty(); }));
        EXPECT_EQ(errorNotes(), QStringList{c.message});
        EXPECT_TRUE(input->hasError());
    }

    // A text file without a key, then the saved recovery file: filled in and opened at once.
    const QString noKey = host->dir.filePath(QStringLiteral("notes.txt"));
    const QString saved = host->dir.filePath(QStringLiteral("key.md"));
    for (const auto &[path, text] :
         {std::pair{noKey, QStringLiteral("ABCD-EFGH\nnothing here\n")},
                    std::pair{saved, recoveryFileFor(AppLocalizationsKo(), QString(), key)}}) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text.toUtf8());
    }
    button(QStringLiteral("vaultLoadFile"))->click();
    QFileDialog *panel = openPanel(page()->currentScreen());
    ASSERT_TRUE(panel);
    EXPECT_EQ(panel->nameFilters(), QStringList{QStringLiteral("text (*.txt *.text *.md)")});
    panel->reject();
    test::drainEvents();
    // Calls the loader directly, since the panel itself has just been checked. The error is there
    // when the call returns, so no wait is needed.
    child<OpenVaultScreen>(QStringLiteral("vaultOpen"))->loadFrom(noKey);
    EXPECT_EQ(errorNotes(), QStringList{QStringLiteral("파일에서 복구 키를 찾지 못했어요.")});

    QString filledIn;
    // Records the text as it is set. Opening the vault follows at once and may take the screen and
    // its field away, so reading the field afterwards would be too late.
    QObject::connect(input, &TermTextInput::textChanged, [&](const QString &text) { filledIn = text; });
    button(QStringLiteral("vaultLoadFile"))->click();
    panel = openPanel(page()->currentScreen());
    ASSERT_TRUE(panel);
    choose(panel, saved);
    EXPECT_EQ(filledIn, key.formatted());
    ASSERT_TRUE(test::spinUntil([&] { return app->vault->status() == VaultStatus::open; }));
}

// Starting over needs the account's address typed out. The button compares loosely, while the
// service decides on the exact text, so both a refused and an accepted reset are run.
TEST_F(VaultPageTest, ResetAsksForTheAccountsEmailAndStartsANewVault)
{
    const RecoveryKey old = signInToVaultMadeEarlier();
    child<TextLink>(QStringLiteral("vaultLostKey"))->click();
    test::drainEvents();
    ASSERT_TRUE(child<ResetVaultScreen>(QStringLiteral("vaultReset")));
    EXPECT_FALSE(child<TextLink>(QStringLiteral("vaultOtherAccount"))->isVisible());
    button(QStringLiteral("vaultResetStart"))->click();
    auto *email = child<TermTextInput>(QStringLiteral("vaultResetEmail"));
    ASSERT_TRUE(email);
    EXPECT_EQ(email->lineEdit()->placeholderText(), QStringLiteral("dev@velmar.local"));

    // One letter short and a longer address both keep the button off, so the whole address has to
    // match. Case and outer blanks make no difference here.
    const struct {
        QString typed;
        bool enabled;
    } cases[] = {
        {QString(), false},
        {QStringLiteral("dev@velmar.loca"), false}, {QStringLiteral("dev@velmar.local.x"), false},
                                                     {QStringLiteral("  DEV@Velmar.LOCAL "), true},
                                                    };
    TermButton *reset = button(QStringLiteral("vaultResetConfirm"));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        typeInto(email, c.typed);
        EXPECT_EQ(reset->isEnabled(), c.enabled);
    }

    // Sent trimmed but not case-folded: this service wants the exact address.
    reset->click();
    ASSERT_TRUE(test::spinUntil([&] { return !errorNotes().isEmpty(); }));
    EXPECT_EQ(errorNotes(), QStringList{QStringLiteral("잠시 뒤에 다시 해 주세요. (CONFIRM_EMAIL_MISMATCH)")});
    EXPECT_TRUE(email->hasError());

    typeInto(email, QStringLiteral(" dev@velmar.local  "));
    reset->click();
    ASSERT_TRUE(waitFor(Screen::create));
    const auto resets = service.requestsTo("POST", "/api/vault/reset");
    // Both tries reached the service: the first was refused there, not on the page.
    ASSERT_EQ(resets.size(), 2u);
    EXPECT_EQ(nlohmann::json::parse(resets[0].body), nlohmann::json({{"confirm_email", "DEV@Velmar.LOCAL"}}));
    EXPECT_EQ(nlohmann::json::parse(resets[1].body), nlohmann::json({{"confirm_email", "dev@velmar.local"}}));
    waitForDraft();
    // The new vault must get a key of its own; the lost one must not come back.
    EXPECT_NE(*createScreen()->recoveryKey(), old);
}

TEST_F(VaultPageTest, UnreachableRetriesAndTheFootLinkSignsOut)
{
    // Only the first read fails. The retry gets the service's usual answer, which for an account
    // without a vault leads to the create screen.
    service.answerNext("GET", "/api/vault", CannedAnswer{500, R"({"error":"INTERNAL"})"});
    signIn();
    ASSERT_EQ(screen(), Screen::unavailable);
    EXPECT_EQ(page()->contentWidth(), 460);
    TermButton *retry = button(QStringLiteral("vaultRetry"));
    ASSERT_TRUE(retry->isEnabled());
    retry->click();
    ASSERT_TRUE(waitFor(Screen::create));
    // Exactly two reads, the one at sign-in and the one from the button, so the page does not
    // retry by itself.
    EXPECT_EQ(service.requestsTo("GET", "/api/vault").size(), 2u);

    child<TextLink>(QStringLiteral("vaultOtherAccount"))->click();
    ASSERT_TRUE(test::spinUntil([&] { return host->location() == QLatin1String("/login"); }));
    EXPECT_EQ(app->auth->status(), AuthStatus::signedOut);
}

TEST_F(VaultPageTest, RetryNeedsAnAccount)
{
    // The page on its own over a vault session that could not read the vault (nobody is signed
    // in, so the client refuses before asking), with no account on the auth session.
    test::ThemedHost themed;
    Services none;
    const ShellContext context{none, themed.catalogue, {}};
    test::await(app->vault->check(Account{test::kAppAccount, QStringLiteral("dev@velmar.local"), std::nullopt}));
    ASSERT_EQ(app->vault->status(), VaultStatus::unavailable);
    // The window is the page's parent, but the unique_ptr is declared later and so deletes the
    // page first, which takes it out of the window's children before the window goes.
    const auto page = std::make_unique<VaultPage>(*app->vault, *app->auth, context, &themed.window);
    EXPECT_EQ(page->screen(), Screen::unavailable);
    EXPECT_FALSE(page->currentScreen()->findChild<TermButton *>(QStringLiteral("vaultRetry"))->isEnabled());
}

} // namespace
} // namespace vt::vault_page_test
