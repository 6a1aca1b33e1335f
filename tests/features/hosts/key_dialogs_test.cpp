// The add-key and deploy-token dialogs over a signed-in app instance; keys made by ssh-keygen and
// openssl, read back with ssh-keygen.
#include "features/hosts/key_dialogs.h"

#include "hosts_dialog_fixture.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_label.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_text_area.h"
#include "ui/kit/term_text_input.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>

namespace vt::key_dialogs_test {
namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class KeyDialogsTest : public test::HostsDialogTest
{
protected:
    KeyDialog *openKeys() { return push(new KeyDialog(book(), *app->hostArea.keyTool, window->catalogue)); }
    DeployTokenDialog *openToken() { return push(new DeployTokenDialog(book(), window->catalogue)); }
    // Waits until `dialog` is closed or idle again.
    template<typename D, typename Busy>
    bool settle(QPointer<D> dialog, Busy busy)
    {
        test::spinUntil([&] { return !dialog || !busy(dialog.data()); });
        test::drainEvents(3);
        return !dialog;
    }
    QString keygen(const char *name, const QStringList &extra)
    {
        const QString path = scratch.filePath(s(name));
        int code = -1;
        run(s("ssh-keygen"), QStringList{s("-q"), s("-f"), path, s("-C"), s("c")} + extra, &code);
        EXPECT_EQ(code, 0);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll());
    }
    // "type base64" of what ssh-keygen reads from a private key file.
    QString publicOf(const QString &privateKey, const QString &passphrase = {})
    {
        const QString path = scratch.filePath(s("readback"));
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(privateKey.toUtf8());
        f.close();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        const QString out = QString::fromUtf8(run(s("ssh-keygen"), {s("-y"), s("-P"), passphrase, s("-f"), path}));
        return out.section(u' ', 0, 1).trimmed();
    }
    SshKey only() { return book().keys().value(0); }
};

TEST_F(KeyDialogsTest, ImportAsksForThePassphraseAndStoresTheKeyWithOneNewline)
{
    const QString encrypted = keygen("enc", {s("-t"), s("ed25519"), s("-N"), s("pw")});
    KeyDialog *dialog = openKeys();
    // The name field has the keyboard as the dialog opens, not the mode choice above it.
    EXPECT_EQ(window->window.focusWidget(), dialog->nameInput()->lineEdit());
    EXPECT_FALSE(dialog->passphrasePart()->isVisibleTo(dialog));
    dialog->nameInput()->setText(s("web"));
    dialog->privateKeyBox()->setText(s("\n  ") + encrypted + s("\n\n"));
    EXPECT_TRUE(dialog->passphrasePart()->isVisibleTo(dialog)) << "shown as soon as the key is pasted";
    EXPECT_EQ(dialog->passphraseLabel()->text(), s("키 암호"));

    struct Case {
        const char *passphrase;
        const char *error;
    };
    for (const Case &c :
         {Case{"", "키 암호가 있는 키예요. 키 암호를 넣어 주세요."}, Case{"x", "키 암호가 맞지 않아요."}}) {
        dialog->passphraseInput()->setText(s(c.passphrase));
        dialog->submit();
        EXPECT_EQ(dialog->errorNote()->text(), s(c.error));
        EXPECT_TRUE(dialog->errorNote()->isVisibleTo(dialog));
    }
    // Editing the key text clears the note.
    dialog->privateKeyBox()->setText(dialog->privateKeyBox()->text() + s(" "));
    EXPECT_FALSE(dialog->error());

    dialog->passphraseInput()->setText(s("pw"));
    dialog->submit();
    ASSERT_TRUE(settle(QPointer(dialog), [](KeyDialog *d) { return d->isBusy(); }));
    const SshKey key = only();
    EXPECT_EQ(key.name, s("web"));
    EXPECT_EQ(key.type, s("ed25519"));
    EXPECT_TRUE(key.privateKey.endsWith(s("-----\n")));
    EXPECT_FALSE(key.privateKey.endsWith(s("\n\n")));
    EXPECT_EQ(key.passphrase, s("pw"));
    EXPECT_EQ(key.publicKey.section(u' ', 0, 1), publicOf(encrypted, s("pw")));
    EXPECT_TRUE(key.publicKey.endsWith(s(" web")));
}

TEST_F(KeyDialogsTest, UnreadableTextsAndKeysWithoutAPassphrase)
{
    KeyDialog *dialog = openKeys();
    dialog->submit();
    EXPECT_EQ(dialog->error(), s("이름과 개인키를 넣어 주세요."));
    dialog->nameInput()->setText(s("n"));
    const QString pkcs8 = QString::fromUtf8(run(s("openssl"), {s("genpkey"), s("-algorithm"), s("ed25519")}));
    ASSERT_TRUE(pkcs8.startsWith(s("-----BEGIN PRIVATE KEY-----")));
    const QString plain = keygen("plain", {s("-t"), s("ed25519"), s("-N"), s("")});
    const QString pub = keygen("plain.pub", {});
    for (const QString &text : {pkcs8, s("ssh-ed25519 AAAAC3Nza c"), s("hello")}) {
        dialog->privateKeyBox()->setText(text);
        dialog->submit();
        EXPECT_EQ(dialog->error(),
                  s("읽을 수 없는 키예요. OpenSSH(ed25519 · RSA · ECDSA) · PEM(RSA · EC) 형식만 돼요."));
    }
    Q_UNUSED(pub);
    // A passphrase left in the hidden field is not stored with a key that has none.
    dialog->passphraseInput()->setText(s("left-over"));
    dialog->privateKeyBox()->setText(plain);
    EXPECT_FALSE(dialog->passphrasePart()->isVisibleTo(dialog));
    dialog->submit();
    ASSERT_TRUE(settle(QPointer(dialog), [](KeyDialog *d) { return d->isBusy(); }));
    EXPECT_EQ(only().passphrase, std::nullopt);
}

TEST_F(KeyDialogsTest, GenerateShowsTheMadeViewAndCopiesThePublicLine)
{
    KeyDialog *dialog = openKeys();
    dialog->chooseMode(KeyMode::generate);
    EXPECT_EQ(dialog->passphraseLabel()->text(), s("키 암호 (선택)"));
    EXPECT_FALSE(dialog->privateKeyBox()->isVisibleTo(dialog));
    dialog->nameInput()->setText(s(" web "));
    dialog->submit();
    ASSERT_FALSE(settle(QPointer(dialog), [](KeyDialog *d) { return d->isBusy(); }));
    ASSERT_TRUE(dialog->madeKey());
    EXPECT_EQ(dialog->titleText()->text(), s("web 을(를) 만들었어요"));
    const SshKey key = only();
    EXPECT_EQ(*dialog->madeKey(), key);
    EXPECT_EQ(key.passphrase, std::nullopt);
    EXPECT_EQ(dialog->publicLine()->text(), key.publicKey);
    dialog->copyPublic();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), key.publicKey);
    EXPECT_EQ(publicOf(key.privateKey), key.publicKey.section(u' ', 0, 1));
}

TEST_F(KeyDialogsTest, DeployTokensAreCheckedAndReplacedPerHostAndRepository)
{
    DeployTokenDialog *dialog = openToken();
    EXPECT_TRUE(dialog->noHostNote()->isVisibleTo(dialog));
    dialog->save();
    EXPECT_EQ(dialog->error(), s("먼저 호스트를 더해 주세요."));

    Host web;
    web.id = s("h1");
    web.name = s("web");
    web.address = s("10.0.0.1");
    test::await(book().saveHost(web));
    EXPECT_FALSE(dialog->noHostNote()->isVisibleTo(dialog)) << "follows the book";
    EXPECT_EQ(dialog->shownHostId(), s("h1"));

    struct Case {
        const char *repo, *user, *token, *error;
    };
    const Case cases[] = {
        {"git@h.io:a/b", "u", "12345678", "https://호스트/경로 꼴로 써 주세요 — 계정 · 토큰 · ? 는 넣지 않아요."},
        {"ssh://git@h.io/a/b", "u", "12345678", "https://호스트/경로 꼴로 써 주세요 — 계정 · 토큰 · ? 는 넣지 않아요."},
        {"https://h.io/a/b?x=1", "u", "12345678",
         "https://호스트/경로 꼴로 써 주세요 — 계정 · 토큰 · ? 는 넣지 않아요."},
        {"https://h.io/a/b", "u", " 1234567 ", "토큰 사용자 이름과 토큰(8자 이상)을 넣어 주세요."},
        {"https://h.io/a/b", " ", "12345678", "토큰 사용자 이름과 토큰(8자 이상)을 넣어 주세요."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.repo);
        dialog->repoInput()->setText(s(c.repo));
        dialog->userInput()->setText(s(c.user));
        dialog->tokenInput()->setText(s(c.token));
        dialog->save();
        EXPECT_EQ(dialog->error(), s(c.error));
    }
    EXPECT_TRUE(book().keys().isEmpty());

    // A double press stores one entry.
    dialog->repoInput()->setText(s("https://h.io:443/g/App"));
    dialog->userInput()->setText(s(" gitlab+deploy-token-12 "));
    dialog->tokenInput()->setText(s(" tok-12345 "));
    dialog->save();
    dialog->save();
    ASSERT_TRUE(settle(QPointer(dialog), [](DeployTokenDialog *d) { return d->isSaving(); }));
    ASSERT_EQ(book().keys().size(), 1);
    SshKey first = only();
    EXPECT_EQ(first.type, s("token"));
    EXPECT_EQ(first.privateKey, s("tok-12345"));
    EXPECT_EQ(first.name, s("배포 토큰 · web · g/App"));
    ASSERT_TRUE(first.deploy);
    EXPECT_EQ(first.deploy->repository, s("https://h.io/g/App"));
    EXPECT_EQ(first.deploy->tokenUser, s("gitlab+deploy-token-12"));

    // Installed meanwhile, then entered again with another spelling: same id and creation time,
    // no install marks.
    test::await(book().saveKey(first.withDeploy(first.deploy->installed(s("root"), Instant::fromMillis(99)))));
    clock.advance(std::chrono::minutes(5));
    dialog = openToken();
    dialog->repoInput()->setText(s("https://h.io/g/app.git"));
    dialog->userInput()->setText(s("gitlab+deploy-token-12"));
    dialog->tokenInput()->setText(s("tok-67890"));
    QTest::keyClick(dialog->tokenInput()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(settle(QPointer(dialog), [](DeployTokenDialog *d) { return d->isSaving(); }));
    ASSERT_EQ(book().keys().size(), 1);
    const SshKey second = only();
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.deploy->createdAt, first.deploy->createdAt);
    EXPECT_EQ(second.deploy->installedAt, std::nullopt);
    EXPECT_EQ(second.privateKey, s("tok-67890"));
    EXPECT_FALSE(stored(second.id)["deploy"].contains("installed_at"));
}

TEST_F(KeyDialogsTest, Snapshots)
{
    Host web;
    web.id = s("h1");
    web.name = s("web-1");
    web.address = s("10.0.0.1");
    test::await(book().saveHost(web));
    const QString encrypted = keygen("enc", {s("-t"), s("ed25519"), s("-N"), s("pw")});
    for (Brightness look : {Brightness::light, Brightness::dark}) {
        const QString suffix = look == Brightness::light ? s("_light") : s("_dark");
        openWindow(look);
        KeyDialog *keys = openKeys();
        keys->nameInput()->setText(s("집 맥 키"));
        keys->privateKeyBox()->setText(encrypted);
        keys->submit();
        test::drainEvents(5);
        snapshot(s("key_dialog_import") + suffix);

        openWindow(look);
        keys = openKeys();
        keys->chooseMode(KeyMode::generate);
        keys->nameInput()->setText(s("web") + suffix);
        keys->submit();
        settle(QPointer(keys), [](KeyDialog *d) { return d->isBusy(); });
        snapshot(s("key_dialog_made") + suffix);

        openWindow(look);
        DeployTokenDialog *token = openToken();
        token->repoInput()->setText(s("git@h.io:a/b"));
        token->save();
        test::drainEvents(5);
        snapshot(s("deploy_token_dialog") + suffix);
    }
}

} // namespace
} // namespace vt::key_dialogs_test
