// The SSH login questions as dialogs over a mounted root view: what each shows, what its buttons
// answer, that nothing else closes them, and the answers given when no view is mounted.
#include "features/terminal/ssh_prompt_dialogs.h"

#include "../../ui/kit_fixture.h"
#include "app/shell/root_navigator.h"
#include "domain/async/detached.h"
#include "support/async.h"
#include "support/snapshot.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_check_line.h"
#include "ui/kit/term_dialog.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_text_input.h"

#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QLoggingCategory>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace vt::ssh_prompt_dialogs_test {
namespace {

// Category handed to detach() along with the tasks these tests start but do not await.
Q_LOGGING_CATEGORY(lcTest, "vt.test.sshPrompts")

QString s(const char *text)
{
    // UTF-8 because the expected texts hold Korean and dashes, which a Latin-1 conversion would
    // garble.
    return QString::fromUtf8(text);
}

// The window as the root view; remembers where the app was sent.
class RecordingRoot final : public RootNavigator
{
public:
    // The window is borrowed, not owned. In the fixture, host is declared before root and so
    // outlives it.
    explicit RecordingRoot(QWidget *window)
        : m_window(window)
    {
    }
    QWidget *view() override { return m_window; }
    QUrl location() const override { return m_location; }
    // Nothing is opened here. The location stays an empty QUrl until go() is called, and a test
    // can tell by that whether the app was sent anywhere.
    void go(const QUrl &location) override { m_location = location; }

private:
    QWidget *m_window;
    QUrl m_location;
};

Host webHost(int port = 2222)
{
    Host h;
    h.id = s("h1");
    h.name = s("web-1");
    h.address = s("127.0.0.1");
    h.port = port;
    h.username = s("alice");
    h.grade = ServerGrade::production;
    return h;
}

// The two keys agree in type and differ in fingerprint, so a dialog that shows both can be checked
// by looking for the fingerprint text.
const HostKeyInfo shownKey{s("ssh-ed25519"), s("SHA256:n3wKeyAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA")};
const KnownHost storedKey{.id = s("k1"),
                          .address = s("127.0.0.1"),
                          .port = 2222,
                          .keyType = s("ssh-ed25519"),
                          .fingerprint = s("SHA256:01dKeyBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBBB"),
                          .trustedAt = {},
                          .hostId = s("h1")};

// Both parameters are taken by value: the coroutine keeps its own share of the slot, so writing
// the answer is valid even if the caller has let go of it. The outer optional tells whether the
// task has finished. T may itself be an optional, and then "finished without an answer" stays
// distinct from "still asking".
template<typename T>
QCoro::Task<> answerInto(QCoro::Task<T> asking, std::shared_ptr<std::optional<T>> answer)
{
    // The slot is written after the wait and not before, so it stays empty for as long as the
    // dialog is open.
    T value = co_await asking;
    *answer = std::move(value);
}

// The counterpart of answerInto for a task that yields no value: the flag turns true when the
// showing ends.
QCoro::Task<> closedInto(QCoro::Task<> showing, std::shared_ptr<bool> closed)
{
    co_await showing;
    *closed = true;
}

// Drives DialogSshPrompts as a caller would: start() asks, shown() and part() find the dialog,
// press() answers it, and the returned slot holds the result. The navigator key begins unmounted,
// so a test that wants to see dialogs must mount it first.
class SshPromptDialogsTest : public ::testing::Test
{
protected:
    void SetUp() override { host.show(); }
    // Runs after every test, including the one that never mounts the key, and before root and the
    // window are destroyed.
    void TearDown() override { key.unmount(&root); }

    // Lets the question run until it waits, then drains events so that its dialog is up when this
    // returns. The caller keeps the slot and looks at it again after pressing a button.
    template<typename T>
    std::shared_ptr<std::optional<T>> start(QCoro::Task<T> asking)
    {
        auto answer = std::make_shared<std::optional<T>>();
        detach(answerInto(std::move(asking), answer), lcTest());
        test::drainEvents(3);
        return answer;
    }

    // The open dialog of that name (closed routes go later).
    TermDialog *shown(const char *name) const
    {
        // A closed dialog can still be among the window's children, so finding one by name is not
        // enough: its route must also be open. Without that check a test would see a dialog it has
        // just answered.
        for (TermDialog *dialog : host.window.findChildren<TermDialog *>(QString::fromLatin1(name))) {
            const DialogRoute *route = DialogRoute::of(dialog);
            if (route && !route->isClosed())
                return dialog;
        }
        return nullptr;
    }
    // A part of the open dialog.
    template<typename W>
    W *part(const char *name) const
    {
        // Looks in the first open dialog whatever its name, which is enough while tests open one
        // at a time. Null means that no dialog is open or that the open one has no such part;
        // tests use the latter to show that a part is absent.
        for (TermDialog *dialog : host.window.findChildren<TermDialog *>()) {
            const DialogRoute *route = DialogRoute::of(dialog);
            if (route && !route->isClosed())
                return dialog->findChild<W *>(QString::fromLatin1(name));
        }
        return nullptr;
    }
    void press(const char *button) const
    {
        TermButton *b = part<TermButton>(button);
        // A fatal assertion in a helper leaves the helper alone: the test goes on after a missing
        // button, so the checks that follow press() fail as well.
        ASSERT_TRUE(b) << button;
        QTest::mouseClick(b, Qt::LeftButton);
        test::drainEvents(3);
    }
    // Escape and a click on the barrier leave the dialog where it is.
    void expectStays(const char *name) const
    {
        TermDialog *dialog = shown(name);
        ASSERT_TRUE(dialog) << name;
        QTest::keyClick(DialogRoute::of(dialog), Qt::Key_Escape);
        // The point (5, 5) is in the route's corner, where the barrier lies and not the dialog.
        QTest::mouseClick(DialogRoute::of(dialog), Qt::LeftButton, {}, QPoint(5, 5));
        test::drainEvents(3);
        // Comparing pointers also rules out that the dialog was closed and an equal one opened in
        // its place.
        EXPECT_EQ(shown(name), dialog) << name;
    }

    // Declaration order matters from here on: root takes the window from host, and prompts takes
    // key, so each must come after what it uses.
    test::ThemedHost host{Brightness::light, {1000, 720}};
    RootNavigatorKey key;
    RecordingRoot root{&host.window};
    DialogSshPrompts prompts{key};
};

TEST(SshWhere, ShowsThePortOnlyWhenItIsNot22)
{
    EXPECT_EQ(sshWhere(webHost(22)), s("alice@127.0.0.1"));
    EXPECT_EQ(sshWhere(webHost(2222)), s("alice@127.0.0.1:2222"));
}

// The key is deliberately left unmounted. The yes-or-no questions must answer false, the secret
// must come back empty, and the changed-key notice must simply finish, so that a login never hangs
// on a dialog nobody can see.
TEST_F(SshPromptDialogsTest, WithoutAMountedViewEveryQuestionIsDeclinedAtOnce)
{
    auto trust = start(prompts.trustHostKey(webHost(), shownKey));
    auto moved = start(prompts.confirmMovedPassword(webHost()));
    auto secret = start(prompts.askSecret(webHost(), SecretKind::password, false, std::nullopt));
    auto closed = std::make_shared<bool>(false);
    detach(closedInto(prompts.hostKeyChanged(webHost(), storedKey, shownKey), closed), lcTest());
    test::drainEvents(3);
    // The slot holds an optional inside an optional. This comparison fails both for a task still
    // waiting and for one that finished with nullopt; an explicit false is required.
    EXPECT_EQ(*trust, std::optional<bool>(false));
    EXPECT_EQ(*moved, std::optional<bool>(false));
    // Finished on the outside, nothing on the inside: the question was declined rather than left
    // open.
    ASSERT_TRUE(secret->has_value());
    EXPECT_FALSE(secret->value());
    EXPECT_TRUE(*closed);
    EXPECT_FALSE(shown("sshTrust") || shown("sshMoved") || shown("sshSecret") || shown("sshChanged"));
}

TEST_F(SshPromptDialogsTest, TrustAndMovedDialogsAnswerWithTheirButtonsOnly)
{
    key.mount(&root, &host.window);
    // Each pass opens both dialogs afresh, so the second also shows that an answered dialog does
    // not get in the way of the next.
    for (const bool yes : {true, false}) {
        auto trust = start(prompts.trustHostKey(webHost(), shownKey));
        TermDialog *dialog = shown("sshTrust");
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->titleText()->text(), s("web-1 — 처음 보는 서버예요"));
        EXPECT_EQ(dialog->maxWidth(), 520);
        StyledText *where = part<StyledText>("sshWhere");
        EXPECT_EQ(where->text(), s("alice@127.0.0.1:2222"));
        EXPECT_EQ(where->style().families.value(0), s("D2Coding"));
        QStringList lines;
        for (const QLabel *label : dialog->findChildren<QLabel *>())
            lines << label->text();
        // The match is exact: the key type and the fingerprint, in that order, are the dialog's
        // only QLabels. Adding another label anywhere in it breaks this check.
        EXPECT_EQ(lines, (QStringList{shownKey.keyType, shownKey.fingerprint}));
        expectStays("sshTrust");
        press(yes ? "trustOk" : "trustCancel");
        EXPECT_EQ(*trust, std::optional<bool>(yes));
        EXPECT_FALSE(shown("sshTrust"));

        auto moved = start(prompts.confirmMovedPassword(webHost()));
        ASSERT_TRUE(shown("sshMoved"));
        EXPECT_EQ(shown("sshMoved")->titleText()->text(), s("주소가 바뀌었어요"));
        EXPECT_EQ(
            shown("sshMoved")->bodyText()->text(),
            s("web-1 의 주소 · 포트가 바뀐 뒤 첫 접속이에요. 저장된 비밀번호를 alice@127.0.0.1:2222 로 보낼까요?"));
        expectStays("sshMoved");
        press(yes ? "movedSend" : "movedRetype");
        EXPECT_EQ(*moved, std::optional<bool>(yes));
    }
}

TEST_F(SshPromptDialogsTest, TheChangedKeyDialogStrikesTheStoredKeyAndLeadsToTheKnownHosts)
{
    key.mount(&root, &host.window);
    // The order of the passes matters because root keeps its location between them. Closing must
    // leave it empty, so that pass has to run before the one that goes to the known hosts.
    for (const bool toList : {false, true}) {
        auto closed = std::make_shared<bool>(false);
        detach(closedInto(prompts.hostKeyChanged(webHost(), storedKey, shownKey), closed), lcTest());
        test::drainEvents(3);
        TermDialog *dialog = shown("sshChanged");
        ASSERT_TRUE(dialog);
        EXPECT_EQ(dialog->titleText()->text(), s("web-1 — 서버 지문이 바뀌었어요"));
        QWidget *stored = part<QWidget>("storedFingerprint");
        ASSERT_TRUE(stored);
        for (const QLabel *label : stored->findChildren<QLabel *>())
            EXPECT_TRUE(label->font().strikeOut()) << label->text().toStdString();
        // Both keys are in the dialog, so the new one is picked out by its text; striking it too
        // would hide which key the server shows now.
        for (const QLabel *label : dialog->findChildren<QLabel *>()) {
            if (label->text() == shownKey.fingerprint) {
                EXPECT_FALSE(label->font().strikeOut());
            }
        }
        expectStays("sshChanged");
        EXPECT_FALSE(*closed);
        press(toList ? "changedToKnown" : "changedClose");
        // Both buttons end the task, also the one that leads on to the known hosts.
        EXPECT_TRUE(*closed);
        EXPECT_EQ(root.location(), toList ? QUrl(s("/hosts?tab=known")) : QUrl());
    }
}

TEST_F(SshPromptDialogsTest, TheSecretDialogNeedsTextAndGivesItWithTheRememberChoice)
{
    key.mount(&root, &host.window);
    // The third argument says that an earlier try failed, which is what brings up the secretFailed
    // note below.
    auto password = start(prompts.askSecret(webHost(), SecretKind::password, true, std::nullopt));
    TermDialog *dialog = shown("sshSecret");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleText()->text(), s("web-1 비밀번호"));
    ASSERT_TRUE(part<TermNote>("secretFailed"));
    QLineEdit *field = part<TermTextInput>("secretField")->lineEdit();
    EXPECT_TRUE(field->hasFocus());
    EXPECT_EQ(field->echoMode(), QLineEdit::Password);
    expectStays("sshSecret");
    // With the field still empty, neither Return nor the button may answer: the same dialog stays
    // and the slot remains unfilled.
    QTest::keyClick(field, Qt::Key_Return);
    press("secretOk");
    EXPECT_EQ(shown("sshSecret"), dialog);
    EXPECT_FALSE(password->has_value());
    QTest::keyClicks(field, s("pa55"));
    QTest::mouseClick(part<TermCheckLine>("secretRemember"), Qt::LeftButton);
    QTest::keyClick(field, Qt::Key_Return);
    test::drainEvents(3);
    // The first test says the task has finished, the second that it gave a secret and not a
    // cancel.
    ASSERT_TRUE(password->has_value() && password->value());
    EXPECT_EQ(password->value()->value, s("pa55"));
    EXPECT_TRUE(password->value()->remember);
    EXPECT_FALSE(shown("sshSecret"));

    // A passphrase for a key without a name, first try: no note; cancel answers nothing.
    auto phrase = start(prompts.askSecret(webHost(), SecretKind::passphrase, false, std::nullopt));
    ASSERT_TRUE(shown("sshSecret"));
    // No key name was given, so the title begins with the space that would follow the name.
    EXPECT_EQ(shown("sshSecret")->titleText()->text(), s(" 키 암호"));
    EXPECT_FALSE(part<TermNote>("secretFailed"));
    // Text is typed before the cancel to show that it is dropped and not handed back.
    QTest::keyClicks(part<TermTextInput>("secretField")->lineEdit(), s("typed"));
    press("secretCancel");
    ASSERT_TRUE(phrase->has_value());
    EXPECT_FALSE(phrase->value());
    EXPECT_FALSE(shown("sshSecret"));
}

TEST_F(SshPromptDialogsTest, TheServersQuestionsAreAnsweredInOrderAndNotKept)
{
    key.mount(&root, &host.window);
    // The flag beside each question says whether its answer may be seen: false for the password
    // gives a masked field, true for the code a plain one.
    const SshQuestions asked{.name = s("Two-factor"),
                             .instruction = s("<b>Enter the code</b> from your phone."),
                             .questions = {{s("Password: "), false}, {s("Verification code: "), true}}};
    auto answers = start(prompts.answerQuestions(webHost(), asked));
    TermDialog *dialog = shown("sshQuestions");
    ASSERT_TRUE(dialog);
    EXPECT_EQ(dialog->titleText()->text(), s("web-1 서버의 질문"));
    // The server's words as it sent them, markup and all: never read as rich text.
    QStringList said;
    for (const StyledText *text : dialog->findChildren<StyledText *>(s("questionsSaid")))
        said << text->text();
    EXPECT_EQ(said, (QStringList{s("Two-factor"), s("<b>Enter the code</b> from your phone.")}));
    // The answers are matched to the questions by position, so fields[0] must belong to the
    // password and fields[1] to the code.
    const QList<TermTextInput *> fields = dialog->findChildren<TermTextInput *>(s("questionField"));
    ASSERT_EQ(fields.size(), 2);
    EXPECT_EQ(fields[0]->lineEdit()->echoMode(), QLineEdit::Password);
    EXPECT_EQ(fields[1]->lineEdit()->echoMode(), QLineEdit::Normal);
    EXPECT_TRUE(fields[0]->lineEdit()->hasFocus());
    expectStays("sshQuestions");

    // Return goes to the next question, and on the last answers them all.
    QTest::keyClicks(fields[0]->lineEdit(), s("pa55"));
    QTest::keyClick(fields[0]->lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(fields[1]->lineEdit()->hasFocus());
    EXPECT_FALSE(answers->has_value());
    QTest::keyClicks(fields[1]->lineEdit(), s("123456"));
    QTest::keyClick(fields[1]->lineEdit(), Qt::Key_Return);
    test::drainEvents(3);
    ASSERT_TRUE(answers->has_value() && answers->value());
    EXPECT_EQ(*answers->value(), (QStringList{s("pa55"), s("123456")}));
    // The typed secrets must be gone from the widgets once handed over. Reading the fields here
    // relies on a closed route being deleted later and not at the moment it closes.
    EXPECT_TRUE(fields[0]->lineEdit()->text().isEmpty() && fields[1]->lineEdit()->text().isEmpty());
    EXPECT_FALSE(shown("sshQuestions"));

    // Cancel answers nothing.
    auto dismissed = start(prompts.answerQuestions(webHost(), asked));
    ASSERT_TRUE(shown("sshQuestions"));
    press("questionsCancel");
    ASSERT_TRUE(dismissed->has_value());
    EXPECT_FALSE(dismissed->value());
}

// Saves a picture of six dialogs in two tones, twelve in all, and checks that the files were
// written. What they look like is not compared.
TEST(SshPromptDialogPictures, EachDialogLightAndDark)
{
    const AppLocalizationsKo l10n;
    for (const Brightness look : {Brightness::light, Brightness::dark}) {
        const QString tone = look == Brightness::light ? s("light") : s("dark");
        // Builders rather than finished dialogs, so that each dialog is made inside the loop once
        // its own themed window exists.
        const std::vector<std::pair<QString, std::function<TermDialog *()>>> dialogs = {
            {s("trust"), [&] { return buildTrustDialog(webHost(), shownKey, l10n); }},
            {s("changed"), [&] { return buildChangedDialog(webHost(), storedKey, shownKey, l10n); }},
            {s("moved"), [&] { return buildMovedDialog(webHost(22), l10n); }},
            {s("password"),
             [&] { return buildSecretDialog(webHost(), SecretKind::password, true, std::nullopt, l10n); }},
            {s("passphrase"),
             [&] { return buildSecretDialog(webHost(), SecretKind::passphrase, false, s("deploy-ed25519"), l10n); }},
            {s("questions"),
             [&] {
                 // No name is set here, so the picture shows a question that comes with an
                 // instruction alone.
                 return buildQuestionsDialog(
                     webHost(),
                     {.instruction = s("Enter the code from your authenticator app."),
                      .questions = {{s("Verification code: "), true}}},
                     l10n);
             }},
        };
        for (const auto &[name, build] : dialogs) {
            test::ThemedHost window(look, {1000, 720});
            window.show();
            // The dialog is pushed straight onto the window, without the prompts or a navigator
            // key, since no answer is needed.
            DialogRoute::push(&window.window, build(), false);
            test::drainEvents(3);
            // The first picture, for example, is called "ssh_trust_light".
            EXPECT_TRUE(
                QFileInfo::exists(test::saveSnapshot(&window.window, u"ssh_" + name + u'_' + tone, QSize(1000, 720))));
        }
    }
}

} // namespace
} // namespace vt::ssh_prompt_dialogs_test
