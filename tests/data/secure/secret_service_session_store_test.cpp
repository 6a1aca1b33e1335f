/*
 * Checks how the session store keeps one signed-in session and one device id as two separate
 * storage items, using an in-memory storage that logs its operations, can be told to fail and can
 * hold calls back. The session is cached once read, written or cleared, so the log shows whether
 * an answer came from memory or from storage. The device id is not cached and outlives sign-out. A
 * restart is played by building a second store over the same storage. The overlap tests close the
 * gate, start several calls, then open it and await the results.
 */
#include "data/secure/secret_service_session_store.h"

#include "support/async.h"
#include "support/memory_secure_storage.h"
#include "support/session_printers.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace vt {
namespace {

const QString kSession = QStringLiteral("velmar-term.session");
const QString kDeviceId = QStringLiteral("velmar-term.device_id");

Session sessionOf(const QString &accountId, const QString &suffix = QStringLiteral("1"))
{
    return Session{QStringLiteral("access-") + suffix,
        QStringLiteral("refresh-") + suffix,
            Account{accountId,
                    accountId + QStringLiteral("@example.com"), QStringLiteral("이름"), QStringLiteral("active")}};
}

// The third group must start with 4, the UUID version, and the fourth with 8, 9, a or b, the
// variant bits. Capital hex digits do not match.
bool isLowerV4Uuid(const QString &s)
{
    static const QRegularExpression re(
        QStringLiteral("^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$"));
    return re.match(s).hasMatch();
}

class SecretServiceSessionStoreTest : public ::testing::Test
{
protected:
    test::MemorySecureStorage storage;
};

TEST_F(SecretServiceSessionStoreTest, WrittenSessionIsStoredAsCompactJsonAndReadBackAfterRestart)
{
    {
        // The scope ends this store before the next is built, so the later read can only get the
        // session from storage.
        SecretServiceSessionStore store(storage);
        test::await(store.write(sessionOf(QStringLiteral("acc-1"))));
    }
    EXPECT_EQ(storage.items.at(kSession),
              QStringLiteral(R"({"access_token":"access-1","refresh_token":"refresh-1","account":)"
                             R"({"id":"acc-1","username":"acc-1@example.com","display_name":"이름","status":"active"},)"
                             R"("auth":"oauth"})"));

    SecretServiceSessionStore restarted(storage);
    // Drops the entry for the write, so the log compared below covers the restarted store alone.
    storage.log.clear();
    EXPECT_EQ(test::await(restarted.read()), sessionOf(QStringLiteral("acc-1")));
    EXPECT_EQ(test::await(restarted.read()), sessionOf(QStringLiteral("acc-1")));
    EXPECT_EQ(storage.log, QStringList{QStringLiteral("read velmar-term.session")}) << "read once, then from memory";
}

TEST_F(SecretServiceSessionStoreTest, AccountWithoutDisplayNameAndStatusReadsAsActive)
{
    storage.items[kSession] = QStringLiteral(
        R"({"access_token":"a","refresh_token":"r","account":{"id":"acc-1","username":"u"},"auth":"oauth"})");
    SecretServiceSessionStore store(storage);
    const std::optional<Session> s = test::await(store.read());
    ASSERT_TRUE(s);
    // An absent display_name becomes an empty optional, while an absent status is filled in as
    // "active".
    EXPECT_EQ(s->account,
              (Account{QStringLiteral("acc-1"), QStringLiteral("u"), std::nullopt, QStringLiteral("active")}));
}

TEST_F(SecretServiceSessionStoreTest, DamagedOrForeignSessionItemIsDeletedAndReadsAsSignedOut)
{
    // Grouped by fault: the auth mark missing, different or null; a token missing or not a string;
    // the account missing, not an object, or without a usable id or username; then text that is
    // not a JSON object at all.
    const char *items[] = {
        R"({"access_token":"a","refresh_token":"r","account":{"id":"acc-1","username":"u"}})", // no "auth"
        R"({"access_token":"a","refresh_token":"r","account":{"id":"acc-1","username":"u"},"auth":"password"})",
        R"({"access_token":"a","refresh_token":"r","account":{"id":"acc-1","username":"u"},"auth":null})",
        R"({"refresh_token":"r","account":{"id":"acc-1","username":"u"},"auth":"oauth"})",
        R"({"access_token":"a","refresh_token":5,"account":{"id":"acc-1","username":"u"},"auth":"oauth"})",
        R"({"access_token":"a","refresh_token":"r","auth":"oauth"})",
        R"({"access_token":"a","refresh_token":"r","account":"acc-1","auth":"oauth"})",
        R"({"access_token":"a","refresh_token":"r","account":{"username":"u"},"auth":"oauth"})",
        R"({"access_token":"a","refresh_token":"r","account":{"id":"acc-1","username":null},"auth":"oauth"})",
        R"(["a","r"])",
        R"({"access_token":"a")",
        "",
    };
    for (const char *text : items) {
        SCOPED_TRACE(text);
        storage.items.clear();
        storage.items[kSession] = QString::fromUtf8(text);
        // A neighbouring item, there to show that the clean-up removes the session and leaves the
        // device id alone.
        storage.items[kDeviceId] = QStringLiteral("kept");
        storage.log.clear();
        SecretServiceSessionStore store(storage);
        EXPECT_EQ(test::await(store.read()), std::nullopt);
        EXPECT_FALSE(storage.items.contains(kSession));
        EXPECT_TRUE(storage.items.contains(kDeviceId));
        EXPECT_EQ(test::await(store.read()), std::nullopt);
        // Two reads of the store cost one storage read and one removal, because the signed-out
        // answer is remembered like a session would be.
        EXPECT_EQ(storage.log, (QStringList{QStringLiteral("read velmar-term.session"),
                                                           QStringLiteral("remove velmar-term.session")}));
    }
}

TEST_F(SecretServiceSessionStoreTest, WriteAndClearAnswerLaterReadsFromMemory)
{
    storage.items[kSession] = dumpJsonText(sessionOf(QStringLiteral("acc-old")).toJson());
    SecretServiceSessionStore store(storage);

    // Clearing before any read must still settle the cached state. Otherwise the next read would
    // go to storage, and the log compared at the end would hold a read entry.
    test::await(store.clear());
    EXPECT_EQ(test::await(store.read()), std::nullopt);
    EXPECT_FALSE(storage.items.contains(kSession));

    test::await(store.write(sessionOf(QStringLiteral("acc-2"))));
    EXPECT_EQ(test::await(store.read()), sessionOf(QStringLiteral("acc-2")));
    EXPECT_EQ(storage.log,
              (QStringList{QStringLiteral("remove velmar-term.session"), QStringLiteral("write velmar-term.session")}))
              << "the item is never read once written or cleared";
}

TEST_F(SecretServiceSessionStoreTest, OverlappingReadsBothReadTheItemAndAgree)
{
    storage.items[kSession] = dumpJsonText(sessionOf(QStringLiteral("acc-1")).toJson());
    SecretServiceSessionStore store(storage);
    storage.closeGate();
    // Both reads start while the gate is closed, so neither has filled the cache when the other
    // looks. Each therefore goes to storage, which gives the count of 2; the third read comes from
    // memory and leaves it at 2.
    auto first = store.read();
    auto second = store.read();
    storage.openGate();
    EXPECT_EQ(test::await(std::move(first)), sessionOf(QStringLiteral("acc-1")));
    EXPECT_EQ(test::await(std::move(second)), sessionOf(QStringLiteral("acc-1")));
    EXPECT_EQ(storage.log.count(QStringLiteral("read velmar-term.session")), 2);
    EXPECT_EQ(test::await(store.read()), sessionOf(QStringLiteral("acc-1")));
    EXPECT_EQ(storage.log.count(QStringLiteral("read velmar-term.session")), 2);
}

// The damaged case guards a second path: a read that finds bad text deletes the item, and that
// late deletion must not take away the session written in the meantime.
TEST_F(SecretServiceSessionStoreTest, WriteOrClearMadeWhileTheFirstReadRunsIsNotUndoneByIt)
{
    // The read was made first, so it sees the old item; what came after it must win.
    struct Case {
        const char *name;
        QString stored;
        bool clearInstead;
    };
    const Case cases[] = {
        {"valid item, then write", dumpJsonText(sessionOf(QStringLiteral("acc-old")).toJson()), false},
         {"damaged item, then write", QStringLiteral("{"), false},
          {"valid item, then clear", dumpJsonText(sessionOf(QStringLiteral("acc-old")).toJson()), true},
         };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        storage.items.clear();
        storage.items[kSession] = c.stored;
        SecretServiceSessionStore store(storage);
        storage.closeGate();
        auto reading = store.read();
        // QCoro tasks start running when called, not when awaited, so the order of these two lines
        // is the order in which the store sees the calls.
        auto changing = c.clearInstead ? store.clear() : store.write(sessionOf(QStringLiteral("acc-new")));
        storage.openGate();
        const std::optional<Session> expected =
            c.clearInstead ? std::nullopt : std::optional<Session>(sessionOf(QStringLiteral("acc-new")));
        // The overtaken read reports the newer state, not what it fetched: with acc-old stored and
        // acc-new written meanwhile, it yields acc-new, and after a clear it yields nothing.
        EXPECT_EQ(test::await(std::move(reading)), expected);
        test::await(std::move(changing));
        EXPECT_EQ(test::await(store.read()), expected);
        EXPECT_EQ(storage.items.contains(kSession), !c.clearInstead) << "the newer item stays";
    }
}

TEST_F(SecretServiceSessionStoreTest, FailuresOfTheStorageReachTheCaller)
{
    storage.items[kSession] = dumpJsonText(sessionOf(QStringLiteral("acc-1")).toJson());
    SecretServiceSessionStore store(storage);

    // Entries use the same "operation key" text as the log, so a failure can be aimed at one
    // operation on one item.
    storage.failing = {QStringLiteral("read velmar-term.session")};
    EXPECT_THROW(test::await(store.read()), SecureStorageError);
    storage.failing.clear();
    // A failure must not be cached as signed out, or one passing storage error would hide a valid
    // session for the life of the store.
    EXPECT_EQ(test::await(store.read()), sessionOf(QStringLiteral("acc-1"))) << "a failed read is tried again";

    storage.failing = {QStringLiteral("write velmar-term.session"),
                                      QStringLiteral("remove velmar-term.session"),
                                                     QStringLiteral("read velmar-term.device_id")};
    EXPECT_THROW(test::await(store.write(sessionOf(QStringLiteral("acc-2")))), SecureStorageError);
    EXPECT_THROW(test::await(store.clear()), SecureStorageError);
    EXPECT_THROW(test::await(store.deviceId()), SecureStorageError);
    // A failed read is not the same as a missing id. If the store generated one here, a brief
    // storage error could replace the device's existing identity.
    EXPECT_FALSE(storage.items.contains(kDeviceId));
}

TEST_F(SecretServiceSessionStoreTest, DamagedItemWhoseDeletionFailsStillReadsSignedOutNextTime)
{
    storage.items[kSession] = QStringLiteral("not json");
    storage.failing = {QStringLiteral("remove velmar-term.session")};
    SecretServiceSessionStore store(storage);
    // The read succeeds and the text is rejected, but the removal throws, and the caller sees that
    // error.
    EXPECT_THROW(test::await(store.read()), SecureStorageError);
    // Removal is still set to fail, so this passes only because the store no longer tries it: the
    // signed-out result stands even though the deletion failed.
    EXPECT_EQ(test::await(store.read()), std::nullopt);
}

TEST_F(SecretServiceSessionStoreTest, DeviceIdIsMadeOnceAndOutlivesSignOutAndAnotherAccount)
{
    SecretServiceSessionStore store(storage);
    // The first call finds no item, so it generates an id and stores it before returning.
    const QString id = test::await(store.deviceId());
    EXPECT_TRUE(isLowerV4Uuid(id)) << id.toStdString();
    EXPECT_EQ(storage.items.at(kDeviceId), id);

    test::await(store.write(sessionOf(QStringLiteral("acc-1"))));
    test::await(store.clear());
    test::await(store.write(sessionOf(QStringLiteral("acc-2"))));
    EXPECT_EQ(test::await(store.deviceId()), id);

    SecretServiceSessionStore restarted(storage);
    storage.log.clear();
    EXPECT_EQ(test::await(restarted.deviceId()), id);
    EXPECT_EQ(test::await(restarted.deviceId()), id);
    // Unlike the session, the id is fetched again on each call. The absence of a write entry shows
    // that an existing id is left as it is.
    EXPECT_EQ(storage.log,
              (QStringList{QStringLiteral("read velmar-term.device_id"), QStringLiteral("read velmar-term.device_id")}))
              << "read from storage each time, never rewritten";
}

TEST_F(SecretServiceSessionStoreTest, EmptyDeviceIdItemIsReplaced)
{
    // The item exists but holds no text. Treating it as a valid id would leave the device without
    // one for good, so the store handles it as missing.
    storage.items[kDeviceId] = QString();
    SecretServiceSessionStore store(storage);
    const QString id = test::await(store.deviceId());
    EXPECT_TRUE(isLowerV4Uuid(id)) << id.toStdString();
    EXPECT_EQ(storage.items.at(kDeviceId), id);
}

TEST_F(SecretServiceSessionStoreTest, OverlappingFirstDeviceIdCallsMakeOneId)
{
    SecretServiceSessionStore store(storage);
    storage.closeGate();
    // With the gate closed, the second call starts before the first has stored anything. If both
    // generated on their own, they would return different ids and one would overwrite the other;
    // the single write entry shows they share one result.
    auto first = store.deviceId();
    auto second = store.deviceId();
    storage.openGate();
    const QString a = test::await(std::move(first));
    const QString b = test::await(std::move(second));
    EXPECT_EQ(a, b);
    EXPECT_EQ(storage.items.at(kDeviceId), a);
    EXPECT_EQ(storage.log.count(QStringLiteral("write velmar-term.device_id")), 1);
}

} // namespace
} // namespace vt
