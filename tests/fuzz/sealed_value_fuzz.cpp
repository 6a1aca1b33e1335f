// Opening sealed values (base64 of version, nonce, ciphertext and tag) as they come from the
// account service: any text either opens or gives none. A value sealed here and then altered in
// one character opens to the original plaintext or not at all.
#include "data/crypto/aes_gcm_vault_cipher.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const vt::AesGcmVaultCipher cipher;
    static const QByteArray key(32, '\x5a');
    static const QString aad = QStringLiteral("item:fuzz");

    FuzzedDataProvider in(data, size);
    if (in.ConsumeBool()) {
        const std::string text = in.ConsumeRemainingBytesAsString();
        (void)cipher.openNow(key, QString::fromLatin1(text.data(), qsizetype(text.size())), aad);
        return 0;
    }
    const size_t at = in.ConsumeIntegral<uint16_t>();
    const char16_t replacement = in.ConsumeIntegral<char16_t>();
    const std::string plain = in.ConsumeRemainingBytesAsString();
    const QByteArray plaintext(plain.data(), qsizetype(plain.size()));
    QString sealed = cipher.sealNow(key, plaintext, aad);
    const std::optional<QByteArray> opened = cipher.openNow(key, sealed, aad);
    if (!opened || *opened != plaintext)
        std::abort();
    sealed[qsizetype(at % size_t(sealed.size()))] = QChar(replacement);
    const std::optional<QByteArray> altered = cipher.openNow(key, sealed, aad);
    if (altered && *altered != plaintext)
        std::abort();
    return 0;
}
