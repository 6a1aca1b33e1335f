/*
 * Builds the AWS services on top of a signed-in app and points their client at a fake AWS server.
 * Each service holds on to ones made before it, so set-up goes from the app to the accounts, the
 * EC2 book, the store and the openings, and tear-down takes the books apart before the app. A case
 * links an account by saving it as a synced item, then drives the books and can read the resulting
 * work log back from the account service.
 */
#pragma once
// One signed-in app instance with the AWS services of start-up in front of the fake AWS service:
// the accounts, the EC2 book and the SSH openings over the real database file.

#include "app/cloud/aws_accounts.h"
#include "app/cloud/ec2_book.h"
#include "app/cloud/ssh_opening_book.h"
#include "data/local/sql_ssh_opening_store.h"
#include "data/remote/aws_client.h"
#include "support/app_instance.h"
#include "support/aws_printers.h"
#include "support/fake_aws.h"

namespace vt::test {

// The fake knows this key pair because set-up registers it, and linked accounts carry the same
// one; the two must match.
inline const std::string kEc2KeyId = "AKIAEC2BOOK000001234";
inline const std::string kEc2Secret = "ec2-fake-secret";
inline const QString kAwsAccount = QStringLiteral("123456789012");

class Ec2Fixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(service.start());
        // The fake was already started while the members were built; a failure there can only be
        // reported here.
        ASSERT_TRUE(fakeStarted);
        fake.registerKey(kEc2KeyId, kEc2Secret);
        app = std::make_unique<AppInstance>(service, browser, clock);
        app->startWithNewVault();
        accounts = std::make_unique<AwsAccounts>(*app->items, client, clock);
        ec2 = std::make_unique<Ec2Book>(*accounts, client, *app->hosts, clock);
        // The store uses the app's own database, so an opening book built later in the same case
        // finds what an earlier one saved.
        store = std::make_unique<SqlSshOpeningStore>(*app->foundation.database);
        openBook();
    }
    void TearDown() override
    {
        // The opening book refers to the EC2 book and the accounts, so it goes first. Pending
        // events are drained while the app still exists.
        openings.reset();
        ec2.reset();
        accounts.reset();
        drainEvents();
        app.reset();
    }

    // A new opening book, as a restart builds it.
    void openBook()
    {
        ItemSync *items = app->items.get();
        openings = std::make_unique<SshOpeningBook>(
            [items]() -> std::optional<QString> {
                // Signed out, there is no account id to give. The account is asked for at each
                // call, so a later sign-in or sign-out is seen.
                return items->account() ? std::optional(items->account()->id) : std::nullopt;
            },
            *accounts, client, QStringLiteral("dev box"), *ec2, *app->hosts, *store, clock);
        // The work log is attached after construction, so each newly built book needs it set
        // again.
        openings->logs = app->logs.get();
    }

    // Links AWS account `kAwsAccount` under the item id with these regions.
    AwsAccountLink link(const QString &id, QStringList regions, const QString &name = {},
                        QMap<QString, QString> groupChoice = {})
    {
        AwsAccountLink account{id,
                               QString::fromStdString(kEc2KeyId),
                               QString::fromStdString(kEc2Secret),
                               kAwsAccount,
                               {},
                               name,
                               std::move(regions),
                               {},
                               std::move(groupChoice),
                               std::nullopt};
        // Saved through item sync like a real link, so the accounts service picks it up from the
        // items.
        await(app->items->save(ItemKind::awsAccount, id, account.toJson()));
        EXPECT_TRUE(accounts->account(id));
        return *accounts->account(id);
    }

    // The work-log entries of a type, oldest first, as the service keeps them.
    std::vector<WorkLogEvent> logged(WorkLogType type) const
    {
        // Syncs first, so entries still waiting in the app reach the service before they are read.
        await(app->logs->syncNow());
        std::vector<WorkLogEvent> out;
        for (const WorkLogEvent &e : await(app->logs->events(100)).events) {
            if (e.type == type)
                out.insert(out.begin(), e);
        }
        return out;
    }

    LocalAccountService service;
    FakeBrowser browser;
    FakeClock clock;
    FakeAws fake;
    // Members are built in the order declared, so the server is running before the client below
    // asks for its address.
    bool fakeStarted = fake.start();
    // Both arguments are ignored, so calls for every region end up at the one fake server.
    AwsClient client{clock, AwsClient::Options{[url = fake.url()](const QString &, const QString &) { return url; },
                                               fake.url(), std::chrono::seconds(15)}};
    std::unique_ptr<AppInstance> app;
    std::unique_ptr<AwsAccounts> accounts;
    std::unique_ptr<Ec2Book> ec2;
    std::unique_ptr<SqlSshOpeningStore> store;
    std::unique_ptr<SshOpeningBook> openings;
};

} // namespace vt::test
