// The Cloudflare accounts pane over a real connection, the fake Cloudflare API and a real SQLite
// file: the cards, the account page, the guide's navigation and its links.
#include "features/cloud/cf_account.h"

#include "../../app/tunnel/preview_fixture.h"
#include "../../ui/kit_fixture.h"
#include "app/core/services.h"
#include "domain/ports/link_opener.h"
#include "support/snapshot.h"
#include "ui/kit/styled_text.h"
#include "ui/kit/term_button.h"

#include <QPointer>
#include <QTest>
#include <QVBoxLayout>

namespace vt::cf_account_test {
namespace {

using namespace test::previews;

QString q(const char *text)
{
    return QString::fromUtf8(text);
}

class RecordingOpener final : public LinkOpener
{
public:
    QCoro::Task<> open(QUrl uri) override
    {
        opened << uri.toString();
        co_return;
    }
    QStringList opened;
};

class CfAccountTest : public PreviewBookTest
{
protected:
    void SetUp() override
    {
        PreviewBookTest::SetUp();
        if (HasFatalFailure())
            return;
        constexpr ProvisionForm notifying = ProvisionForm::changeNotifying;
        services.provide<CloudflareConnection>(q("CloudflareConnection"), connection.get(), notifying);
        services.provide<ThisMacTunnel>(q("ThisMacTunnel"), tunnel.get(), notifying);
        services.provide<PreviewBook>(q("PreviewBook"), book.get(), notifying);
    }
    void TearDown() override
    {
        delete pane;
        window.reset();
        test::drainEvents();
        PreviewBookTest::TearDown();
    }
    void show(bool guide = false, Brightness look = Brightness::light)
    {
        delete pane;
        window = std::make_unique<test::ThemedHost>(look, QSize(900, 760));
        pane = new CfAccountsPane(services, window->catalogue, guide);
        auto *column = new QVBoxLayout(&window->window);
        column->setContentsMargins(24, 24, 24, 24);
        column->addWidget(pane);
        window->show();
        test::drainEvents(8);
    }
    template<typename T>
    T *view() const
    {
        return qobject_cast<T *>(pane->current());
    }
    void snapshot(const QString &name) { test::saveSnapshot(&window->window, name, window->window.size()); }

    Services services;
    std::unique_ptr<test::ThemedHost> window;
    QPointer<CfAccountsPane> pane;
};

TEST_F(CfAccountTest, CardsAndTheAccountPage)
{
    show();
    snapshot(q("cf_accounts_not_linked_light"));
    link();
    test::drainEvents(8);
    auto *list = view<CfAccountSection>();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->cards().size(), 1);
    QWidget *card = list->cards().front();
    EXPECT_EQ(card->findChild<StyledText *>(q("cfCardPerms"))->text(), q("권한 1/7"));
    EXPECT_EQ(card->findChild<StyledText *>(q("cfCardZones"))->text(), q("도메인 2"));
    snapshot(q("cf_accounts_linked_light"));
    QTest::mouseClick(card, Qt::LeftButton);
    test::drainEvents(8);
    auto *status = view<CfStatus>();
    ASSERT_TRUE(status);
    const QStringList perms = status->permissionLines();
    ASSERT_EQ(perms.size(), 7);
    EXPECT_EQ(perms.front(), q("✓ Zone · Read 도메인 목록 — 꼭 필요"));
    EXPECT_EQ(perms.at(4), q("– Cache Purge · Purge 캐시 지우기 · 처음 쓸 때 확인"));
    snapshot(q("cf_account_status_light"));
    show(false, Brightness::dark);
    snapshot(q("cf_accounts_linked_dark"));
}

TEST_F(CfAccountTest, GuideNavigationAndLinks)
{
    RecordingOpener opener;
    show(true);
    auto *guide = view<CfGuide>();
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->step(), 0);
    EXPECT_FALSE(guide->prevButton());
    ASSERT_TRUE(guide->nextButton() && guide->pasteLink());
    // Without an opener the sign-up link does nothing.
    QTest::mouseClick(guide->findChild<QWidget *>(q("cfSignUp")), Qt::LeftButton);
    snapshot(q("cf_guide_step1_light"));

    services.provide<LinkOpener>(q("LinkOpener"), &opener, ProvisionForm::value, true);
    show(true);
    QTest::mouseClick(view<CfGuide>()->findChild<QWidget *>(q("cfSignUp")), Qt::LeftButton);
    test::drainEvents();
    EXPECT_EQ(opener.opened, QStringList{q("https://dash.cloudflare.com/sign-up")});

    QTest::mouseClick(view<CfGuide>()->pasteLink(), Qt::LeftButton);
    test::drainEvents(8);
    guide = view<CfGuide>();
    ASSERT_TRUE(guide);
    EXPECT_EQ(guide->step(), 7);
    EXPECT_FALSE(guide->nextButton());
    EXPECT_FALSE(guide->pasteLink());
    EXPECT_TRUE(guide->prevButton());
    QStringList texts = guide->lines();
    for (StyledText *t : guide->findChildren<StyledText *>())
        texts << t->text();
    EXPECT_TRUE(texts.join(q("\n")).contains(q("권한 일곱 줄을 하나씩")));
    snapshot(q("cf_guide_step8_light"));
    QTest::mouseClick(guide->findChild<QWidget *>(q("cfStepChip_3")), Qt::LeftButton);
    test::drainEvents(8);
    ASSERT_TRUE(view<CfGuide>());
    EXPECT_EQ(view<CfGuide>()->step(), 3);
    show(true, Brightness::dark);
    snapshot(q("cf_guide_step1_dark"));
}

} // namespace
} // namespace vt::cf_account_test
