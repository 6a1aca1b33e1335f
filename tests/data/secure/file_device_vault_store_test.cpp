/*
 * Exercises a store that keeps a vault entry per account in a JSON file, and that account's device
 * key as an item in a separate secure storage. The fixture puts the file under a temporary
 * directory and swaps the storage for an in-memory one, so a test can inspect both sides directly.
 * Store calls return tasks, which test::await runs to their result or exception. The account id
 * links the two halves: it names the file and the key item, and clear drops both.
 */
#include "data/secure/file_device_vault_store.h"

#include "support/async.h"
#include "support/memory_secure_storage.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <sys/stat.h>

namespace vt {
namespace {

QCoro::Task<SecretBytes> fixedKey()
{
    SecretBytes key(QByteArray(32, '\x07'));
    co_return key;
}

class FileDeviceVaultStoreTest : public ::testing::Test
{
protected:
    QString support() const { return dir.path() + QStringLiteral("/nested/velmar-term"); }

    // Creates the directories itself, since no store write has run. WriteOnly truncates, so a case
    // fully replaces the previous one's bytes, and the QFile destructor flushes them before the
    // store reads.
    void putFile(const QByteArray &bytes)
    {
        QDir().mkpath(support());
        QFile f(store.filePath(QStringLiteral("acct-1")));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // Must stay declared before store: members initialise in declaration order, and store's
    // initialiser calls support(), which reads dir, and binds storage.
    QTemporaryDir dir;
    test::MemorySecureStorage storage;
    FileDeviceVaultStore store{support(), storage};
};

TEST_F(FileDeviceVaultStoreTest, WritesACompactPrivateFileAndReadsItBack)
{
    const QString account = QStringLiteral("acct-1");
    EXPECT_FALSE(test::await(store.read(account)));
    const DeviceVaultEntry entry{QStringLiteral("vault-9"), 3, QStringLiteral("AQID")};
    // The nested directory does not exist yet, so this write has to create it.
    test::await(store.write(account, entry));

    const QString path = support() + QStringLiteral("/vault-acct-1.json");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray(R"({"vault_id":"vault-9","recovery_key_version":3,"wrapped":"AQID"})"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    // The mask drops the file type bits, leaving owner read and write only.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(QFile::exists(path + QStringLiteral(".tmp")));
    EXPECT_EQ(test::await(store.read(account)), entry);
}

TEST_F(FileDeviceVaultStoreTest, UnreadableFilesReadAsNone)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        std::optional<std::int64_t> version;
    } cases[] = {
        {"malformed", "{\"vault_id\":", std::nullopt},
        {"not an object", "[1]", std::nullopt},
        {"missing key", R"({"vault_id":"v","recovery_key_version":1})", std::nullopt},
        {"wrong type", R"({"vault_id":"v","recovery_key_version":"1","wrapped":"w"})", std::nullopt},
        {"fraction truncated", R"({"vault_id":"v","recovery_key_version":4.7,"wrapped":"w"})", 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        putFile(c.bytes);
        const auto entry = test::await(store.read(QStringLiteral("acct-1")));
        // A string "1" is refused as a version, but the number 4.7 is accepted and becomes 4.
        EXPECT_EQ(entry ? std::optional<std::int64_t>(entry->recoveryKeyVersion) : std::nullopt, c.version);
    }
}

TEST_F(FileDeviceVaultStoreTest, DeviceKeyIsMadeOnceAndClearedWithTheFile)
{
    const QString account = QStringLiteral("acct-1");
    int made = 0;
    auto generate = [&made] {
        ++made;
        return fixedKey();
    };
    const SecretBytes first = test::await(store.deviceKey(account, generate));
    EXPECT_EQ(first, SecretBytes(QByteArray(32, '\x07')));
    EXPECT_EQ(storage.items.at(QStringLiteral("velmar-term.device_key.acct-1")),
                               QString::fromLatin1(first.view().toByteArray().toBase64()));
    // The second call finds the stored item, so generate does not run again and made stays 1.
    EXPECT_EQ(test::await(store.deviceKey(account, generate)), first);
    EXPECT_EQ(made, 1);

    test::await(store.write(account, DeviceVaultEntry{QStringLiteral("v"), 1, QStringLiteral("w")}));
    test::await(store.clear(account));
    EXPECT_FALSE(QFile::exists(store.filePath(account)));
    EXPECT_TRUE(storage.items.empty());
    test::await(store.clear(account)); // nothing left: still fine
}

TEST_F(FileDeviceVaultStoreTest, AccountIdsThatAreNotPlainNameNoFile)
{
    EXPECT_THROW(store.filePath(QStringLiteral("../evil")), std::invalid_argument);
    EXPECT_THROW(test::await(store.write(QStringLiteral("a/b"), DeviceVaultEntry{})), std::invalid_argument);
}

} // namespace
} // namespace vt
