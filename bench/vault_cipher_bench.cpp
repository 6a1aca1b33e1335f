// Sealing and opening beside raw OpenSSL on the same bytes.
//   ours:        AesGcmVaultCipher::sealNow/openNow with the associated-data text, a fresh nonce,
//                framing and base64. The text is built once, as the refs' bytes are; its UTF-8
//                conversion is inside the call and so measured.
//   ref:         EVP_EncryptInit_ex2 with a pre-fetched AES-256-GCM and one reused context, a fresh
//                nonce and the tag; no framing or base64.
//   ref_base64:  ref plus the version byte and base64 (EVP_EncodeBlock): the same output as ours.
//   ref_implicit: EVP_aes_256_gcm() and a new context per call (the implicit-fetch cost).
// Ours returns a fresh QString per call where the refs reuse their buffers. With glibc's default
// trim policy a 64 KiB seal's ~175 KB text lands on freshly faulted pages every call, which on a
// virtual machine can cost far more than the sealing; compare with
//   GLIBC_TUNABLES=glibc.malloc.trim_threshold=268435456:glibc.malloc.mmap_threshold=33554432
// to see the code rather than the allocator.
#include "data/crypto/aes_gcm_vault_cipher.h"
#include "domain/rules/vault_aad.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using vt::AesGcmVaultCipher;

constexpr int kNonce = 12;
constexpr int kTag = 16;

const QByteArray &key()
{
    static const QByteArray k(32, '\x5a');
    return k;
}

QByteArray input(qsizetype size)
{
    QByteArray data(size, Qt::Uninitialized);
    std::uint32_t x = 0x9E3779B9u; // fixed seed
    for (qsizetype i = 0; i < size; ++i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        data[i] = static_cast<char>(x);
    }
    return data;
}

QString aad()
{
    return vt::outputChunkAad(QStringLiteral("0b7c6f3e-2a41-4f7e-9d7a-5c1e2f3a4b5c"),
                                             QStringLiteral("4e1d2c3b-5a69-4788-97a6-b5c4d3e2f101"), 42);
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
struct CipherFree {
    void operator()(EVP_CIPHER *c) const { EVP_CIPHER_free(c); }
};
using Ctx = std::unique_ptr<EVP_CIPHER_CTX, CtxFree>;

const EVP_CIPHER *fetched()
{
    static const std::unique_ptr<EVP_CIPHER, CipherFree> cipher(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr));
    return cipher.get();
}

const auto *uc(const char *p)
{
    return reinterpret_cast<const unsigned char *>(p);
}
auto *uc(char *p)
{
    return reinterpret_cast<unsigned char *>(p);
}

// Raw seal into `out` (nonce | ciphertext | tag); gives the bytes written.
int rawSeal(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher, const QByteArray &plain, const QByteArray &aadBytes,
            char *out)
{
    if (RAND_bytes(uc(out), kNonce) != 1
        || EVP_EncryptInit_ex2(ctx, cipher, uc(key().constData()), uc(out), nullptr) != 1)
        throw std::runtime_error("init");
    int n = 0;
    EVP_EncryptUpdate(ctx, nullptr, &n, uc(aadBytes.constData()), static_cast<int>(aadBytes.size()));
    EVP_EncryptUpdate(ctx, uc(out + kNonce), &n, uc(plain.constData()), static_cast<int>(plain.size()));
    EVP_EncryptFinal_ex(ctx, uc(out + kNonce + plain.size()), &n);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_GET_TAG, kTag, out + kNonce + plain.size());
    return static_cast<int>(kNonce + plain.size() + kTag);
}

bool rawOpen(EVP_CIPHER_CTX *ctx, const EVP_CIPHER *cipher, const char *sealed, int sealedSize,
             const QByteArray &aadBytes, char *out)
{
    const int ctSize = sealedSize - kNonce - kTag;
    if (EVP_DecryptInit_ex2(ctx, cipher, uc(key().constData()), uc(sealed), nullptr) != 1)
        throw std::runtime_error("init");
    int n = 0;
    EVP_DecryptUpdate(ctx, nullptr, &n, uc(aadBytes.constData()), static_cast<int>(aadBytes.size()));
    EVP_DecryptUpdate(ctx, uc(out), &n, uc(sealed + kNonce), ctSize);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_AEAD_SET_TAG, kTag, const_cast<char *>(sealed + kNonce + ctSize));
    return EVP_DecryptFinal_ex(ctx, uc(out + ctSize), &n) == 1;
}

void sizes(benchmark::internal::Benchmark *b)
{
    for (const int size : {64, 1024, 64 << 10, 1 << 20})
        b->Arg(size);
}

void seal_ours(benchmark::State &state)
{
    const AesGcmVaultCipher cipher;
    const QByteArray plain = input(state.range(0));
    const QString aadText = aad();
    for (auto _ : state) {
        QString sealed = cipher.sealNow(key(), plain, aadText);
        benchmark::DoNotOptimize(sealed.data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void seal_ref(benchmark::State &state)
{
    const QByteArray plain = input(state.range(0));
    const QByteArray aadBytes = aad().toUtf8();
    Ctx ctx(EVP_CIPHER_CTX_new());
    std::vector<char> out(static_cast<std::size_t>(plain.size() + kNonce + kTag));
    for (auto _ : state) {
        benchmark::DoNotOptimize(rawSeal(ctx.get(), fetched(), plain, aadBytes, out.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void seal_ref_base64(benchmark::State &state)
{
    const QByteArray plain = input(state.range(0));
    const QByteArray aadBytes = aad().toUtf8();
    Ctx ctx(EVP_CIPHER_CTX_new());
    std::vector<char> framed(static_cast<std::size_t>(1 + plain.size() + kNonce + kTag));
    std::vector<unsigned char> text((framed.size() + 2) / 3 * 4 + 1);
    for (auto _ : state) {
        framed[0] = 1;
        const int n = rawSeal(ctx.get(), fetched(), plain, aadBytes, framed.data() + 1);
        benchmark::DoNotOptimize(EVP_EncodeBlock(text.data(), uc(framed.data()), n + 1));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void seal_ref_implicit(benchmark::State &state)
{
    const QByteArray plain = input(state.range(0));
    const QByteArray aadBytes = aad().toUtf8();
    std::vector<char> out(static_cast<std::size_t>(plain.size() + kNonce + kTag));
    for (auto _ : state) {
        Ctx ctx(EVP_CIPHER_CTX_new());
        benchmark::DoNotOptimize(rawSeal(ctx.get(), EVP_aes_256_gcm(), plain, aadBytes, out.data()));
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void open_ours(benchmark::State &state)
{
    const AesGcmVaultCipher cipher;
    const QString aadText = aad();
    const QString sealed = cipher.sealNow(key(), input(state.range(0)), aadText);
    for (auto _ : state) {
        std::optional<QByteArray> plain = cipher.openNow(key(), sealed, aadText);
        if (!plain)
            state.SkipWithError("did not open");
        benchmark::DoNotOptimize(plain->data());
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void open_ref(benchmark::State &state)
{
    const QByteArray plain = input(state.range(0));
    const QByteArray aadBytes = aad().toUtf8();
    Ctx ctx(EVP_CIPHER_CTX_new());
    std::vector<char> sealed(static_cast<std::size_t>(plain.size() + kNonce + kTag));
    const int n = rawSeal(ctx.get(), fetched(), plain, aadBytes, sealed.data());
    std::vector<char> out(static_cast<std::size_t>(plain.size()));
    for (auto _ : state) {
        if (!rawOpen(ctx.get(), fetched(), sealed.data(), n, aadBytes, out.data()))
            state.SkipWithError("did not open");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

void open_ref_base64(benchmark::State &state)
{
    const QByteArray plain = input(state.range(0));
    const QByteArray aadBytes = aad().toUtf8();
    Ctx ctx(EVP_CIPHER_CTX_new());
    std::vector<char> framed(static_cast<std::size_t>(1 + plain.size() + kNonce + kTag));
    framed[0] = 1;
    const int n = rawSeal(ctx.get(), fetched(), plain, aadBytes, framed.data() + 1);
    std::vector<unsigned char> text((framed.size() + 2) / 3 * 4 + 1);
    const int textSize = EVP_EncodeBlock(text.data(), uc(framed.data()), n + 1);
    std::vector<unsigned char> decoded(text.size());
    std::vector<char> out(static_cast<std::size_t>(plain.size()));
    for (auto _ : state) {
        const int d = EVP_DecodeBlock(decoded.data(), text.data(), textSize);
        // EVP_DecodeBlock counts padding as zero bytes: the real length is n + 1.
        if (d < n + 1 || decoded[0] != 1
            || !rawOpen(ctx.get(), fetched(), reinterpret_cast<const char *>(decoded.data()) + 1, n, aadBytes,
                        out.data()))
            state.SkipWithError("did not open");
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}

BENCHMARK(seal_ours)->Apply(sizes);
BENCHMARK(seal_ref)->Apply(sizes);
BENCHMARK(seal_ref_base64)->Apply(sizes);
BENCHMARK(seal_ref_implicit)->Apply(sizes);
BENCHMARK(open_ours)->Apply(sizes);
BENCHMARK(open_ref)->Apply(sizes);
BENCHMARK(open_ref_base64)->Apply(sizes);

} // namespace
BENCHMARK_MAIN();
