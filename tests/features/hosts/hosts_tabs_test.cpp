// The keys, known-hosts and secrets tabs and their dialogs over a signed-in app instance.
#include "features/hosts/hosts_tabs_page.h"
#include "features/hosts/keys_tab.h"
#include "features/hosts/known_hosts_tab.h"
#include "features/hosts/secrets_tab.h"
#include "hosts_dialog_fixture.h"
#include "support/pinned_zone.h"
#include "ui/kit/empty_state.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_field_picker.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_text_area.h"
#include "ui/kit/term_text_input.h"

#include <QClipboard>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

namespace vt::hosts_tabs_test {
namespace {

// Exercises the key, known-host and secret tabs with their dialogs against a running app instance,
// then photographs them in both looks. A test saves its records and waits for them, shows a tab or
// pushes a dialog in the fixture's window, and reads the visible texts by object name. Actions
// that need consent go through remove() and then answer(), which works the open confirmation.
// Results arrive through the event loop, so tests spin until the book changes, or until a QPointer
// to the dialog turns null because the dialog was destroyed.
QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The port matters beyond connecting: known-host entries are matched to hosts by address and port,
// so the default of 22 decides which entry a host falls under.
Host hostAt(const char *id, const char *name, const char *address, int port = 22)
{
    Host h;
    h.id = s(id);
    h.name = s(name);
    h.address = s(address);
    h.port = port;
    h.username = s("root");
    return h;
}

// Adds sample records and ways to read and answer widgets to the shared dialog fixture. Files that
// the helpers create go into the scratch folder and stay there during the test, so later steps can
// build paths on them.
class HostsTabsTest : public test::HostsDialogTest
{
protected:
    template<typename Tab>
    Tab *show(Tab *tab)
    {
        tab->setParent(&window->window);
        // Qt gives a widget one layout and refuses a second, so show() works once for each window.
        auto *column = new QVBoxLayout(&window->window);
        column->setContentsMargins(24, 24, 24, 24);
        column->addWidget(tab);
        window->window.show();
        test::drainEvents(5);
        return tab;
    }
    KeysTab *keysTab() { return show(new KeysTab(services, window->catalogue)); }
    // Collects StyledText matches first and QLabel matches after them, so a name used by both
    // types would not come back in screen order. Visibility is asked relative to the given widget,
    // which leaves out parts hidden inside it whether or not its window is on screen.
    QStringList texts(QWidget *in, const char *name)
    {
        QStringList out;
        for (auto *t : in->findChildren<StyledText *>(s(name)))
            if (t->isVisibleTo(in))
                out << t->text();
        for (auto *l : in->findChildren<QLabel *>(s(name)))
            if (l->isVisibleTo(in))
                out << l->text();
        return out;
    }
    // The open confirmation's body, then its answer.
    QString answer(bool yes)
    {
        TermButton *ok = nullptr;
        test::spinUntil([&] {
            // A confirmation that was already answered can still be among the window's children,
            // so buttons on a closed route are passed over. If several are open, the last one
            // found is used.
            for (auto *b : window->window.findChildren<TermButton *>(s("confirmOk")))
                if (DialogRoute::of(b) && !DialogRoute::of(b)->isClosed())
                    ok = b;
            return ok != nullptr;
        });
        // With no confirmation in time the body comes back empty, so a caller that compares it
        // fails there instead of crashing on a null button.
        if (!ok)
            return {};
        auto *dialog = qobject_cast<TermDialog *>(DialogRoute::of(ok)->dialog());
        // Read before answering, since the answer closes the dialog this text belongs to.
        const QString body = dialog && dialog->bodyText() ? dialog->bodyText()->text() : QString();
        DialogRoute *route = DialogRoute::of(ok);
        if (yes)
            ok->click();
        else
            route->close();
        test::drainEvents(5);
        return body;
    }
    // Makes a real Ed25519 key pair and returns the private key's text; an empty passphrase leaves
    // the key unencrypted. Use a new name for each key in a test, because ssh-keygen asks before
    // it overwrites a file.
    QString keygenFile(const char *name, const char *passphrase)
    {
        const QString path = scratch.filePath(s(name));
        run(s("ssh-keygen"), {s("-q"), s("-t"), s("ed25519"), s("-N"), s(passphrase), s("-f"), path});
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll());
    }
    // The public line is put together from the name, not derived from the private key: "c-plain"
    // gives "ssh-ed25519 AAAA c-plain", which the clipboard check relies on. Leaving out the
    // passphrase means none is stored, even if the private key is encrypted.
    SshKey key(const char *id, const char *name, const QString &privateKey, std::optional<QString> passphrase = {})
    {
        SshKey k;
        k.id = s(id);
        k.name = s(name);
        k.type = s("ed25519");
        k.privateKey = privateKey;
        k.publicKey = s("ssh-ed25519 AAAA ") + s(name);
        k.passphrase = std::move(passphrase);
        return k;
    }
    // A deploy token is stored as an SshKey whose type is "token" and which carries a deploy tag.
    // The tag's host id ties it to a host, so the host itself needs no key id for the token to be
    // listed as used there.
    SshKey token(const char *id, const char *hostId)
    {
        SshKey t;
        t.id = s(id);
        t.name = s("배포 토큰 · b · g/app");
        t.type = s("token");
        t.privateKey = s("tok-12345");
        DeployTag tag;
        tag.hostId = s(hostId);
        tag.repository = s("https://h.io/g/app");
        tag.createdAt = Instant::fromMillis(1000);
        tag.tokenUser = s("gitlab+deploy-token-12");
        t.deploy = tag;
        return t;
    }
    // Both overloads wait for the save to finish, so a tab built on the next line finds the record
    // in the book.
    void save(const Host &h) { test::await(book().saveHost(h)); }
    void save(const SshKey &k) { test::await(book().saveKey(k)); }
};

TEST_F(HostsTabsTest, KeysListTheirKindPassphraseAndHostsAndWarnBeforeDeletion)
{
    const QString encrypted = keygenFile("enc", "pw");
    const QString plain = keygenFile("plain", "");
    save(key("k1", "a-stored", encrypted, s("pw")));
    // The same encrypted text as k1 but with no stored passphrase; the pair shows that the tab
    // tells an encrypted key from a remembered passphrase.
    save(key("k2", "b-ask", encrypted));
    save(key("k3", "c-plain", plain));
    save(token("t1", "hb"));
    Host direct = hostAt("ha", "alpha", "10.0.0.1");
    direct.auth = HostAuth::key;
    direct.keyId = s("k1");
    Host viaAi = hostAt("hb", "beta", "10.0.0.2");
    // Beta uses k1 only through its AI account; its own login names no key.
    viaAi.aiAccount = AiAccount{s("agent"), HostAuth::key, s("k1"), std::nullopt};
    save(direct);
    save(viaAi);

    KeysTab *tab = keysTab();
    EXPECT_EQ(texts(tab, "keyName"),
              (QStringList{s("a-stored"), s("b-ask"), s("c-plain"), s("배포 토큰 · b · g/app")}));
    EXPECT_EQ(texts(tab, "keyKind"), (QStringList{s("ED25519"), s("ED25519"), s("ED25519"), s("배포 토큰")}));
    // Two facts decide the text: whether the private key is encrypted and whether its passphrase
    // is stored. k1 has both, k2 is encrypted only and will be asked for on connecting, k3 is not
    // encrypted. A token shows its user instead.
    EXPECT_EQ(texts(tab, "keyPassphrase"), (QStringList{s("있음 · 저장됨"), s("있음 · 접속 때 물어요"), s("없음"),
                                                        s("사용자 gitlab+deploy-token-12")}));
    // Alpha counts through its key id and beta through its AI account, so k1 lists both. The token
    // finds beta through the host id in its tag.
    EXPECT_EQ(texts(tab, "keyUsedBy"), (QStringList{s("alpha · beta"), s(""), s(""), s("beta")}));
    EXPECT_EQ(tab->findChildren<TermButton *>(s("keyCopy")).size(), 3) << "no copy for a token";

    // Copy puts the public line on the clipboard and says so.
    tab->copyPublic(*book().key(s("k3")));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), s("ssh-ed25519 AAAA c-plain"));
    test::drainEvents(3);
    EXPECT_EQ(texts(tab, "keysNote").value(0), QString());
    auto *note = tab->findChild<TermNote *>(s("keysNote"));
    ASSERT_TRUE(note);
    EXPECT_EQ(note->text(), s("c-plain 의 공개키를 복사했어요. 서버의 ~/.ssh/authorized_keys 에 붙여 넣으세요."));

    // A key's menu: "내보내기", "이력", "지우기"; the first opens the export dialog.
    auto *keyMenu = tab->openMenu(*book().key(s("k2")), tab);
    ASSERT_EQ(keyMenu->count(), 3);
    keyMenu->choose(0);
    test::drainEvents(3);
    auto *exporting = window->window.findChild<KeyExportDialog *>();
    ASSERT_TRUE(exporting);
    EXPECT_EQ(exporting->titleText()->text(), s("b-ask 내보내기"));
    DialogRoute::pop(exporting);
    test::drainEvents(3);

    // A token's menu has no export; deleting it counts no host.
    auto *tokenMenu = tab->openMenu(*book().key(s("t1")), tab);
    EXPECT_EQ(tokenMenu->count(), 2);
    tokenMenu->close();
    tab->remove(*book().key(s("t1")));
    // Beta is tied to this token, yet the body speaks only of restoring it from the history.
    // Declining must leave the token in the book, which the next line checks.
    EXPECT_EQ(answer(false), s("지운 키는 이력에서 되살릴 수 있어요."));
    EXPECT_TRUE(book().key(s("t1")));
    tab->remove(*book().key(s("k1")));
    // The two are alpha, by key id, and beta, by AI account: the same uses the tab lists for k1.
    EXPECT_EQ(answer(true), s("이 키를 쓰는 호스트가 2개 있어요. 지우면 그 호스트는 접속할 수 없어요."));
    ASSERT_TRUE(test::spinUntil([&] { return !book().key(s("k1")); }));
    // Deleting a key leaves the host records alone, so alpha goes on naming k1 although the book
    // no longer returns it.
    EXPECT_EQ(book().host(s("ha"))->keyId, s("k1")) << "hosts keep their key id";
}

TEST_F(HostsTabsTest, ABookOfTokensOnlyShowsTheTableAndAnEmptyBookTheEmptyState)
{
    KeysTab *tab = keysTab();
    EXPECT_TRUE(tab->findChild<EmptyState *>(s("keysEmpty")));
    save(hostAt("hb", "beta", "10.0.0.2"));
    save(token("t1", "hb"));
    // The tab was built while the book was empty, so it has to swap the empty state for the table
    // by itself when records arrive.
    test::drainEvents(5);
    EXPECT_FALSE(tab->findChild<EmptyState *>(s("keysEmpty")));
    EXPECT_EQ(texts(tab, "keyName").size(), 1);
    EXPECT_TRUE(tab->findChildren<TermButton *>(s("keyCopy")).isEmpty());
}

TEST_F(HostsTabsTest, ExportSignsInAgainThenWritesTheKeyForItsOwnerOnly)
{
    struct Case {
        const char *name, *file;
    };
    // Letters, digits, dots, dashes and underscores stay in these names, and the other characters
    // become underscores, one for each UTF-16 unit. So "가나" gives two, and the emoji, a surrogate
    // pair in a QString, turns "a😀" into "a__".
    for (const Case &c : {Case{"web/prod key", "web_prod_key"}, Case{"가나", "__"}, Case{"a😀", "a__"},
                          Case{"id_ed25519.v-2", "id_ed25519.v-2"}})
        EXPECT_EQ(KeyExportDialog::suggestedName(s(c.name)), s(c.file)) << c.name;

    const QString encrypted = keygenFile("enc", "pw");
    const SshKey k = key("k1", "web/prod key", encrypted);
    save(k);
    auto *dialog = push(new KeyExportDialog(k, *app->auth, window->catalogue));

    // A cancelled sign-in: its failure shows, nothing is written, the dialog stays for another try.
    browser.follow = false;
    dialog->start();
    // Waits until the browser was asked to open the page, so that there is a sign-in under way to
    // cancel. As the browser does not follow it, the dialog stays busy until then.
    ASSERT_TRUE(test::spinUntil([&] { return !browser.opened.isEmpty(); }));
    EXPECT_TRUE(dialog->isBusy());
    app->auth->cancelSignIn();
    ASSERT_TRUE(test::spinUntil([&] { return !dialog->isBusy(); }));
    ASSERT_TRUE(dialog->failure());
    EXPECT_TRUE(dialog->failureNote()->isVisibleTo(dialog));
    EXPECT_FALSE(window->window.findChild<QFileDialog *>());

    // Signed in again with max_age=300, the panel offers the name; the file is the stored text, 0600.
    browser.follow = true;
    dialog->start();
    QFileDialog *panel = nullptr;
    // The lambda stores the panel it finds for use below, and waits for it to be visible because a
    // child dialog can exist before it is shown.
    ASSERT_TRUE(test::spinUntil([&] { return (panel = dialog->findChild<QFileDialog *>()) && panel->isVisible(); }));
    // The last query belongs to the second try. In OpenID Connect max_age is in seconds, so 300
    // asks for a sign-in no older than five minutes.
    EXPECT_NE(service.authorizeQueries().back().find("max_age=300"), std::string::npos);
    EXPECT_EQ(panel->selectedFiles().value(0).section(u'/', -1), s("web_prod_key"));
    const QString path = scratch.filePath(s("web_prod_key"));
    // A link planted where the temporary file goes is replaced, not followed.
    const QString elsewhere = scratch.filePath(s("elsewhere"));
    // An empty file as the link's target: if the export wrote through the link, the key would land
    // here and the size would no longer be 0.
    QFile planted(elsewhere);
    ASSERT_TRUE(planted.open(QIODevice::WriteOnly));
    planted.close();
    ASSERT_TRUE(QFile::link(elsewhere, path + s(".tmp")));
    panel->selectFile(path);
    // QFileDialog makes accept() protected while QDialog has it public, hence the cast. The call
    // is virtual, so the file dialog's own handling still runs.
    static_cast<QDialog *>(panel)->accept();
    // Turns null when the dialog is destroyed, so the wait never touches a dangling pointer.
    QPointer<KeyExportDialog> alive(dialog);
    ASSERT_TRUE(test::spinUntil([&] { return !alive; })) << "closes once written";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), encrypted.toUtf8());
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask keeps the permission bits and drops the file type; 0600 is read and write for the
    // owner, with nothing for group or others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(QFileInfo(elsewhere).size(), 0);
    EXPECT_FALSE(QFileInfo::exists(path + s(".tmp")));
    int code = -1;
    // With -y ssh-keygen derives the public key from the private file, which works only if that
    // file is intact and "pw" opens it. The export therefore keeps the passphrase on the key.
    const QString pub = QString::fromUtf8(run(s("ssh-keygen"), {s("-y"), s("-P"), s("pw"), s("-f"), path}, &code));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(pub.startsWith(s("ssh-ed25519 ")));

    // A place the file cannot go: a failure, and nothing written there. (Root writes into a folder
    // without write permission, so that case runs for other users only.)
    QStringList refused{scratch.filePath(s("enc")) + s("/key")};
    const QString locked = scratch.filePath(s("locked"));
    ASSERT_TRUE(QDir().mkdir(locked));
    // Without write permission no entry can be created inside, while read and execute still let
    // the check after the loop list the folder.
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::ExeOwner);
    if (::geteuid() != 0)
        refused << locked + s("/key");
    for (const QString &target : refused) {
        SCOPED_TRACE(target.toStdString());
        dialog = push(new KeyExportDialog(k, *app->auth, window->catalogue));
        // Goes straight to writing, past the sign-in and the file panel, so the failure seen here
        // can only come from the write.
        dialog->writeTo(target);
        ASSERT_TRUE(test::spinUntil([&] { return !dialog->isBusy(); }));
        ASSERT_TRUE(dialog->failure());
        // Only the start is compared; the reason after the colon is left open.
        EXPECT_TRUE(dialog->failure()->startsWith(s("파일을 저장하지 못했어요: ")));
        EXPECT_TRUE(dialog->failureNote()->isVisibleTo(dialog));
        DialogRoute::pop(dialog);
    }
    // Hidden entries are listed too, so a leftover whose name starts with a dot would also be
    // caught.
    EXPECT_TRUE(QDir(locked).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::Hidden).isEmpty());
    QFile::setPermissions(locked, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

using test::PinnedZone;

TEST_F(HostsTabsTest, KnownHostsNameEveryHostOnTheirServerAndDateInLocalTime)
{
    // Set before the tab is built, so its dates come out in Seoul time. Nine hours ahead of UTC,
    // 20:30 falls on the next day there; a tab that dated entries in UTC would show 2026-03-01 and
    // fail below.
    PinnedZone seoul("Asia/Seoul");
    KnownHost local;
    local.id = s("kh1");
    local.address = s("127.0.0.1");
    local.port = 22;
    local.keyType = s("ssh-ed25519");
    local.fingerprint = s("SHA256:abc");
    local.trustedAt = *Instant::parseIso(s("2026-03-01T20:30:00Z")); // 2026-03-02 05:30 in Seoul
    // Copies the port, key and fingerprint; only the id and the address differ. The mixed-case
    // address lets the test check that matching ignores case.
    KnownHost named = local;
    named.id = s("kh2");
    named.address = s("Db.Example.com");
    test::await(book().saveKnownHost(local));
    test::await(book().saveKnownHost(named));
    save(hostAt("h1", "db-a", "db.example.com"));
    save(hostAt("h2", "db-b", "DB.EXAMPLE.COM"));
    // Same address but port 2222, so it must not appear beside the entry for port 22.
    save(hostAt("h3", "db-other-port", "db.example.com", 2222));

    auto *tab = show(new KnownHostsTab(services, window->catalogue));
    EXPECT_EQ(texts(tab, "knownServer"), (QStringList{s("127.0.0.1:22"), s("Db.Example.com:22")}));
    EXPECT_EQ(texts(tab, "knownHosts"), (QStringList{s(""), s("db-a · db-b")}));
    EXPECT_EQ(texts(tab, "knownFingerprint").value(0), s("ssh-ed25519 SHA256:abc"));
    EXPECT_EQ(texts(tab, "knownDate").value(0), s("2026-03-02"));

    tab->remove(*book().knownFor(s("127.0.0.1"), 22));
    answer(true);
    // The lower-case address has to find the entry saved as "Db.Example.com"; the result is
    // dereferenced at once, so a missed lookup would not end in a plain test failure.
    tab->remove(*book().knownFor(s("db.example.com"), 22));
    answer(true);
    ASSERT_TRUE(test::spinUntil([&] { return book().knownHosts().isEmpty(); }));
    test::drainEvents(5);
    auto *empty = tab->findChild<EmptyState *>(s("knownEmpty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->titleText()->text(), s("저장된 서버 지문이 없어요"));
}

TEST_F(HostsTabsTest, SecretSetsShowTheirFillAndTheValueDialogNeverLoadsAValue)
{
    SecretBook &secrets = *app->secrets;
    const SecretSet web = test::await(secrets.ensure(s("p-today"), s("ENV-2"), s("web")));
    test::await(secrets.setValue(web.id, s("db.url"), s("postgres://u:p@h/db")));
    // An empty value still creates the key. It counts towards the total but not as filled, which
    // makes this set 1/2.
    test::await(secrets.setValue(web.id, s("api.key"), QString()));
    test::await(secrets.ensure(s("p-today"), s("ENV-3"), s("empty")));
    auto *tab = show(new SecretsTab(services, window->catalogue));
    // The set named "empty" is listed first although it was made second. With no keys it reads
    // 0/0.
    EXPECT_EQ(texts(tab, "secretSetFill"), (QStringList{s("0/0 채움"), s("1/2 채움")}));
    const QList<StyledText *> fills = tab->findChildren<StyledText *>(s("secretSetFill"));
    ASSERT_EQ(fills.size(), 2);
    // A set without keys is muted, as it has nothing left to fill in; one with an empty key gets
    // the warning colour.
    EXPECT_EQ(fills[0]->style().color, Tokens::c(tab).muted);
    EXPECT_EQ(fills[1]->style().color, Tokens::c(tab).warn);
    EXPECT_EQ(texts(tab, "secretKey"), (QStringList{s("api.key"), s("db.url")}));
    // The filled value has 19 characters but shows as eight dots, so its length does not show
    // either.
    EXPECT_EQ(texts(tab, "secretValue"), (QStringList{s("비어 있음"), s("••••••••")}));
    EXPECT_EQ(texts(tab, "secretNoKeys").size(), 1);

    // Editing a key: the field starts empty; paste turns CR LF and lone CR into LF.
    const SecretSet current = *secrets.byId(web.id);
    auto *dialog = push(new SecretValueDialog(secrets, window->catalogue, current, s("db.url")));
    EXPECT_TRUE(dialog->hiddenField()->text().isEmpty());
    EXPECT_TRUE(dialog->value().isEmpty());
    QGuiApplication::clipboard()->setText(s("a\r\nb\rc"));
    dialog->paste();
    EXPECT_EQ(dialog->value(), s("a\nb\nc"));
    EXPECT_TRUE(dialog->summary()->isVisibleTo(dialog));
    // The six pasted characters shrink to five, since CR LF becomes one LF: a, LF, b, LF, c. Two
    // breaks between text make three lines.
    EXPECT_EQ(dialog->summary()->text(), s("•••• 여러 줄 값 · 3줄 · 5자"));
    QGuiApplication::clipboard()->setText(s("x\n"));
    dialog->paste();
    EXPECT_EQ(dialog->summary()->text(), s("•••• 여러 줄 값 · 1줄 · 2자")) << "a trailing break adds no line";
    dialog->setRevealed(true);
    EXPECT_EQ(dialog->revealedField()->text(), s("x\n"));
    // Once the multi-line value is gone there is nothing to sum up, so hiding it again brings back
    // the one-line field.
    dialog->revealedField()->setText(QString());
    dialog->setRevealed(false);
    EXPECT_TRUE(dialog->hiddenField()->isVisibleTo(dialog));

    // The short-value warning: shown for 1..7 characters only.
    for (const auto &[typed, warned] :
         {std::pair{"", false}, std::pair{"1234567", true}, std::pair{"12345678", false}}) {
        // The cases sit on both edges of the range: 0 and 8 characters give no warning, 7 does.
        dialog->hiddenField()->setText(s(typed));
        EXPECT_EQ(dialog->shortNote()->isVisibleTo(dialog), warned) << typed;
    }
    // Saving an empty field clears the value; the key stays.
    dialog->hiddenField()->setText(QString());
    QPointer<SecretValueDialog> alive(dialog);
    dialog->save();
    ASSERT_TRUE(test::spinUntil([&] { return !alive; }));
    // value() returns an optional, so a missing key and an empty value are different answers. This
    // line proves the key is still there, the next that it holds nothing.
    ASSERT_TRUE(secrets.byId(web.id)->value(s("db.url")));
    EXPECT_EQ(*secrets.byId(web.id)->value(s("db.url")), QString());

    // Adding: a key that is not a path, then one that exists.
    dialog = push(new SecretValueDialog(secrets, window->catalogue, *secrets.byId(web.id), std::nullopt));
    // The dialog was given no key, which makes it the adding form with a key field to fill in.
    dialog->keyInput()->setText(s("Not A Key"));
    dialog->save();
    EXPECT_TRUE(dialog->error()->startsWith(s("키는 설정 경로로 써 주세요")));
    EXPECT_TRUE(dialog->keyInput()->hasError());
    // The blanks around the key are trimmed before the lookup, so " api.key " meets the existing
    // "api.key".
    dialog->keyInput()->setText(s(" api.key "));
    dialog->save();
    EXPECT_EQ(dialog->error(), s("api.key 는 이미 있어요 — 그 줄의 「값 바꾸기」를 쓰세요."));
}

TEST_F(HostsTabsTest, TheSetDialogChecksIdsAndPairsAndKeepsANameOnBlanks)
{
    SecretBook &secrets = *app->secrets;
    const SecretSet web = test::await(secrets.ensure(s("p-today"), s("ENV-2"), s("web")));
    auto *dialog = push(new SecretSetDialog(secrets, window->catalogue, std::nullopt));
    struct Case {
        const char *project, *env, *error;
    };
    // A leading dot and an inner blank are refused as ids. Outer blanks are trimmed instead, so "
    // p-today " passes that check and then collides with the set made above.
    for (const Case &c : {Case{".x", "ENV-2", "프로젝트 id · 환경 번호는 영문 · 숫자 · - _ . 로 써 주세요."},
                          Case{"p today", "ENV-2", "프로젝트 id · 환경 번호는 영문 · 숫자 · - _ . 로 써 주세요."},
                          Case{" p-today ", "ENV-2", "이 프로젝트 · 환경의 묶음이 이미 있어요."}}) {
        dialog->projectInput()->setText(s(c.project));
        dialog->envInput()->setText(s(c.env));
        // A refused save leaves the dialog open, which is why one dialog can serve the whole loop
        // and the successful save after it.
        dialog->save();
        EXPECT_EQ(dialog->error(), s(c.error)) << c.project;
        EXPECT_TRUE(dialog->projectInput()->hasError());
    }
    dialog->projectInput()->setText(s("p-today"));
    dialog->envInput()->setText(s("ENV-9"));
    QPointer<SecretSetDialog> alive(dialog);
    dialog->save();
    ASSERT_TRUE(test::spinUntil([&] { return !alive; }));
    ASSERT_TRUE(secrets.of(s("p-today"), s("ENV-9")));
    // No name was typed, so the new set is named after its project and environment.
    EXPECT_EQ(secrets.of(s("p-today"), s("ENV-9"))->name, s("p-today/ENV-9"));

    dialog = push(new SecretSetDialog(secrets, window->catalogue, web));
    EXPECT_EQ(dialog->nameInput()->text(), s("web"));
    // Blanks count as no name; for an existing set that keeps the old one, "web", rather than
    // falling back to the project and environment.
    dialog->nameInput()->setText(s("   "));
    alive = dialog;
    // Return in the name field has to save just like the button, so save() is not called here.
    QTest::keyClick(dialog->nameInput()->lineEdit(), Qt::Key_Return);
    ASSERT_TRUE(test::spinUntil([&] { return !alive; }));
    EXPECT_EQ(secrets.byId(web.id)->name, s("web"));
}

TEST_F(HostsTabsTest, ASetDeletedOnAnotherMacIsNotBroughtBackByAnOpenValueDialog)
{
    // A second machine of the same account, opened with this one's recovery key.
    auto other = std::make_unique<test::AppInstance>(service, browser, clock);
    other->signIn();
    ASSERT_TRUE(test::await(other->vault->openWithRecovery(*recovery)));
    other->waitRunning();
    const SecretSet set = test::await(app->secrets->ensure(s("p-today"), s("ENV-2"), s("web")));
    // The second machine must have received the set before it can delete it.
    ASSERT_TRUE(test::spinUntil([&] { return other->secrets->byId(set.id).has_value(); }));
    // The dialog is handed the set as it stood before the deletion, so it still has an id to write
    // to afterwards.
    auto *dialog = push(new SecretValueDialog(*app->secrets, window->catalogue, set, std::nullopt));
    dialog->keyInput()->setText(s("db.url"));
    dialog->hiddenField()->setText(s("postgres://x"));

    test::await(other->secrets->deleteSet(set.id));
    // Saving waits until the deletion has reached this machine; an earlier save would test two
    // changes crossing instead.
    ASSERT_TRUE(test::spinUntil([&] { return !app->secrets->byId(set.id); }));
    QPointer<SecretValueDialog> alive(dialog);
    dialog->save();
    ASSERT_TRUE(test::spinUntil([&] { return !alive; }));
    // Gives a late write time to show up before both machines are checked.
    test::drainEvents(10);
    EXPECT_FALSE(app->secrets->byId(set.id));
    EXPECT_FALSE(other->secrets->byId(set.id));
    // The item outlives the set as a record marked deleted, so the id can still be looked up here
    // while the secret book no longer returns it.
    ASSERT_TRUE(app->items->item(set.id));
    EXPECT_TRUE(app->items->item(set.id)->deleted);
    other.reset();
}

TEST_F(HostsTabsTest, Snapshots)
{
    const QString encrypted = keygenFile("enc", "pw");
    save(key("k1", "home-mac", encrypted, s("pw")));
    save(key("k2", "ci-deploy", keygenFile("plain", "")));
    Host web = hostAt("h1", "web-1", "10.0.0.1");
    web.auth = HostAuth::key;
    web.keyId = s("k1");
    save(web);
    save(hostAt("h2", "db-1", "10.0.0.2"));
    save(token("t1", "h1"));
    KnownHost kh;
    kh.id = s("kh1");
    kh.address = s("10.0.0.1");
    kh.keyType = s("ssh-ed25519");
    kh.fingerprint = s("SHA256:Yp0pLqK3l2Q0m4w1yYq8pJcJ2t9tQe7t8Y1Q2w3e4r5");
    kh.trustedAt = *Instant::parseIso(s("2026-12-01T09:00:00Z"));
    test::await(book().saveKnownHost(kh));
    SecretBook &secrets = *app->secrets;
    const SecretSet set = test::await(secrets.ensure(s("p-today"), s("ENV-2"), s("today · 운영")));
    // One filled and one empty key give this set a part-filled count in the picture, and the next
    // set shows the look without keys.
    test::await(secrets.setValue(set.id, s("velmar-db.connections.main.options.url"), s("postgres://u:p@h/db")));
    test::await(secrets.setValue(set.id, s("mail.smtp.password"), QString()));
    test::await(secrets.ensure(s("p-today"), s("ENV-3"), s("today · 스테이징")));

    for (Brightness look : {Brightness::light, Brightness::dark}) {
        const QString suffix = look == Brightness::light ? s("_light") : s("_dark");
        for (const auto &[tab, name] : {std::pair{HostsTabsPage::Tab::keys, "hosts_keys_tab"},
                                        std::pair{HostsTabsPage::Tab::known, "hosts_known_tab"},
                                        std::pair{HostsTabsPage::Tab::secrets, "hosts_secrets_tab"}}) {
            // Each picture gets a window of its own, as the layout below can be installed only
            // once per window. The records live in the app instance, so they need saving only
            // once.
            openWindow(look);
            window->window.resize(1100, 760);
            ShellContext context{services, window->catalogue, [](const QUrl &) {}};
            auto *page = new HostsTabsPage(context, QUrl(s("/hosts")), &window->window);
            auto *column = new QVBoxLayout(&window->window);
            column->setContentsMargins(0, 0, 0, 0);
            column->addWidget(page);
            page->select(tab);
            test::drainEvents(8);
            snapshot(s(name) + suffix);
        }
        openWindow(look);
        push(new KeyExportDialog(*book().key(s("k1")), *app->auth, window->catalogue));
        snapshot(s("key_export_dialog") + suffix);
        openWindow(look);
        auto *value = push(new SecretValueDialog(secrets, window->catalogue, *secrets.byId(set.id), std::nullopt));
        value->keyInput()->setText(s("mail.smtp.password"));
        // Five characters are few enough to bring up the short-value warning, so the picture
        // includes it.
        value->hiddenField()->setText(s("short"));
        test::drainEvents(5);
        snapshot(s("secret_value_dialog") + suffix);
    }
}

} // namespace
} // namespace vt::hosts_tabs_test
