/*
 * Checks the dialog that reports the outcome of an update check, and the notices that decide which
 * such dialog is on screen. The dialog tests push an UpdateDialog onto a themed window through
 * DialogRoute, let events run and then read its texts, buttons and route. Links go to a recording
 * opener instead of a browser, and its refuse flag, set before a click, chooses between success
 * and failure. The notices are tried first without a window and then with one, as an answer may
 * arrive before there is a view to show it in.
 */
#include "features/update/update_dialog.h"

#include "../../ui/kit_fixture.h"
#include "app/shell/root_navigator.h"
#include "domain/ports/link_opener.h"
#include "support/async.h"
#include "support/snapshot.h"
#include "support/window_root.h"
#include "ui/kit/dialog_route.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_note.h"

#include <QFileInfo>

#include <gtest/gtest.h>

namespace vt::update_dialog_test {
namespace {

// Opens what it is asked to, or refuses every address.
class RecordingOpener final : public LinkOpener
{
public:
    QCoro::Task<> open(QUrl uri) override
    {
        // The throw happens inside a coroutine, so the caller meets it when it awaits the task,
        // not at the call. A refused address is never recorded.
        if (refuse)
            throw LinkOpenError("no browser");
        opened << uri;
        co_return;
    }
    QList<QUrl> opened;
    bool refuse = false;
};

const AppcastItem kRelease{QStringLiteral("0.3.4"), QStringLiteral("Velmar 터미널 0.3.4"), QUrl(QStringLiteral("https://velmar.app/term/releases/0.3.4"))};

class UpdateDialogTest : public ::testing::Test
{
protected:
    // The dialog keeps a pointer to the fixture's opener, which outlives the host a test declares
    // locally. The events are run so that the dialog is laid out before anyone clicks or takes a
    // snapshot.
    UpdateDialog *openNewer(test::ThemedHost &host, const AppcastItem &release = kRelease)
    {
        auto *dialog = UpdateDialog::newer(host.catalogue, release, QStringLiteral("0.3.3"), &opener);
        DialogRoute::push(&host.window, dialog);
        test::drainEvents(3);
        return dialog;
    }
    RecordingOpener opener;
};

TEST_F(UpdateDialogTest, TheNewerReleaseLooksFinishedInBothLooks)
{
    for (Brightness look : {Brightness::light, Brightness::dark}) {
        // A fresh host for each look, so no dialog from the round before is in the picture.
        test::ThemedHost host(look, QSize(900, 640));
        host.show();
        UpdateDialog *dialog = openNewer(host);
        EXPECT_EQ(dialog->titleText()->text(), QStringLiteral("새 판이 나왔어요"));
        const QString name = look == Brightness::light ? QStringLiteral("update_light") : QStringLiteral("update_dark");
        // Only the writing of the picture is checked here; its pixels are not compared with
        // anything.
        EXPECT_TRUE(QFileInfo::exists(test::saveSnapshot(&host.window, name, QSize(900, 640))));
    }
    for (bool failed : {false, true}) {
        test::ThemedHost host(Brightness::light, QSize(900, 640));
        host.show();
        DialogRoute::push(&host.window, failed
                          ? UpdateDialog::failed(host.catalogue, QStringLiteral("HTTP 503"))
                                                 : UpdateDialog::upToDate(host.catalogue, QStringLiteral("0.3.3")));
        test::drainEvents(3);
        const QString name = failed ? QStringLiteral("update_failed_light") : QStringLiteral("update_current_light");
        EXPECT_TRUE(QFileInfo::exists(test::saveSnapshot(&host.window, name, QSize(900, 640))));
    }
}

TEST_F(UpdateDialogTest, ThePageOpensOnRequestAndAFailureToOpenItStaysInTheDialog)
{
    test::ThemedHost host;
    host.show();
    UpdateDialog *dialog = openNewer(host);
    ASSERT_TRUE(dialog->openButton());

    opener.refuse = true;
    QTest::mouseClick(dialog->openButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return dialog->note()->kind() == TermNoteKind::error; }));
    // The reason after the colon is the opener's own message, passed on to the person.
    EXPECT_EQ(dialog->note()->text(), QStringLiteral("받기 페이지를 열지 못했어요: no browser"));
    // The button must be free again after a failure, since the second try below clicks the same
    // one.
    EXPECT_FALSE(dialog->openButton()->isBusy());
    EXPECT_FALSE(DialogRoute::of(dialog)->isClosed());

    opener.refuse = false;
    // A closed route may delete itself along with its dialog, so it is watched through a guarded
    // pointer, and either outcome counts as closed.
    QPointer<DialogRoute> route = DialogRoute::of(dialog);
    QTest::mouseClick(dialog->openButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return !route || route->isClosed(); }));
    // Exactly one address: the refused try left none behind.
    EXPECT_EQ(opener.opened, QList<QUrl>{kRelease.link});

    // A release without a web page is only told: there is nothing to open.
    UpdateDialog *bare = openNewer(host, AppcastItem{QStringLiteral("0.3.4"), {}, {}});
    EXPECT_FALSE(bare->openButton());
    // The one button left is not for opening a page, so the dialog can't offer a link that doesn't
    // exist.
    EXPECT_EQ(bare->findChildren<TermButton *>().size(), 1);
}

TEST_F(UpdateDialogTest, NoticesShowOneAnswerAtATimeAndTheLastOneBeforeAViewOnceThereIsOne)
{
    RootNavigatorKey key;
    DialogUpdateNotices notices(key, &opener);
    notices.failed(QStringLiteral("HTTP 503"));
    notices.upToDate(QStringLiteral("0.3.3"));
    // Two answers arrived with no view mounted: neither is shown, and the later one takes the
    // earlier one's place, as the kind checked after showPending() confirms.
    EXPECT_FALSE(notices.shown());

    test::ThemedHost host;
    host.show();
    test::WindowRoot root(&host.window);
    key.mount(&root, &host.window);
    notices.showPending();
    ASSERT_TRUE(notices.shown());
    EXPECT_EQ(notices.shown()->kind(), UpdateDialog::Kind::upToDate);
    notices.showPending(); // nothing waits any more
    notices.newer(kRelease, QStringLiteral("0.3.3"));
    // Guarded, because the next notice replaces this dialog and may delete it.
    QPointer<UpdateDialog> first = notices.shown();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind(), UpdateDialog::Kind::newer);
    notices.failed(QStringLiteral("HTTP 500"));
    ASSERT_TRUE(notices.shown());
    EXPECT_EQ(notices.shown()->kind(), UpdateDialog::Kind::failed);
    EXPECT_EQ(notices.shown()->note()->text(), QStringLiteral("HTTP 500"));
    int open = 0;
    // A closed route can remain a child of the window until it is deleted, so only those still
    // open are counted. Three dialogs were shown, and one may be open.
    for (DialogRoute *route : host.window.findChildren<DialogRoute *>())
        open += route->isClosed() ? 0 : 1;
    EXPECT_EQ(open, 1);
    // The key lets go of the root before the root and the window are destroyed at the end of the
    // test.
    key.unmount(&root);
}

} // namespace
} // namespace vt::update_dialog_test
