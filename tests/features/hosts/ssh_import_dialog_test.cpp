// The ~/.ssh/config import dialog over a real host book: what it says with no config, the checks
// (only importable rows take one), the grade and the import of the checked hosts.
#include "features/hosts/ssh_import_dialog.h"

#include "hosts_dialog_fixture.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"
#include "ui/kit/term_check_line.h"
#include "ui/kit/term_segmented.h"

#include <QTest>

namespace vt::ssh_import_dialog_test {
namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

SshImportCandidate candidate(const char *id, const char *name, SshImportState state = SshImportState::ready)
{
    SshImportCandidate c;
    c.host.id = s(id);
    c.host.name = s(name);
    c.host.address = s(name) + s(".example");
    c.host.username = s("me");
    c.state = state;
    return c;
}

class SshImportDialogTest : public test::HostsDialogTest
{
};

TEST_F(SshImportDialogTest, WithoutAConfigItSaysSoAndImportsNothing)
{
    auto *dialog = push(new SshImportDialog(services, window->catalogue));
    EXPECT_EQ(dialog->message()->text(), s("~/.ssh/config 파일이 없어요. ssh 설정에 적어 둔 호스트를 여기로 가져올 수 있어요."));
    EXPECT_FALSE(dialog->rows()->isVisible());
    EXPECT_FALSE(dialog->importButton()->hasCallback());
}

TEST_F(SshImportDialogTest, ChecksOnlyImportableRowsAndStoresTheCheckedOnesWithTheGrade)
{
    auto *dialog = push(new SshImportDialog(services, window->catalogue));
    SshImportCandidate keyed = candidate("h1", "web");
    keyed.host.auth = HostAuth::key;
    keyed.host.keyId = s("k-new");
    keyed.newKey = SshKey{s("k-new"), s("id_ed25519"), s("ed25519"), s("PRIVATE\n"), std::nullopt, s("ssh-ed25519 AAAA"), std::nullopt};
    keyed.keyName = s("id_ed25519");
    SshImportCandidate unreadable = candidate("h3", "lab");
    unreadable.keyUnreadable = true;
    dialog->showPlan({s("/home/me/.ssh/config"), true,
                      {keyed, candidate("h2", "db", SshImportState::present), unreadable,
                       candidate("h4", "inner", SshImportState::viaProxy)}});
    test::drainEvents(2);
    EXPECT_EQ(dialog->message()->text(), s("호스트 4개 중 2개를 더할 수 있어요"));
    EXPECT_EQ(dialog->model()->detail(0), s("me@web.example:22 · 키 id_ed25519 · 새로 보관"));
    EXPECT_EQ(dialog->model()->detail(1), s("me@db.example:22 · 이미 있어요"));
    EXPECT_EQ(dialog->model()->detail(2), s("me@lab.example:22 · 키 파일을 읽지 못해 비밀번호로 접속해요"));
    EXPECT_EQ(dialog->importButton()->label(), s("2개 가져오기"));
    EXPECT_TRUE(dialog->allLine()->value());
    snapshot(QStringLiteral("hosts-ssh-import-light"));

    // A row that cannot be imported takes no check; the others toggle, "모두" follows.
    const auto clickRow = [&](int row) {
        const QRect r = dialog->rows()->visualRect(dialog->model()->index(row));
        QTest::mouseClick(dialog->rows()->viewport(), Qt::LeftButton, {}, r.center());
        test::drainEvents(1);
    };
    clickRow(1);
    EXPECT_FALSE(dialog->model()->isChecked(1));
    clickRow(2);
    EXPECT_FALSE(dialog->model()->isChecked(2));
    EXPECT_FALSE(dialog->allLine()->value());
    EXPECT_EQ(dialog->importButton()->label(), s("1개 가져오기"));
    QTest::mouseClick(dialog->allLine(), Qt::LeftButton);
    EXPECT_EQ(dialog->model()->checkedCount(), 2);
    QTest::mouseClick(dialog->allLine(), Qt::LeftButton);
    EXPECT_EQ(dialog->model()->checkedCount(), 0);
    EXPECT_FALSE(dialog->importButton()->hasCallback());
    clickRow(0);

    QTest::mouseClick(dialog->gradeControl()->segment(2), Qt::LeftButton); // 개발
    QTest::mouseClick(dialog->importButton(), Qt::LeftButton);
    ASSERT_TRUE(test::spinUntil([&] { return book().host(s("h1")).has_value(); }));
    const Host stored = *book().host(s("h1"));
    EXPECT_EQ(stored.grade, ServerGrade::development);
    EXPECT_EQ(stored.keyId, s("k-new"));
    EXPECT_EQ(book().key(s("k-new"))->name, s("id_ed25519"));
    EXPECT_FALSE(book().host(s("h3")));
    EXPECT_TRUE(test::spinUntil([&] { return !window->window.findChild<SshImportDialog *>(); }));
}

} // namespace
} // namespace vt::ssh_import_dialog_test
