// The Secret Service adapter against a real gnome-keyring on a private session bus.
#include "data/secure/secret_service_storage.h"

#include "data/secure/secret_service_session_store.h"
#include "support/async.h"
#include "support/private_keyring.h"
#include "support/session_printers.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <cstdio>

namespace vt::secret_service_storage_test {
namespace {

const QString kSession = QStringLiteral("velmar-term.session");
const QString kDeviceId = QStringLiteral("velmar-term.device_id");

// The keyring is shared by the tests of this process, so SetUp empties it to keep items from one
// test out of the next. The storage member is constructed before SetUp runs, so its constructor
// must not rely on the keyring having been fetched yet.
class SecretServiceStorageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        keyring = &test::PrivateKeyring::shared();
        keyring->clear();
    }

    test::PrivateKeyring *keyring = nullptr;
    SecretServiceStorage storage;
};

TEST_F(SecretServiceStorageTest, ItemsAreReadWrittenReplacedAndDeletedInTheDefaultCollection)
{
    const QString key = QStringLiteral("velmar-term.device_key.acc-1");
    EXPECT_EQ(test::await(storage.read(key)), std::nullopt);

    // Mixes quotes, Korean text and the base64 characters + / = to show that a value comes back
    // unchanged, without escaping or re-encoding.
    const QString value = QStringLiteral(R"({"이름":"민지","k":"a+b/c="})");
    test::await(storage.write(key, value));
    EXPECT_EQ(test::await(storage.read(key)), value);
    // Looks the item up through the keyring helper instead of the adapter, so an adapter that
    // merely agrees with itself would not pass.
    EXPECT_EQ(keyring->lookup(key), value) << "other Secret Service tools find it by service and account";
    EXPECT_EQ(keyring->countInDefaultCollection(key), 1);

    test::await(storage.write(key, QStringLiteral("second")));
    EXPECT_EQ(test::await(storage.read(key)), QStringLiteral("second"));
    EXPECT_EQ(keyring->countInDefaultCollection(key), 1) << "a write replaces the item";

    // A second item under the same service, which must survive both removals of key below. A
    // removal that matched too broadly would take it as well.
    test::await(storage.write(QStringLiteral("velmar-term.other"), QStringLiteral("other")));
    test::await(storage.remove(key));
    EXPECT_EQ(test::await(storage.read(key)), std::nullopt);
    EXPECT_EQ(keyring->lookup(key), std::nullopt);
    EXPECT_EQ(test::await(storage.read(QStringLiteral("velmar-term.other"))), QStringLiteral("other"));
    test::await(storage.remove(key)); // nothing left to delete is no failure

    EXPECT_EQ(test::await(storage.read(QStringLiteral("velmar-term.other"))), QStringLiteral("other"));
    // The key exists but the service differs, so the lookup must come back empty.
    EXPECT_EQ(keyring->lookup(QStringLiteral("velmar-term.other"), QStringLiteral("another-app")), std::nullopt)
              << "items are kept apart by service";
}

TEST_F(SecretServiceStorageTest, CallsTakeEffectInTheOrderTheyWereMade)
{
    const QString key = QStringLiteral("velmar-term.order");
    // None of these six calls is awaited before the next is made, so they can be pending together.
    // Their effects must follow call order: a, b, read, remove, read, c.
    auto a = storage.write(key, QStringLiteral("a"));
    auto b = storage.write(key, QStringLiteral("b"));
    auto readB = storage.read(key);
    auto gone = storage.remove(key);
    auto readNone = storage.read(key);
    auto c = storage.write(key, QStringLiteral("c"));
    test::await(std::move(a));
    test::await(std::move(b));
    // The remove and the write of c were already requested by now, yet this read still has to give
    // b, the value current at its place in the sequence.
    EXPECT_EQ(test::await(std::move(readB)), QStringLiteral("b"));
    test::await(std::move(gone));
    EXPECT_EQ(test::await(std::move(readNone)), std::nullopt);
    test::await(std::move(c));
    // The last call made decides what remains, so the earlier removal must not land after the
    // write of c.
    EXPECT_EQ(keyring->lookup(key), QStringLiteral("c"));
}

TEST_F(SecretServiceStorageTest, SessionItemHoldsCompactJsonWithItsKeysInOrder)
{
    // The display name is an empty optional, which the stored text must show as an explicit null
    // and not as a left-out key.
    const Session session{QStringLiteral("at-1"), QStringLiteral("rt-1"), Account{QStringLiteral("acc-1"), QStringLiteral("a@example.com"), std::nullopt,
                                                                                         QStringLiteral("active")}};
    {
        SecretServiceSessionStore store(storage);
        test::await(store.write(session));
    }
    EXPECT_EQ(keyring->lookup(kSession),
              QStringLiteral(R"({"access_token":"at-1","refresh_token":"rt-1","account":)"
                             R"({"id":"acc-1","username":"a@example.com","display_name":null,"status":"active"},)"
                             R"("auth":"oauth"})"));
    // A new store has no cached session, so this read has to parse the item from the keyring.
    SecretServiceSessionStore restarted(storage);
    EXPECT_EQ(test::await(restarted.read()), session);

    test::await(restarted.clear());
    EXPECT_EQ(keyring->lookup(kSession), std::nullopt);
}

TEST_F(SecretServiceStorageTest, SessionItemWithoutTheOAuthMarkIsDeletedAtTheNextStart)
{
    // Planted directly in the keyring because the store's own write adds the auth mark and could
    // not produce this item.
    keyring->store(
        kSession,
        QStringLiteral(R"({"access_token":"a","refresh_token":"r","account":{"id":"acc-1","username":"u"}})"));
    keyring->store(kDeviceId, QStringLiteral("0b6f3c1e-2f4a-4c7e-9a51-3d2e8f6a7b90"));
    SecretServiceSessionStore store(storage);
    EXPECT_EQ(test::await(store.read()), std::nullopt);
    EXPECT_EQ(keyring->lookup(kSession), std::nullopt);
    EXPECT_EQ(keyring->lookup(kDeviceId), QStringLiteral("0b6f3c1e-2f4a-4c7e-9a51-3d2e8f6a7b90"));
}

TEST_F(SecretServiceStorageTest, DeviceIdIsMadeOnceKeptAcrossSignOutAndRestartAndAnEmptyItemIsReplaced)
{
    static const QRegularExpression v4(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    // Leaves out display name and status; only a change of account matters to this test.
    const auto accountSession = [](const QString &id) {
        return Session{QStringLiteral("at"), QStringLiteral("rt"), Account{id, id + QStringLiteral("@example.com")}};
    };

    // Starts from an item that exists but is empty, so deviceId has to replace it and not just
    // create one. The final count of 1 confirms that no second item was left beside it.
    test::await(storage.write(kDeviceId, QString()));
    SecretServiceSessionStore store(storage);
    const QString id = test::await(store.deviceId());
    EXPECT_TRUE(v4.match(id).hasMatch()) << id.toStdString();
    EXPECT_EQ(keyring->lookup(kDeviceId), id);

    test::await(store.write(accountSession(QStringLiteral("acc-1"))));
    test::await(store.clear());
    test::await(store.write(accountSession(QStringLiteral("acc-2"))));
    EXPECT_EQ(test::await(store.deviceId()), id);

    SecretServiceSessionStore restarted(storage);
    EXPECT_EQ(test::await(restarted.deviceId()), id);
    EXPECT_EQ(keyring->countInDefaultCollection(kDeviceId), 1);
}

// Without a Secret Service nothing falls back to a file: every call fails with Unavailable, and the
// session store passes the failure on. Each case runs in a child process of its own, since glib keeps
// one session-bus connection per process.
QString outcomeWithoutSecretService()
{
    // Both objects are built outside the try block in attempt, so construction must succeed even
    // without a bus; only the calls may report the failure.
    SecretServiceStorage storage;
    SecretServiceSessionStore store(storage);
    QStringList outcome;
    // Adds one word per call, such as "read=unavailable". A storage error of another kind is
    // written out with its message, so a mismatch shows its cause in the child's output.
    // Exceptions of other types are not caught here.
    const auto attempt = [&outcome](const char *name, auto task) {
        try {
            test::await(std::move(task));
            outcome << QStringLiteral("%1=ok").arg(QLatin1String(name));
        } catch (const SecureStorageError &e) {
            outcome << QStringLiteral("%1=%2").arg(QLatin1String(name),
                                                   e.kind() == SecureStorageError::Kind::unavailable
                                                   ? QStringLiteral("unavailable")
                                                   : QStringLiteral("other(%1)").arg(e.message()));
        }
    };
    // The task is created as an argument, before the try block in attempt is entered, so the error
    // has to arrive through the await.
    attempt("read", storage.read(kSession));
    attempt("write", storage.write(kSession, QStringLiteral("{}")));
    attempt("remove", storage.remove(kSession));
    attempt("session", store.read());
    attempt("device", store.deviceId());
    return outcome.join(QLatin1Char(' '));
}

// Must list the calls in the order outcomeWithoutSecretService makes them, joined by single
// spaces. EXPECT_EXIT searches for it as a pattern within stderr, so extra lines from libraries do
// not break the match.
const char *kAllUnavailable = "read=unavailable write=unavailable remove=unavailable session=unavailable "
                              "device=unavailable";

TEST(SecretServiceStorageDeathTest, NoSessionBusFailsEveryCallAsUnavailable)
{
    // The threadsafe style runs the test binary afresh for the child instead of only forking, so
    // no bus connection or thread from earlier tests is inherited.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The variables are unset in the child alone and before the first storage call, as glib looks
    // for the bus when it connects. The outcome goes to stderr because that is the stream a death
    // test matches. _Exit skips destructors and exit handlers.
    EXPECT_EXIT(
        {
            qunsetenv("DBUS_SESSION_BUS_ADDRESS");
            qunsetenv("DISPLAY"); // no X11 autolaunch of a bus either
            std::fprintf(stderr, "%s\n", outcomeWithoutSecretService().toUtf8().constData());
            std::fflush(stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), kAllUnavailable);
}

TEST(SecretServiceStorageDeathTest, BusWithoutSecretServiceFailsEveryCallAsUnavailable)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Here a bus does answer, but nobody on it offers the Secret Service, so the failure comes one
    // step later than without a bus and must still be reported as the same kind. The address has
    // to be exported before the first storage call.
    EXPECT_EXIT(
        {
            test::PrivateBus bus;
            bus.start();
            bus.exportAddress();
            std::fprintf(stderr, "%s\n", outcomeWithoutSecretService().toUtf8().constData());
            std::fflush(stderr);
            std::_Exit(0);
        },
        ::testing::ExitedWithCode(0), kAllUnavailable);
}

} // namespace
} // namespace vt::secret_service_storage_test
