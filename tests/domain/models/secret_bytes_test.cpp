/*
 * Checks the ownership rules of a byte buffer meant for secrets: it copies what it is built from,
 * is duplicated only by an explicit copy(), compares by content and hands its buffer over when
 * moved. The compile-time checks close off implicit copies and conversions, while the tests
 * compare data() addresses to tell a moved buffer from a copied one. Wiping is checked both
 * through takeFrom, which also clears the array it reads, and directly through wipeSecret.
 */
#include "domain/models/secret_bytes.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace vt {
namespace {

// One owner at a time, and never a QByteArray behind anyone's back.
static_assert(!std::is_copy_constructible_v<SecretBytes> && !std::is_copy_assignable_v<SecretBytes>);
// With moves that cannot throw, a container such as std::vector can relocate its elements without
// stopping halfway with some of them already emptied.
static_assert(std::is_nothrow_move_constructible_v<SecretBytes> && std::is_nothrow_move_assignable_v<SecretBytes>);
// An implicit conversion would let an ordinary call spread the bytes into a plain array unnoticed;
// callers have to write view() or the constructor.
static_assert(!std::is_convertible_v<SecretBytes, QByteArray> && !std::is_convertible_v<SecretBytes, QByteArrayView>);
static_assert(!std::is_convertible_v<QByteArray, SecretBytes>);

// The 32 distinct bytes make a shifted or shortened copy compare unequal, and the leading zero
// byte would expose code that treats the key as a C string.
const QByteArray kKey = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");

TEST(SecretBytes, HoldsItsOwnCopies)
{
    const SecretBytes key(kKey);
    EXPECT_EQ(key.size(), kKey.size());
    EXPECT_EQ(key.view(), QByteArrayView(kKey));
    EXPECT_NE(key.data(), kKey.constData());

    SecretBytes second = key.copy();
    EXPECT_NE(second.data(), key.data());
    EXPECT_EQ(second, key);
    // Writing through one owner must not show in the other, which proves that copy() made a
    // separate buffer.
    second.data()[0] = 'x';
    EXPECT_EQ(key.view(), QByteArrayView(kKey));

    const SecretBytes zeros(4);
    EXPECT_EQ(zeros.view(), QByteArrayView("\0\0\0\0", 4));
    EXPECT_TRUE(SecretBytes().isEmpty());
    EXPECT_TRUE(SecretBytes(QByteArray()).isEmpty());
}

TEST(SecretBytes, EqualityIsByContent)
{
    QByteArray lastBitFlipped = kKey;
    // Flips the lowest bit of the final byte, 0x1f to 0x1e, so a comparison that stops early would
    // wrongly report equality.
    lastBitFlipped[31] = static_cast<char>(lastBitFlipped[31] ^ 1);
    const struct Case {
        const char *what;
        QByteArray other;
        bool equal;
    } cases[] = {
        {"same bytes", kKey, true},
        {"last bit differs", lastBitFlipped, false},
        {"a prefix", kKey.first(31), false},
        {"empty", QByteArray(), false},
    };
    const SecretBytes key(kKey);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(key == SecretBytes(c.other), c.equal);
    }
    EXPECT_EQ(SecretBytes(), SecretBytes(QByteArray()));
}

TEST(SecretBytes, MovesHandTheBufferOverAndLeaveTheSourceEmpty)
{
    SecretBytes first(kKey);
    // Remembered before the move, since afterwards first.data() is null and the address could not
    // be compared.
    const char *buffer = first.data();
    SecretBytes moved(std::move(first));
    EXPECT_EQ(moved.data(), buffer);
    EXPECT_TRUE(first.isEmpty()); // NOLINT(bugprone-use-after-move): the moved-from state is the point
    EXPECT_EQ(first.data(), nullptr);

    // Starts out with a buffer of its own, so the move assignment is tried on a target that
    // already holds something.
    SecretBytes holder(QByteArray(32, 'h'));
    holder = std::move(moved);
    EXPECT_EQ(holder.data(), buffer);
    EXPECT_EQ(holder.view(), QByteArrayView(kKey));
    EXPECT_TRUE(moved.isEmpty()); // NOLINT(bugprone-use-after-move)

    holder.clear();
    EXPECT_TRUE(holder.isEmpty());
    EXPECT_EQ(holder.data(), nullptr);
}

TEST(SecretBytes, TakeFromWipesTheSourceItCanReach)
{
    // The only holder: wiped in place, in the same live buffer.
    QByteArray only = kKey;
    // The copy above still shares its storage with kKey. Detaching gives it a private buffer, the
    // precondition for wiping in place, and the address has to be read after that.
    only.detach();
    const char *buffer = only.constData();
    const SecretBytes taken = SecretBytes::takeFrom(only);
    EXPECT_EQ(taken.view(), QByteArrayView(kKey));
    EXPECT_EQ(only.constData(), buffer);
    EXPECT_EQ(only, QByteArray(32, '\0'));

    // A shared array is replaced by zeros; the other holder's copy is left as it is.
    QByteArray shared = kKey;
    const QByteArray other = shared;
    const SecretBytes fromShared = SecretBytes::takeFrom(shared);
    EXPECT_EQ(fromShared, taken);
    EXPECT_EQ(shared, QByteArray(32, '\0'));
    EXPECT_EQ(other, kKey);
}

TEST(SecretBytes, WipeZeroesTheBuffer)
{
    char buffer[8] = {'s', 'e', 'c', 'r', 'e', 't', '!', '!'};
    wipeSecret(buffer, sizeof buffer);
    EXPECT_EQ(QByteArrayView(buffer, sizeof buffer), QByteArrayView("\0\0\0\0\0\0\0\0", 8));
    wipeSecret(nullptr, 0); // nothing to wipe is fine
}

} // namespace
} // namespace vt
