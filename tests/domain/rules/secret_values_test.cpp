#include "domain/rules/secret_values.h"

#include "domain/ports/secure_random.h"
#include "domain/rules/mask_secrets.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>

namespace vt::secret_values_test {
namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

SecretSet setOf(std::initializer_list<const char *> values)
{
    SecretSet set{s("id"), s("p/e"), KestrowRef{s("p"), s("e"), std::nullopt}, {}};
    int n = 0;
    for (const char *v : values)
        set.values.push_back(SecretValue{QStringLiteral("k.v%1").arg(n++), s(v)});
    return set;
}

TEST(SecretValuesTest, KnownValuesAreLongEnoughValuesAndKeyLinesOnceLongestFirst)
{
    const char *pem = "-----BEGIN PRIVATE KEY-----\n  MIIEvQIBADANBgkqhkiG9w0BAQEFAASC \n\tshort\r\n"
                      "abcdefgh\n-----END PRIVATE KEY-----\n";
    const std::vector<SecretSet> sets{setOf({"1234567", "12345678", pem}), setOf({"12345678", "abcdefghij"})};
    EXPECT_EQ(maskValuesOf(sets), (QStringList{s(pem), s("MIIEvQIBADANBgkqhkiG9w0BAQEFAASC"), s("abcdefghij"),
                                               s("12345678"), s("abcdefgh")}));
    EXPECT_EQ(maskValuesOf({}), QStringList());
}

// What the list means: each value replaced in turn, in list order.
QString maskedInTurn(QString text, const QStringList &values)
{
    for (const QString &v : values)
        text.replace(v, maskText.toString());
    return text;
}

TEST(SecretValuesTest, MasksLiterallyLongestFirstAndCopiesNothingWithoutAMatch)
{
    const KnownValueMasker none;
    const QString text = s("a.b*c+d9 hunter22x");
    EXPECT_EQ(none.mask(text).constData(), text.constData());

    const KnownValueMasker masker(QStringList{s("5678abcdefghij"), s("a.b*c+d9"), s("Hunter22x"), s("12345678")});
    EXPECT_EQ(masker.mask(text), s("•••• hunter22x"));
    EXPECT_EQ(masker.mask(s("a.bbc+d9 a.b*c+d")), s("a.bbc+d9 a.b*c+d"));
    // The longer value goes first even where the shorter one starts earlier.
    EXPECT_EQ(masker.mask(s("12345678abcdefghij|12345678")), s("1234••••|••••"));
    const QString clean = s("nothing here, 1234567");
    EXPECT_EQ(masker.mask(clean).constData(), clean.constData());
    EXPECT_EQ(masker.mask(QString()), QString());
}

// One pass over the text gives what replacing each value in turn gives, on texts and values of a
// small alphabet where occurrences overlap, nest and repeat; values holding the mask's character
// (replaced in turn) included.
TEST(SecretValuesTest, OnePassMasksAsReplacingInTurn)
{
    std::mt19937 rng(7);
    const QString alphabet = s("aab\u00e9\U0001F600");
    const auto randomText = [&](int minLength, int maxLength) {
        QString out;
        for (int n = std::uniform_int_distribution<int>(minLength, maxLength)(rng); n > 0; --n)
            out += alphabet.at(std::uniform_int_distribution<int>(0, int(alphabet.size()) - 1)(rng));
        return out;
    };
    for (int round = 0; round < 3000; ++round) {
        QStringList values;
        for (int n = std::uniform_int_distribution<int>(1, 6)(rng); n > 0; --n)
            values.append(round % 10 == 9 && n == 1 ? s("•a") : randomText(1, 6));
        values.removeDuplicates();
        std::stable_sort(values.begin(), values.end(),
                         [](const QString &a, const QString &b) { return a.size() > b.size(); });
        const QString text = randomText(0, 60);
        ASSERT_EQ(KnownValueMasker(values).mask(text), maskedInTurn(text, values))
            << text.toStdString() << " / " << values.join(u'|').toStdString();
    }
}

// A source that hands out the given bytes in turn.
RandomFill scripted(std::vector<unsigned char> bytes)
{
    auto next = std::make_shared<std::size_t>(0);
    return [bytes = std::move(bytes), next](void *out, std::size_t size) {
        for (std::size_t i = 0; i < size; ++i)
            static_cast<unsigned char *>(out)[i] = bytes.at((*next)++ % bytes.size());
    };
}

TEST(SecretValuesTest, GeneratedValuesRedrawHighBytesAndClampTheirLength)
{
    // 248..255 are drawn again; every other byte picks its letter modulo 62.
    EXPECT_EQ(randomSecretValue(16, scripted({255, 0, 248, 61, 62, 247, 123, 25, 26, 51, 52})), s("A9A99Zaz0A9A99Za"));
    EXPECT_EQ(randomSecretValue(8, fillSecureRandom).size(), 16);
    EXPECT_EQ(randomSecretValue(500, fillSecureRandom).size(), 128);
    EXPECT_EQ(randomSecretValue(-1, fillSecureRandom).size(), 16);
    EXPECT_EQ(randomSecretValue(40, fillSecureRandom).size(), 40);
}

TEST(SecretValuesTest, GeneratedCharactersAreUniformOverLettersAndDigits)
{
    const QString alphabet = s("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789");
    std::array<int, 62> counts{};
    int total = 0;
    while (total < 62000) {
        const QString v = randomSecretValue(125, fillSecureRandom);
        for (const QChar c : v) {
            const qsizetype at = alphabet.indexOf(c);
            ASSERT_GE(at, 0) << v.toStdString();
            ++counts[std::size_t(at)];
        }
        total += int(v.size());
    }
    ASSERT_EQ(total, 62000);
    // χ² over 62 symbols (61 degrees of freedom); 129 is exceeded by chance about once in a
    // million runs. Without the redraw the first eight symbols would come a quarter more often
    // (χ² near 400).
    double chi = 0;
    for (const int n : counts)
        chi += double(n - 1000) * double(n - 1000) / 1000.0;
    EXPECT_LT(chi, 129.0);
}

} // namespace
} // namespace vt::secret_values_test
