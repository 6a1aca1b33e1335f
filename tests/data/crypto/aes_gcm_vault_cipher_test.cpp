/*
 * Pins the format of sealed values: base64 text of a version byte, a 12-byte nonce, the ciphertext
 * and a 16-byte tag, bound to a record by associated data. The fixture's helpers seal and open
 * under one fixed key, and the tests alter the text, the bytes, the key or the associated data. A
 * value that does not fit opens to nothing, while a key of the wrong length throws. The awaited
 * calls share this format with sealNow and openNow, which run directly on the calling thread. The
 * last test has Python read the same values independently.
 */
#include "data/crypto/aes_gcm_vault_cipher.h"

#include "domain/models/json.h"
#include "domain/rules/vault_aad.h"
#include "support/async.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace vt {
namespace {

const QString kAccount = QStringLiteral("acc-7f3a");

class AesGcmVaultCipherTest : public ::testing::Test
{
protected:
    AesGcmVaultCipher cipher;
    // Counts from 00 to 1f, giving the 32 bytes the cipher demands. Declared before key, which is
    // initialised from it.
    const QByteArray keyBytes = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f");
    const SecretBytes key{keyBytes};

    QString seal(const QByteArray &plain, const QString &aad) { return test::await(cipher.seal(key, plain, aad)); }
    // An empty withKey stands for the fixture's key, so an empty key cannot be tried through this
    // helper; the test of wrong sizes calls the cipher directly.
    std::optional<QByteArray> open(const QString &sealed, const QString &aad, const QByteArray &withKey = {})
    {
        const SecretBytes opening(withKey.isEmpty() ? keyBytes : withKey);
        return test::await(cipher.open(opening, sealed, aad));
    }
    // Dereferences the parsed key unchecked, so the text must be a valid recovery key.
    static RecoveryKey recovery(const char *text) { return *RecoveryKey::parse(QString::fromLatin1(text)).key(); }
};

TEST_F(AesGcmVaultCipherTest, SealsInTheFramedFormatWithAFreshNonceEachTime)
{
    const QString aad = itemAad(kAccount, QStringLiteral("host"), QStringLiteral("h-1"), 3);
    const QByteArray plain = QByteArrayLiteral("{\"name\":\"web-01\"}");
    const QString a = seal(plain, aad);
    const QString b = seal(plain, aad);
    // Same key, text and associated data, yet different output: the nonce is new for each call.
    // Reusing one under the same key would break the protection of AES-GCM.
    EXPECT_NE(a, b);
    const QByteArray raw = QByteArray::fromBase64(a.toLatin1());
    // The plaintext has 17 bytes, so the frame is 1 + 12 + 17 + 16 = 46; GCM adds no padding of
    // its own.
    ASSERT_EQ(raw.size(), 1 + 12 + plain.size() + 16);
    EXPECT_EQ(raw.at(0), 1);
    // Compares bytes 1 to 12, the nonce alone, because the rest would differ as a result of it
    // anyway.
    EXPECT_NE(raw.mid(1, 12), QByteArray::fromBase64(b.toLatin1()).mid(1, 12));
    EXPECT_EQ(open(a, aad), plain);
    EXPECT_EQ(open(b, aad), plain);
}

TEST_F(AesGcmVaultCipherTest, RoundTripsEveryPaddingLength)
{
    // Framed sizes 29..34 end on all three base64 padding forms.
    const QString aad = outputMetaAad(kAccount, QStringLiteral("s-1"));
    // Size 0 frames to 29 bytes and ends in one "=", size 1 to 30 with none, size 2 to 31 with
    // two; sizes 3 to 5 repeat the cycle.
    for (qsizetype size = 0; size <= 5; ++size) {
        SCOPED_TRACE(size);
        const QByteArray plain(size, 'p');
        const QString sealed = seal(plain, aad);
        const QByteArray raw = QByteArray::fromBase64(sealed.toLatin1());
        EXPECT_EQ(raw.size(), 29 + size);
        // Encoding the bytes again must give the same text, which pins the standard alphabet, full
        // padding and no line breaks.
        EXPECT_EQ(sealed, QString::fromLatin1(raw.toBase64()));
        EXPECT_EQ(open(sealed, aad), plain);
    }
}

TEST_F(AesGcmVaultCipherTest, EmptyPlaintextIs40CharactersAndOpensEmpty)
{
    const QString aad = workLogAad(kAccount, QStringLiteral("ev-1"));
    const QString sealed = seal({}, aad);
    // Version, nonce and tag make 29 bytes; base64 takes 10 groups of 3, the last one padded, and
    // 10 * 4 = 40.
    EXPECT_EQ(sealed.size(), 40);
    const auto opened = open(sealed, aad);
    // An empty text and a failed open are different results, so presence is checked before
    // emptiness.
    ASSERT_TRUE(opened.has_value());
    EXPECT_TRUE(opened->isEmpty());
}

TEST_F(AesGcmVaultCipherTest, OpensOnlyUnderTheSameRecordAndKey)
{
    struct Case {
        const char *what;
        QString sealedUnder;
        QString openedUnder;
    };
    const QString item = QStringLiteral("i-1");
    const QString other = QStringLiteral("acc-other");
    // Each entry changes one part of the associated data, or the kind of record, and keeps the
    // rest. A failure therefore names the part that is not bound to the value.
    const Case cases[] = {
        {"account",
         itemAad(kAccount, QStringLiteral("host"), item, 2), itemAad(other, QStringLiteral("host"), item, 2)},
         {"kind",
          itemAad(kAccount, QStringLiteral("host"), item, 2), itemAad(kAccount, QStringLiteral("group"), item, 2)},
          {"item id", itemAad(kAccount, QStringLiteral("host"), item, 2),
                              itemAad(kAccount, QStringLiteral("host"), QStringLiteral("i-2"), 2)},
                              {"revision", itemAad(kAccount, QStringLiteral("host"), item, 2),
                                                   itemAad(kAccount, QStringLiteral("host"), item, 3)},
                               {"chunk index", outputChunkAad(kAccount, QStringLiteral("s-1"), 0),
                                                              outputChunkAad(kAccount, QStringLiteral("s-1"), 1)},
                                {"record type", outputMetaAad(kAccount, QStringLiteral("s-1")),
                                                              workLogAad(kAccount, QStringLiteral("s-1"))},
                                 {"vault id", deviceWrapAad(kAccount, QStringLiteral("v-1")),
                                                            deviceWrapAad(kAccount, QStringLiteral("v-2"))},
                                  {"version", vaultKeyAad(kAccount, 1), vaultKeyAad(kAccount, 2)},
                                 };
    const QByteArray plain = QByteArrayLiteral("secret");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const QString sealed = seal(plain, c.sealedUnder);
        // The control: without it, a value that never opens would pass the next line too.
        EXPECT_EQ(open(sealed, c.sealedUnder), plain);
        EXPECT_EQ(open(sealed, c.openedUnder), std::nullopt);
    }
    const QString aad = vaultKeyAad(kAccount, 1);
    QByteArray otherKey = keyBytes;
    // Flips the lowest bit of the last key byte, 1f to 1e: the smallest possible difference in a
    // key.
    otherKey[31] = static_cast<char>(otherKey[31] ^ 1);
    EXPECT_EQ(open(seal(plain, aad), aad, otherKey), std::nullopt);
}

TEST_F(AesGcmVaultCipherTest, MalformedValuesOpenToNothing)
{
    const QString aad = workLogAad(kAccount, QStringLiteral("ev-1"));
    // A value whose text uses "+" or "/", so that its URL-safe spelling differs.
    QString goodText;
    // Each round seals with a new nonce, so the text changes until one of the two characters turns
    // up.
    do
        goodText = seal(QByteArrayLiteral("abc"), aad);
    while (!goodText.contains(QLatin1Char('+')) && !goodText.contains(QLatin1Char('/')));
    const QByteArray good = QByteArray::fromBase64(goodText.toLatin1());
    // Only the first byte is changed and the rest stays a valid frame, so these two cases depend
    // on the version byte.
    QByteArray version2 = good;
    version2[0] = 2;
    QByteArray version0 = good;
    version0[0] = 0;
    struct Case {
        const char *what;
        QString text;
    };
    // The cases built with left(8) and mid(9) swap one character and keep the length, so length
    // cannot be the reason for refusal. "abc" frames to 32 bytes and ends in one "=", so leaving
    // out the padding does change the text. 28 bytes is one short of the smallest frame. In the
    // 29-byte case the last 16 bytes, 3 of ciphertext and 13 of the tag, are taken as the tag of
    // an empty text.
    const Case cases[] = {
        {"empty text", QString()},
        {"character outside base64", goodText.left(8) + QLatin1Char('*') + goodText.mid(9)},
        {"non-Latin-1 character", goodText.left(8) + QChar(0x00E9 + 0x100) + goodText.mid(9)},
        {"embedded blank", goodText.left(8) + QLatin1Char(' ') + goodText.mid(9)},
        {"missing padding", QString::fromLatin1(good.toBase64(QByteArray::OmitTrailingEquals))},
        {"padding inside", goodText.left(8) + QLatin1Char('=') + goodText.mid(9)},
        {"padding only", QStringLiteral("====")},
         {"URL-safe alphabet", QString::fromLatin1(good.toBase64(QByteArray::Base64UrlEncoding))},
         {"28 bytes", QString::fromLatin1(QByteArray(28, '\1').toBase64())},
         {"29 bytes of version 1 but no valid tag", QString::fromLatin1(good.left(29).toBase64())},
         {"version byte 2", QString::fromLatin1(version2.toBase64())},
         {"version byte 0", QString::fromLatin1(version0.toBase64())},
        };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(open(c.text, aad), std::nullopt);
    }
    // Shows that the value all cases were made from is itself good, so the refusals come from the
    // changes.
    EXPECT_EQ(open(goodText, aad), QByteArrayLiteral("abc"));
}

TEST_F(AesGcmVaultCipherTest, UnusedBitsOfTheLastDigitMustBeZero)
{
    // Other spellings of the same bytes: the digit before the padding with an unused bit set. A
    // lenient decoder reads them as the sealed value itself; they are damage all the same.
    const QString aad = workLogAad(kAccount, QStringLiteral("ev-2"));
    // The position of a character in this string is its 6-bit value.
    const QString digits = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/");
    // 3 and 2 bytes of plaintext frame to 32 and 31 bytes: one "=" and two.
    const std::pair<QByteArray, int> cases[] = {{QByteArrayLiteral("abc"), 1}, {QByteArrayLiteral("ab"), 2}};
    for (const auto &[plain, padding] : cases) {
        const QString good = seal(plain, aad);
        // Both texts have 44 characters. With one "=" the last digit is at 42 and has 2 unused
        // bits; with two it is at 41 and has 4.
        const qsizetype last = good.size() - padding - 1;
        // Confirms the expected padding before the digit is changed; a wrong position would alter
        // real data and test something else.
        ASSERT_EQ(good.indexOf(QLatin1Char('=')), last + 1);
        QString odd = good;
        // Sets the lowest bit, which is unused in both cases and zero in a proper value, so the
        // digit always changes: E (4) becomes F (5).
        odd[last] = digits[digits.indexOf(good[last]) | 1];
        SCOPED_TRACE(odd.toStdString());
        // Proves that the decoded bytes are equal, so the refusal below can only come from the
        // spelling of the text.
        EXPECT_EQ(QByteArray::fromBase64(odd.toLatin1()), QByteArray::fromBase64(good.toLatin1()));
        EXPECT_EQ(open(odd, aad), std::nullopt);
        EXPECT_EQ(open(good, aad), plain);
    }
}

TEST_F(AesGcmVaultCipherTest, AnySingleFlippedBitOpensToNothing)
{
    const QString aad = deviceWrapAad(kAccount, QStringLiteral("v-1"));
    const QByteArray raw = QByteArray::fromBase64(seal(QByteArrayLiteral("vault key bytes"), aad).toLatin1());
    int checked = 0;
    for (qsizetype byte = 0; byte < raw.size(); ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            // Starts from the untouched bytes each time, so exactly one bit is wrong and earlier
            // flips do not add up.
            QByteArray tampered = raw;
            tampered[byte] = static_cast<char>(tampered[byte] ^ (1 << bit));
            SCOPED_TRACE(::testing::Message() << "byte " << byte << " bit " << bit);
            // The direct call avoids an event loop round for each of the 352 attempts.
            EXPECT_EQ(cipher.openNow(key.view(), QString::fromLatin1(tampered.toBase64()), aad), std::nullopt);
            ++checked;
        }
    }
    // 44 bytes of 8 bits: the count shows that the version, nonce, ciphertext and tag were all
    // covered and that the loop did not end early.
    EXPECT_EQ(checked, (1 + 12 + 15 + 16) * 8);
}

TEST_F(AesGcmVaultCipherTest, KeysOfTheWrongSizeAreErrors)
{
    const QString aad = workLogAad(kAccount, QStringLiteral("ev-1"));
    const QString sealed = seal(QByteArrayLiteral("x"), aad);
    // 16 bytes is a proper AES-128 key length and is refused all the same; 0 and 33 cover a
    // missing key and one byte too many.
    for (const QByteArray &badBytes : {QByteArray(), QByteArray(16, 'k'), QByteArray(33, 'k')}) {
        SCOPED_TRACE(badBytes.size());
        const SecretBytes bad(badBytes);
        // A wrong key length is a mistake of the caller and throws, unlike a damaged value, which
        // opens to nothing.
        EXPECT_THROW(test::await(cipher.seal(bad, QByteArrayLiteral("x"), aad)), CipherError);
        EXPECT_THROW(test::await(cipher.open(bad, sealed, aad)), CipherError);
        EXPECT_THROW(test::await(cipher.wordPrints(bad, {QStringLiteral("w")})), CipherError);
    }
}

TEST_F(AesGcmVaultCipherTest, LargeValuesRoundTripThroughTheThreadPool)
{
    // More than twice kOffThreadSize; the extra 5 bytes keep the length off a round multiple of
    // it.
    QByteArray plain(AesGcmVaultCipher::kOffThreadSize * 2 + 5, Qt::Uninitialized);
    // The buffer starts uninitialised and must be filled. As 131 is odd, the pattern runs through
    // all 256 byte values before it repeats.
    for (qsizetype i = 0; i < plain.size(); ++i)
        plain[i] = static_cast<char>(i * 131);
    const QString aad = outputChunkAad(kAccount, QStringLiteral("s-9"), 12);
    const QString sealed = seal(plain, aad);
    // Integer division rounds up to whole groups of 3 bytes: an empty text would give (0 + 31) / 3
    // * 4 = 40.
    EXPECT_EQ(sealed.size(), (plain.size() + 29 + 2) / 3 * 4);
    EXPECT_EQ(open(sealed, aad), plain);
    EXPECT_EQ(open(sealed, outputChunkAad(kAccount, QStringLiteral("s-9"), 13)), std::nullopt);
}

TEST_F(AesGcmVaultCipherTest, ThreadsSealAndOpenAtOnceUnderTheirOwnKeys)
{
    // Each thread keeps a cipher context of its own: interleaved calls must never see another
    // thread's key, nonce or tag, and a failed open must not spoil the next call.
    constexpr int threads = 4;
    constexpr int rounds = 3000;
    std::atomic<int> wrong{0};
    std::vector<std::thread> running;
    for (int t = 0; t < threads; ++t) {
        // The thread number is captured by value, because the loop variable changes while the
        // threads run; the counter is shared by reference and is atomic.
        running.emplace_back([this, t, &wrong] {
            const QByteArray own(32, static_cast<char>('a' + t));
            const QString aad = workLogAad(kAccount, QStringLiteral("ev-%1").arg(t));
            for (int i = 0; i < rounds; ++i) {
                // Unique over all threads, so a result from another one cannot pass as this one's:
                // thread 2 in round 5 seals 6005.
                const QByteArray plain = QByteArray::number(t * rounds + i);
                try {
                    const QString sealed = cipher.sealNow(own, plain, aad);
                    // Opening under the fixture's key has to fail, and it comes right before the
                    // good open, so every round checks that a failed tag leaves nothing behind in
                    // the context.
                    if (cipher.openNow(key.view(), sealed, aad).has_value()
                        || cipher.openNow(own, sealed, aad) != plain)
                        ++wrong;
                } catch (const CipherError &) {
                    // Counted here because an exception that leaves a thread's function ends the
                    // whole process.
                    ++wrong;
                }
            }
        });
    }
    // All threads must be joined before the counter is read and before the fixture they use is
    // destroyed.
    for (std::thread &t : running)
        t.join();
    EXPECT_EQ(wrong.load(), 0);
}

// A key sealed as a key is an ordinary sealed value, and the other way round.
TEST_F(AesGcmVaultCipherTest, KeysSealAndOpenInTheValueFormat)
{
    const QString aad = deviceWrapAad(kAccount, QStringLiteral("v-2"));
    const SecretBytes inner = test::await(cipher.newKey());
    const QString asKey = test::await(cipher.sealKey(key, inner, aad));
    EXPECT_EQ(open(asKey, aad), inner.view().toByteArray());
    EXPECT_EQ(test::await(cipher.openKey(key, asKey, aad)), inner);
    // The other direction: a key sealed as plain bytes opens as a key, so the two pairs of calls
    // can be mixed.
    EXPECT_EQ(test::await(cipher.openKey(key, seal(inner.view().toByteArray(), aad), aad)), inner);
    EXPECT_EQ(test::await(cipher.openKey(key, asKey, deviceWrapAad(kAccount, QStringLiteral("v-3")))), std::nullopt);
    // Text that is not base64 gives nothing here as well, the same as a wrong record and not an
    // error.
    EXPECT_EQ(test::await(cipher.openKey(key, QStringLiteral("not base64!"), aad)), std::nullopt);
}

TEST_F(AesGcmVaultCipherTest, NewKeysAreRandom32Bytes)
{
    const SecretBytes a = test::await(cipher.newKey());
    const SecretBytes b = test::await(cipher.newKey());
    EXPECT_EQ(a.size(), 32);
    EXPECT_EQ(b.size(), 32);
    EXPECT_NE(a, b);
}

TEST_F(AesGcmVaultCipherTest, WrappingKeyDependsOnRecoveryKeyAndAccount)
{
    // The two texts differ in their last character alone, so a derivation that ignored the end of
    // the key would be caught.
    const RecoveryKey r1 = recovery("ABCD-EFGH-JKLM-NPQR-STUV-WXYZ-2345-6789");
    const RecoveryKey r2 = recovery("ABCD-EFGH-JKLM-NPQR-STUV-WXYZ-2345-6788");
    const SecretBytes k = test::await(cipher.wrappingKey(r1, kAccount));
    EXPECT_EQ(k.size(), 32);
    // Must be repeatable: another machine has only the recovery key and the account from which to
    // derive the key again.
    EXPECT_EQ(test::await(cipher.wrappingKey(r1, kAccount)), k);
    EXPECT_NE(test::await(cipher.wrappingKey(r1, QStringLiteral("acc-other"))), k);
    EXPECT_NE(test::await(cipher.wrappingKey(r2, kAccount)), k);
}

TEST_F(AesGcmVaultCipherTest, WordPrintsAreStableUrlSafeAndPerVaultKey)
{
    EXPECT_TRUE(test::await(cipher.wordPrints(key, {})).isEmpty());
    // Holds a repeated word, one outside ASCII and an empty one; each gets its own entry in the
    // result, in the same order.
    const QStringList words = {QStringLiteral("deploy"), QStringLiteral("서버"), QStringLiteral("deploy"), QString()};
    const QStringList prints = test::await(cipher.wordPrints(key, words));
    ASSERT_EQ(prints.size(), 4);
    // 22 characters is what 16 bytes take in URL-safe base64 without padding.
    static const QRegularExpression shape(QStringLiteral("^[A-Za-z0-9_-]{22}$"));
    for (const QString &p : prints)
        EXPECT_TRUE(shape.match(p).hasMatch()) << p.toStdString();
    EXPECT_EQ(prints[0], prints[2]);
    EXPECT_NE(prints[0], prints[1]);
    // Asked alone, the word gives the same print as within the list, so its neighbours and
    // position have no part in it.
    EXPECT_EQ(test::await(cipher.wordPrints(key, {QStringLiteral("서버")})), QStringList{prints[1]});
    QByteArray otherBytes = keyBytes;
    otherBytes[0] = 'x';
    const SecretBytes otherKey(otherBytes);
    const QStringList others = test::await(cipher.wordPrints(otherKey, words));
    // Covers the empty word too: even its print must depend on the vault key.
    for (int i = 0; i < words.size(); ++i)
        EXPECT_NE(others[i], prints[i]);
}

// A sealed value made here opens in Python's `cryptography` with the same associated data; the
// wrapping key and the word prints are derived there independently from the same inputs.
TEST_F(AesGcmVaultCipherTest, PythonCryptographyReadsWhatWeSeal)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty())
        GTEST_SKIP() << "python3 not found";
    // Tries the import first, so a machine without the package skips the test instead of failing
    // it.
    QProcess probe;
    probe.start(python, {QStringLiteral("-c"), QStringLiteral("import cryptography")});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        GTEST_SKIP() << "python3 cryptography not installed";

    const QString aad = itemAad(kAccount, QStringLiteral("sshKey"), QStringLiteral("k-1"), 7);
    const QByteArray plain = QByteArrayLiteral("{\"private\":\"...\"}");
    // Recovery and vault keys are new in each run, so the comparison does not rest on one fixed
    // set of values.
    const RecoveryKey recoveryKey = RecoveryKey::generate();
    const SecretBytes vaultKey = test::await(cipher.newKey());
    const SecretBytes wrapping = test::await(cipher.wrappingKey(recoveryKey, kAccount));
    const QString wrappedAad = vaultKeyAad(kAccount, 1);
    const QStringList words = {QStringLiteral("nginx"), QStringLiteral("재시작"), QString()};

    // Binary inputs travel as hex and texts as UTF-8, since JSON strings cannot carry arbitrary
    // bytes.
    Json request = {
        {"key", keyBytes.toHex().toStdString()},
        {"sealed", seal(plain, aad).toStdString()},
        {"aad", aad.toStdString()},
        {"recovery_text", recoveryKey.text().toStdString()},
        {"account", kAccount.toStdString()},
        {"wrapped", test::await(cipher.sealKey(wrapping, vaultKey, wrappedAad)).toStdString()},
        {"wrapped_aad", wrappedAad.toStdString()},
        {"vault_key", vaultKey.view().toByteArray().toHex().toStdString()},
        {"words", Json::array()},
    };
    for (const QString &w : words)
        request["words"].push_back(w.toStdString());

    // Without the variable the script is looked for under the current directory, so the test then
    // has to be run from the source root.
    const char *root = std::getenv("VT_TEST_SOURCE_DIR");
    const QString script =
        QString::fromUtf8(root ? root : ".") + QStringLiteral("/tests/data/crypto/sealed_value_cross_check.py");
    QProcess proc;
    proc.start(python, {script});
    ASSERT_TRUE(proc.waitForStarted());
    proc.write(QByteArray::fromStdString(request.dump()));
    // Tells the script that its input has ended; a script reading to the end would otherwise wait
    // until the timeout.
    proc.closeWriteChannel();
    ASSERT_TRUE(proc.waitForFinished(60000));
    // Checked before the output is parsed, so a failing script shows its own error text and not a
    // JSON error.
    ASSERT_EQ(proc.exitCode(), 0) << proc.readAllStandardError().toStdString();
    const Json answer = Json::parse(proc.readAllStandardOutput().toStdString());

    EXPECT_EQ(answer.at("plain"), plain.toHex().toStdString());
    // The field has to be present and null: at() throws on a missing one, so a script that left
    // out this attempt would not pass.
    EXPECT_TRUE(answer.at("plain_other_aad").is_null());
    EXPECT_EQ(answer.at("recovery_bytes"), recoveryKey.bytes().view().toByteArray().toHex().toStdString());
    EXPECT_EQ(answer.at("wrapped_plain"), vaultKey.view().toByteArray().toHex().toStdString());
    const QStringList prints = test::await(cipher.wordPrints(vaultKey, words));
    // Stops on a different count, because the loop below indexes both lists by the same number.
    ASSERT_EQ(answer.at("prints").size(), static_cast<std::size_t>(prints.size()));
    for (int i = 0; i < prints.size(); ++i)
        EXPECT_EQ(answer.at("prints").at(static_cast<std::size_t>(i)), prints[i].toStdString());
}

} // namespace
} // namespace vt
