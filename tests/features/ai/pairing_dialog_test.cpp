/*
 * Checks the dialog that asks a person whether a client program may connect, and the prompt that
 * turns that dialog into a yes or no. Three small builders supply the client descriptions:
 * unsigned, run by an interpreter, and signed by a team. The dialog tests read labels, notes and
 * button kinds straight from a built dialog, while the prompt tests run a question as a detached
 * coroutine and watch a shared completer for its answer. A prompt needs a mounted navigator key to
 * show anything, so the fixture leaves mounting to the test, which asks once before it.
 */
#include "features/ai/pairing_dialog.h"

#include "../../ui/kit_fixture.h"
#include "domain/async/detached.h"
#include "support/async.h"
#include "support/snapshot.h"
#include "support/window_root.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"

#include <QFileInfo>
#include <QLabel>
#include <QLoggingCategory>

#include <gtest/gtest.h>

namespace vt::pairing_dialog_test {
namespace {

// Handed to detach() together with the question's coroutine, which no caller awaits.
Q_LOGGING_CATEGORY(lcTest, "vt.test.pairing")

ExecInfo unsignedClient()
{
    // The signature fields keep their defaults, which is what makes this client unsigned. The
    // other builders and the label cases vary from this one.
    ExecInfo info;
    info.path = QStringLiteral("/home/dev/build/tests/vt_mcp_test_client");
    info.sha256 = QString(64, QLatin1Char('a'));
    return info;
}

ExecInfo nodeClient()
{
    // Differs from the unsigned client in path and hash alone, so the interpreter note and the
    // changed button label must follow from those.
    ExecInfo info;
    info.path = QStringLiteral("/usr/local/bin/node");
    info.sha256 = QString(64, QLatin1Char('b'));
    return info;
}

ExecInfo teamSigned()
{
    // Path and hash stay those of the unsigned client, so any difference in the dialog comes from
    // the signature fields.
    ExecInfo info = unsignedClient();
    info.isSigned = true;
    info.valid = true;
    info.team = QStringLiteral("T1");
    info.identifier = QStringLiteral("com.example.agent");
    return info;
}

TEST(SignatureLabel, NamesEachKindOfSignature)
{
    const AppLocalizationsKo l10n;
    // The variants build on each other: badSig is signed but not valid, adhoc adds valid and
    // adhoc, and validNoTeam takes adhoc away again. That last one is signed and valid yet names
    // no team, and it must read the same as no signature.
    ExecInfo badSig = unsignedClient();
    badSig.isSigned = true;
    ExecInfo adhoc = badSig;
    adhoc.valid = true;
    adhoc.adhoc = true;
    ExecInfo validNoTeam = adhoc;
    validNoTeam.adhoc = false;
    const struct {
        ExecInfo info;
        const char *label;
    } cases[] = {
        {unsignedClient(), "서명 없음"}, {badSig, "서명이 맞지 않음"},     {adhoc, "임시 서명 (개발자 확인 없음)"},
        {validNoTeam, "서명 없음"},      {teamSigned(), "패키지 T1 (확인됨)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(signatureLabel(l10n, c.info), QString::fromUtf8(c.label)) << c.label;
}

TEST(PairingDialog, AnUnsignedClientIsShownWithItsNameAsTypedAndAWarning)
{
    test::ThemedHost host;
    host.show();
    // The name is chosen by the client, so markup in it must appear as typed. If it were read as
    // rich text, the label would show a bold x instead of the tags.
    auto *dialog = new PairingDialog(host.catalogue, QStringLiteral("<b>x</b>"), unsignedClient());
    DialogRoute::push(&host.window, dialog, false);
    test::drainEvents(3);

    EXPECT_EQ(dialog->titleText()->text(), QStringLiteral("AI 가 연결을 요청해요"));
    EXPECT_EQ(dialog->maxWidth(), 560);
    EXPECT_EQ(dialog->nameText()->text(), QStringLiteral("<b>x</b>"));
    EXPECT_EQ(dialog->nameText()->style().font().weight(), QFont::Bold);
    EXPECT_EQ(dialog->pathText()->textFormat(), Qt::PlainText);
    EXPECT_EQ(dialog->pathText()->text(), QStringLiteral("/home/dev/build/tests/vt_mcp_test_client"));
    EXPECT_EQ(dialog->pathText()->font().family(), QStringLiteral("D2Coding"));
    EXPECT_EQ(dialog->pathText()->font().pixelSize(), 13);
    // Selectable, so the path can be copied and looked up before answering.
    EXPECT_TRUE(dialog->pathText()->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
    // The path takes the danger colour here because the client is unsigned.
    EXPECT_EQ(dialog->pathText()->palette().color(QPalette::WindowText), Tokens::c(dialog).danger);
    EXPECT_EQ(dialog->signatureText()->text(), QStringLiteral("서명 없음"));
    ASSERT_TRUE(dialog->badSignature());
    ASSERT_TRUE(dialog->signatureNote());
    EXPECT_EQ(dialog->signatureNote()->text(),
              QStringLiteral("실행 파일이 서명되지 않았거나 서명이 맞지 않아요. 직접 띄운 게 아니라면 거절하세요."));
    EXPECT_FALSE(dialog->interpreterNote());
    // The body text saying what allowing grants is left out when the signature is bad; the signed
    // client further down does have it.
    EXPECT_FALSE(dialog->findChild<StyledText *>(QStringLiteral("pairingBody")));
    EXPECT_EQ(dialog->allowButton()->label(), QStringLiteral("허용"));
    // Allow stays enabled for an unsigned client but loses the primary look, so the dialog does
    // not steer towards it.
    EXPECT_EQ(dialog->allowButton()->resolvedKind(), TermButtonKind::normal);
    EXPECT_TRUE(dialog->allowButton()->isEnabled());
    EXPECT_EQ(dialog->denyButton()->label(), QStringLiteral("거절"));

    // A path is "알 수 없음" when the runner had none.
    ExecInfo pathless = unsignedClient();
    pathless.path.reset();
    // Built without a route, since its texts can be read before it is ever shown.
    PairingDialog bare(host.catalogue, QStringLiteral("c"), pathless);
    EXPECT_EQ(bare.pathText()->text(), QStringLiteral("알 수 없음"));
}

TEST(PairingDialog, AnInterpreterIsAllowedForThisConnectionOnlyAndASignedClientGetsThePrimaryButton)
{
    const AppLocalizationsKo l10n;
    PairingDialog node(l10n, QStringLiteral("sdk-test"), nodeClient());
    ASSERT_TRUE(node.interpreterNote());
    EXPECT_EQ(node.interpreterNote()->kind(), TermNoteKind::warn);
    EXPECT_EQ(node.interpreterNote()->text(),
              QStringLiteral("해석기(node)로 도는 프로그램이에요. 같은 해석기로 도는 다른 스크립트와 가릴 수 없어서, "
                             "허용해도 이번 연결에만 쓰고 기억하지 않아요."));
    // The label itself states the limit: an interpreter's approval covers this connection and is
    // not remembered.
    EXPECT_EQ(node.allowButton()->label(), QStringLiteral("이번 연결만 허용"));

    PairingDialog team(l10n, QStringLiteral("agent"), teamSigned());
    EXPECT_FALSE(team.badSignature());
    EXPECT_FALSE(team.signatureNote());
    // The signature line is the label followed by the identifier, joined with a middle dot.
    EXPECT_EQ(team.signatureText()->text(), QStringLiteral("패키지 T1 (확인됨) · com.example.agent"));
    EXPECT_EQ(team.allowButton()->resolvedKind(), TermButtonKind::primary);
    const auto *body = team.findChild<StyledText *>(QStringLiteral("pairingBody"));
    ASSERT_TRUE(body);
    EXPECT_EQ(
        body->text(),
        QStringLiteral("허용하면 이 AI 는 이 기기의 velmar-term 도구를 쓸 수 있어요. 운영 서버는 작업 신청이 필요해요."));
}

TEST(PairingDialog, LooksFinishedInBothLooks)
{
    // Two looks times two clients gives four pictures, named for example pairing_interpreter_dark.
    // The check is that each file was written; the pixels are not compared.
    for (Brightness look : {Brightness::light, Brightness::dark}) {
        for (bool interpreter : {false, true}) {
            test::ThemedHost host(look, QSize(900, 640));
            host.show();
            DialogRoute::push(
                &host.window,
                new PairingDialog(host.catalogue, interpreter
                                  ? QStringLiteral("sdk-test")
                                                   : QStringLiteral("claude-code"),
                                                                    interpreter ? nodeClient() : unsignedClient()),
                                  false);
            test::drainEvents(3);
            const QString name = QStringLiteral("pairing_%1_%2") .arg(
                interpreter ? QStringLiteral("interpreter")
                            : QStringLiteral("client"), look == Brightness::light ? QStringLiteral("light")
                                                                                  : QStringLiteral("dark"));
            EXPECT_TRUE(QFileInfo::exists(test::saveSnapshot(&host.window, name, QSize(900, 640))));
        }
    }
}

// Member order matters: root is built on the host's window and prompt on the key, so each is
// declared after what it uses and destroyed before it. TearDown unmounts the key while root still
// exists.
class DialogPairingPromptTest : public ::testing::Test
{
protected:
    void SetUp() override { host.show(); }
    void TearDown() override { key.unmount(&root); }

    // Starts a question; the returned completer holds its answer once given.
    std::shared_ptr<Completer<bool>> ask(std::shared_ptr<Completer<void>> closed)
    {
        // Shared between the test and the detached coroutine, so the completer lives as long as
        // either needs it.
        auto answer = std::make_shared<Completer<bool>>();
        detach(answerInto(prompt.ask(QStringLiteral("claude"), closed, unsignedClient()), answer), lcTest());
        test::drainEvents(3);
        return answer;
    }
    // Static with by-value parameters, so the coroutine frame owns what it uses and holds no
    // pointer to the fixture.
    static QCoro::Task<> answerInto(QCoro::Task<bool> asking, std::shared_ptr<Completer<bool>> answer)
    {
        const bool allowed = co_await asking;
        answer->complete(allowed);
    }

    test::ThemedHost host;
    RootNavigatorKey key;
    test::WindowRoot root{&host.window};
    DialogPairingPrompt prompt{key};
};

TEST_F(DialogPairingPromptTest, TheButtonsAnswerAndNothingElseClosesTheQuestionButTheConnectionsEnd)
{
    // No view mounted: refused without a dialog.
    auto unmounted = ask(std::make_shared<Completer<void>>());
    ASSERT_TRUE(unmounted->isCompleted());
    EXPECT_FALSE(test::await(unmounted->wait()));
    // Mounted after the first question on purpose; from here on a question has somewhere to show
    // its dialog.
    key.mount(&root, &host.window);

    for (bool allow : {true, false}) {
        auto closed = std::make_shared<Completer<void>>();
        auto answer = ask(closed);
        PairingDialog *dialog = prompt.shown();
        ASSERT_TRUE(dialog);
        // Neither Escape nor the barrier closes it.
        QTest::keyClick(DialogRoute::of(dialog), Qt::Key_Escape);
        QTest::mouseClick(DialogRoute::of(dialog), Qt::LeftButton, {}, QPoint(5, 5));
        test::drainEvents(3);
        // Compares the pointer, so a dialog that closed and was replaced by a new one would fail
        // too.
        ASSERT_EQ(prompt.shown(), dialog);
        QTest::mouseClick(allow ? dialog->allowButton() : dialog->denyButton(), Qt::LeftButton);
        ASSERT_TRUE(test::spinUntil([&] { return answer->isCompleted(); }));
        EXPECT_EQ(test::await(answer->wait()), allow);
        EXPECT_FALSE(prompt.shown());
        closed->complete(); // after the answer: nothing left to close
        // Gives a late reaction to the closed connection the chance to run before the next round
        // asks again.
        test::drainEvents(3);
    }

    // The connection ends while the question is on screen: the dialog goes, as refused.
    auto closed = std::make_shared<Completer<void>>();
    auto answer = ask(closed);
    ASSERT_TRUE(prompt.shown());
    closed->complete();
    ASSERT_TRUE(test::spinUntil([&] { return answer->isCompleted(); }));
    EXPECT_FALSE(test::await(answer->wait()));
    EXPECT_FALSE(prompt.shown());
}

} // namespace
} // namespace vt::pairing_dialog_test
