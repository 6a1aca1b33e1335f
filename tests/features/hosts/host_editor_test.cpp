// The host editor over a signed-in app instance: what it stores is read back through the host book.
#include "features/hosts/host_editor.h"

#include "features/hosts/host_form_parts.h"
#include "hosts_dialog_fixture.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/tag_chip.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"
#include "ui/kit/term_text_area.h"
#include "ui/kit/term_text_input.h"

#include <QLineEdit>
#include <QScrollBar>
#include <QTest>

namespace vt::host_editor_test {
namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Editors are opened on the window with open(), filled through their own inputs and closed by
// saving. Checks read the book afterwards instead of the editor, which no longer exists once a
// save has succeeded.
class HostEditorTest : public test::HostsDialogTest
{
protected:
    // Without a host the editor starts a new one; with a host it edits that copy, and the book is
    // unchanged until save.
    HostEditor *open(std::optional<Host> host = std::nullopt)
    {
        return push(new HostEditor(book(), services, window->catalogue, std::move(host), std::nullopt));
    }
    // Saves and waits for the dialog to close (true) or for the attempt to end with it open.
    bool saveAndClose(HostEditor *editor)
    {
        // A successful save deletes the dialog, so the raw pointer may dangle after this; callers
        // must not use `editor` again once this returns true.
        QPointer<HostEditor> alive(editor);
        editor->save();
        // `alive` is tested first, so isBusy() is not called on a deleted editor.
        test::spinUntil([&] { return !alive || !alive->isBusy(); });
        // The dialog may go slightly after it stops being busy; these events let that happen
        // before the result is read.
        test::drainEvents(3);
        return !alive;
    }
    void fill(HostEditor *e, const char *name, const char *address, const char *port, const char *user)
    {
        e->nameInput()->setText(s(name));
        e->addressInput()->setText(s(address));
        e->portInput()->setText(s(port));
        e->userInput()->setText(s(user));
    }
    // Dereferences without a check, so the id must be in the book.
    Host stored(const QString &id) { return *book().host(id); }
};

TEST_F(HostEditorTest, ANewHostIsCheckedThenStoredWithItsPasswordAsTyped)
{
    HostEditor *editor = open();
    EXPECT_TRUE(editor->passwordField()->isHidden()) << "saving the password starts off";
    // The space makes the address invalid and the port is not a number. Both faults are in one
    // form, so the test sees that they are flagged together.
    fill(editor, "web", "a b", "abc", "root");
    EXPECT_FALSE(saveAndClose(editor));
    EXPECT_TRUE(book().hosts().isEmpty());
    // Text that is no number becomes 0, which lies outside 1 to 65535 and is therefore flagged
    // like a port out of range.
    EXPECT_EQ(editor->draft().port, 0);
    EXPECT_EQ(editor->flagged(), (QList<HostFieldError>{HostFieldError::address, HostFieldError::port}));
    EXPECT_TRUE(editor->portInput()->hasError());
    EXPECT_TRUE(editor->addressInput()->hasError());
    EXPECT_TRUE(editor->errorNote()->isVisibleTo(editor));
    EXPECT_EQ(editor->errorNote()->text(),
              s("이름 · 주소 · 포트(1~65535) · 사용자 · (키 인증이면) 키를 확인해 주세요."));

    // Putting a field right clears its mark at once; all right clears the note.
    editor->addressInput()->setText(s(" 10.0.0.5 "));
    EXPECT_FALSE(editor->addressInput()->hasError());
    EXPECT_TRUE(editor->portInput()->hasError());
    // Empty, one above the range and one below it; the mark has to stay for these three.
    for (const char *bad : {"", "65536", "0"}) {
        editor->portInput()->setText(s(bad));
        EXPECT_TRUE(editor->portInput()->hasError()) << bad;
    }
    editor->portInput()->setText(s(" 2222 "));
    EXPECT_FALSE(editor->portInput()->hasError());
    EXPECT_FALSE(editor->errorNote()->isVisibleTo(editor));

    editor->setSavePassword(true);
    EXPECT_TRUE(editor->passwordField()->isVisibleTo(editor));
    // Unlike the address and the port, the password keeps its blanks, since they may be part of
    // it.
    editor->passwordField()->input()->setText(s("  pw  "));
    // Taken before saving, because the editor is gone once the save succeeds.
    const QString id = editor->draft().id;
    ASSERT_TRUE(saveAndClose(editor));
    // Reads the stored item itself and not the book, so the JSON names and types are checked too:
    // the port is a number, not text.
    const Json data = app->items->item(id)->data.value();
    EXPECT_EQ(data["port"], 2222);
    EXPECT_EQ(data["password"], "  pw  ");
    EXPECT_EQ(data["address"], "10.0.0.5");
}

TEST_F(HostEditorTest, AStoredPasswordStaysUnseenUntilChangedOrDropped)
{
    // Fields the form does not edit are set as well, so the comparison of whole hosts below shows
    // whether a save loses one of them.
    Host web;
    web.id = s("h1");
    web.name = s("web");
    web.address = s("10.0.0.1");
    web.username = s("root");
    web.password = s("s3cret");
    web.tags = {s("db")};
    web.source = HostSource{s("123456789012"), s("ap-northeast-2"), s("i-0abc"), std::nullopt};
    web.kestrow = KestrowRef{s("p-today"), s("ENV-2")};
    web.addressChangedAt = Instant::fromMillis(5000);
    web.aiAccount = AiAccount{s("agent"), HostAuth::password, std::nullopt, s("ai-pw")};
    test::await(book().saveHost(web));

    // Saved untouched: everything kept, the stored password included.
    HostEditor *editor = open(stored(s("h1")));
    // The editor remembers that a password is stored without putting it in the field; an empty
    // field with keeps() true therefore means "unchanged", not "no password".
    EXPECT_TRUE(editor->passwordField()->keeps());
    EXPECT_TRUE(editor->passwordField()->input()->text().isEmpty());
    ASSERT_TRUE(saveAndClose(editor));
    EXPECT_EQ(stored(s("h1")), web);

    // Moving the host warns; "바꾸기" with nothing typed drops the password; clearing the AI user
    // drops the AI account; source, link and stamp are the book's business.
    editor = open(stored(s("h1")));
    EXPECT_FALSE(editor->movedNote()->isVisibleTo(editor));
    editor->portInput()->setText(s("2200"));
    EXPECT_TRUE(editor->movedNote()->isVisibleTo(editor));
    EXPECT_EQ(editor->movedNote()->text(),
              s("주소 · 포트를 바꾸면 다음 접속 때 저장된 비밀번호를 보내기 전에 한 번 더 확인해요."));
    // Back at the old port the host has not moved, so the stamp of 5000 checked below has to
    // survive the save.
    editor->portInput()->setText(s("22"));
    QTest::mouseClick(editor->passwordField()->changeButton(), Qt::LeftButton);
    // From here an empty field means that there is no password, where a moment ago it meant that
    // the stored one stays.
    EXPECT_FALSE(editor->passwordField()->keeps());
    // Blanks alone count as an empty user name.
    editor->aiUserInput()->setText(s("  "));
    ASSERT_TRUE(saveAndClose(editor));
    Host after = stored(s("h1"));
    EXPECT_EQ(after.password, std::nullopt);
    EXPECT_EQ(after.aiAccount, std::nullopt);
    EXPECT_EQ(after.source, web.source);
    EXPECT_EQ(after.kestrow, web.kestrow);
    EXPECT_EQ(after.addressChangedAt, web.addressChangedAt);
    // Without an AI account the key is left out of the JSON altogether.
    EXPECT_FALSE(stored(s("h1")).toJson().contains("ai_account"));

    // Switching to a key drops a stored password too.
    Host again = after;
    // The previous save dropped the password, so it is put back to give the switch to a key
    // something to drop.
    again.password = s("s3cret");
    test::await(book().saveHost(again));
    editor = open(stored(s("h1")));
    editor->chooseAuth(HostAuth::key);
    // The failed save leaves this editor open, and the steps below go on with it.
    EXPECT_FALSE(saveAndClose(editor)) << "a key login needs a key";
    EXPECT_EQ(editor->flagged(), QList<HostFieldError>{HostFieldError::key});
    EXPECT_EQ(editor->keyPicker()->noKeysLine()->style().color, Tokens::c(editor).danger);
    SshKey key;
    key.id = s("k1");
    key.name = s("home");
    key.type = s("ed25519");
    // Saved while the editor is open, so the key can be chosen without opening it again.
    test::await(book().saveKey(key));
    editor->chooseKey(s("k1"));
    ASSERT_TRUE(saveAndClose(editor));
    EXPECT_EQ(stored(s("h1")).password, std::nullopt);
    EXPECT_EQ(stored(s("h1")).keyId, s("k1"));
}

TEST_F(HostEditorTest, TagsAreNormalisedOnceEachAndCappedAtTwenty)
{
    QStringList tags;
    // The input reports a changed list through the callback and the test hands it back with
    // apply(), as the form would. Skipping apply() would leave the input working from an outdated
    // list.
    auto *input = new TagInput(window->catalogue, {}, {s("web"), s("Web-Server"), s("db")},
                               [&](const QStringList &t) { tags = t; });
    input->setParent(&window->window);
    input->show();
    const auto apply = [&] { input->setTags(tags, {s("web"), s("Web-Server"), s("db")}); };
    struct Case {
        const char *typed;
        bool enter;
        QStringList after;
    };
    // The cases build on each other. "#Web  Server" loses its "#" and the run of blanks becomes
    // one hyphen. "web-server" differs from it in case alone and is not added. A comma ends a tag
    // without Return, and a lone comma adds nothing. The last text has 31 characters and is cut to
    // 30.
    const Case cases[] = {
        {"#Web  Server", true, {s("Web-Server")}},
        {"web-server", true, {s("Web-Server")}},
        {"db,", false, {s("Web-Server"), s("db")}},
        {",", false, {s("Web-Server"), s("db")}},
        {"abcdefghijklmnopqrstuvwxyz01234", true, {s("Web-Server"), s("db"), s("abcdefghijklmnopqrstuvwxyz0123")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit *field = input->field();
        field->setFocus();
        if (c.enter) {
            field->setText(s(c.typed));
            QTest::keyClick(field, Qt::Key_Return);
        } else {
            // Typed key by key, since the comma has to act while typing; setText() above sends no
            // key events.
            QTest::keyClicks(field, s(c.typed));
        }
        apply();
        EXPECT_EQ(tags, c.after);
        EXPECT_TRUE(field->text().isEmpty());
    }
    // Suggestions leave out chosen tags and follow what is typed.
    input->field()->setFocus();
    // Of the three known tags, "Web-Server" and "db" are already chosen.
    EXPECT_EQ(input->suggestions(), QStringList{s("web")});
    input->field()->setText(s("x"));
    EXPECT_TRUE(input->suggestions().isEmpty());
    input->field()->clear();

    // Three tags are there, so this adds t3 to t19. apply() runs inside the loop so that the input
    // sees its new count before the next add.
    for (int i = int(tags.size()); i < TagInput::maxTags; ++i) {
        input->add(QStringLiteral("t%1").arg(i));
        apply();
    }
    EXPECT_EQ(tags.size(), TagInput::maxTags);
    EXPECT_TRUE(input->field()->isHidden());
    EXPECT_TRUE(input->limitLine()->isVisibleTo(input));
    EXPECT_EQ(input->limitLine()->text(), s("태그는 20개까지예요."));
    // Added in code, past the hidden field: the limit has to hold in add() too.
    input->add(s("one-more"));
    EXPECT_EQ(tags.size(), TagInput::maxTags);
    // Removing one brings the field back.
    auto chips = input->findChildren<TagChip *>(QStringLiteral("tagChip"));
    ASSERT_FALSE(chips.isEmpty());
    QTest::mouseClick(chips.first()->removeButton(), Qt::LeftButton);
    apply();
    EXPECT_EQ(tags.size(), TagInput::maxTags - 1);
    EXPECT_FALSE(input->field()->isHidden());
    // The callback refers to the local `tags`, so the input must go before this function returns;
    // the window would keep it longer.
    delete input;
}

TEST_F(HostEditorTest, AFailedStoreKeepsTheDialogAndWhatWasTyped)
{
    HostEditor *editor = open();
    fill(editor, "web", "10.0.0.1", "22", "root");
    editor->memoBox()->setText(s("memo\nline"));
    // With the item store stopped, a form that is valid in itself still cannot be saved.
    test::await(app->items->stop());
    EXPECT_FALSE(saveAndClose(editor));
    // No longer busy, so the user can try again with what was typed.
    EXPECT_FALSE(editor->isBusy());
    EXPECT_EQ(editor->failure(), s("보관함이 열리지 않았다"));
    EXPECT_EQ(editor->nameInput()->text(), s("web"));
    EXPECT_EQ(editor->memoBox()->text(), s("memo\nline"));
    EXPECT_TRUE(book().hosts().isEmpty());
}

TEST_F(HostEditorTest, Snapshots)
{
    SshKey key;
    key.id = s("k1");
    key.name = s("home");
    key.type = s("ed25519");
    // The key goes in first, because the host's AI account refers to it by id.
    test::await(book().saveKey(key));
    Host web;
    web.id = s("h1");
    web.name = s("web-1");
    web.address = s("10.0.0.1");
    web.username = s("deploy");
    web.password = s("s3cret");
    web.grade = ServerGrade::staging;
    web.tags = {s("web"), s("seoul"), s("nginx")};
    web.memo = s("nginx 앞단 · 배포는 금요일 피하기");
    web.aiAccount = AiAccount{s("agent"), HostAuth::key, s("k1"), std::nullopt};
    test::await(book().saveHost(web));
    for (Brightness look : {Brightness::light, Brightness::dark}) {
        openWindow(look);
        HostEditor *editor = open(stored(s("h1")));
        // Differs from the stored address while a password is stored, so the warning about moving
        // shows in the picture.
        editor->addressInput()->setText(s("10.0.0.9"));
        test::drainEvents(5);
        snapshot(look == Brightness::light ? s("host_editor_light") : s("host_editor_dark"));
        // The lower half: the AI account, the memo and the notes.
        auto *scroll = editor->findChild<FormScroll *>();
        ASSERT_TRUE(scroll);
        scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum());
        test::drainEvents(3);
        snapshot(look == Brightness::light ? s("host_editor_end_light") : s("host_editor_end_dark"));
        // Suggestions under the tags while the field has the focus.
        Host other = web;
        other.id = s("h2");
        other.tags = {s("ws-prod"), s("worker")};
        // Saved while the editor is open: the tags of the new host have to reach the suggestions
        // without reopening it.
        test::await(book().saveHost(other));
        editor->tagInput()->field()->setFocus();
        QTest::keyClicks(editor->tagInput()->field(), s("w"));
        test::drainEvents(5);
        // The order is alphabetical, not as stored, and "web" is left out because the host already
        // has it.
        EXPECT_EQ(editor->tagInput()->suggestions(), (QStringList{s("worker"), s("ws-prod")}));
        snapshot(look == Brightness::light ? s("host_editor_tags_light") : s("host_editor_tags_dark"));
        // Removed again so that the second look starts from the same book as the first.
        test::await(book().deleteHost(s("h2")));
        DialogRoute::pop(editor);
        openWindow(look);
        editor = open();
        // Saving the empty form puts the error marks in the picture; it stores nothing, so the
        // book stays as it was.
        editor->save();
        test::drainEvents(5);
        snapshot(look == Brightness::light ? s("host_editor_new_light") : s("host_editor_new_dark"));
    }
}

} // namespace
} // namespace vt::host_editor_test
