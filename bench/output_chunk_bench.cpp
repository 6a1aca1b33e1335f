// One flush of recorded output (184,320 bytes of terminal-like text: coloured log lines, a
// listing, Hangul, ten occurrences of known values) on its way to the outbox, beside raw zlib and
// raw OpenSSL on the same bytes.
//   ours:          OutputRecorder::maskFlush with ten known values (what SecretBook::mask runs) on
//                  the UTF-8 pieces the recorder buffers (as the terminal session got them), which
//                  decodes them for the masking and makes the UTF-8 bytes again; gzipCompress; then
//                  AesGcmVaultCipher::sealNow with the chunk's associated-data text: the
//                  recorder's steps for one chunk, minus the outbox write.
//   ours_unmasked: the same without a masking hook.
//   mask_only:     maskFlush alone (on the pool with the rest; on the UI thread only before the
//                  recording reached the outbox).
//   ref:           from the UTF-8 bytes: deflateInit2(level 6, windowBits 31, memLevel 8, default strategy) into a
//   reused
//                  buffer, then one EVP AES-256-GCM seal with a pre-fetched cipher and reused
//                  context, the version byte and base64 (EVP_EncodeBlock): the same output as ours.
// Every variant counts the 184,320 input bytes per call; "packed" is the gzip size.
#include "app/logs/output_recorder.h"
#include "bench_rng.h"
#include "data/crypto/aes_gcm_vault_cipher.h"
#include "data/local/gzip.h"
#include "domain/rules/secret_values.h"
#include "domain/rules/vault_aad.h"

#include <benchmark/benchmark.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <zlib.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

using vt::AesGcmVaultCipher;

constexpr qsizetype kFlush = 184320;
constexpr int kNonce = 12;
constexpr int kTag = 16;

using vt::bench::Rng;

QStringList knownValues()
{
    Rng rng{0xC0FFEEu};
    QStringList values;
    for (int i = 0; i < 10; ++i) {
        QString v;
        for (std::uint32_t n = 12 + rng.below(30); n > 0; --n)
            v += QChar::fromLatin1("ABCDEFGHJKMNPQRSTUVWXYZabcdefghijkmnpqrstuvwxyz23456789"[rng.below(55)]);
        values.append(v);
    }
    std::stable_sort(values.begin(), values.end(),
                     [](const QString &a, const QString &b) { return a.size() > b.size(); });
    return values;
}

// Fixed-seed output: build logs with colours, a directory listing, Hangul messages, shell lines.
const QByteArray &flush()
{
    static const QByteArray text = [] {
        Rng rng{0x0FF1CEu};
        const QStringList values = knownValues();
        QByteArray out;
        int secrets = 0;
        while (out.size() < kFlush) {
            const std::uint32_t n = rng.next();
            switch (n % 5) {
            case 0:
                out += "\x1b[32m[" + QByteArray::number(n % 100000) + "]\x1b[0m Compiling src/module_"
                       + QByteArray::number(n % 997) + ".cpp (" + QByteArray::number(n % 100) + "%)\r\n";
                break;
            case 1:
                out += "-rw-r--r-- 1 dev dev " + QByteArray::number(n % 65536) + " Dec 15 03:"
                       + QByteArray::number(n % 60) + " file_" + QByteArray::number(n % 4096, 16) + ".log\r\n";
                break;
            case 2:
                out += QByteArray("\x1b[1;34m정보\x1b[0m 배포가 ") + QByteArray::number(n % 50)
                       + "초 만에 끝났습니다 — 서버 web-" + QByteArray::number(n % 8) + "\r\n";
                break;
            case 3:
                out += "dev@web-1:~/app$ git log --oneline | head -" + QByteArray::number(n % 30) + "\r\n";
                break;
            default:
                if (secrets < 10)
                    out += "export TOKEN=" + values[secrets++].toUtf8() + "\r\n";
                else
                    out += "  at handler (/srv/app/index.js:" + QByteArray::number(n % 400) + ":17)\r\n";
            }
        }
        out.truncate(kFlush);
        return out;
    }();
    return text;
}

const QByteArray &key()
{
    static const QByteArray k(32, '\x5a');
    return k;
}

QString aad()
{
    return vt::outputChunkAad(QStringLiteral("0b7c6f3e-2a41-4f7e-9d7a-5c1e2f3a4b5c"),
                                             QStringLiteral("4e1d2c3b-5a69-4788-97a6-b5c4d3e2f101"), 42);
}

void report(benchmark::State &state, qsizetype packed)
{
    state.SetBytesProcessed(state.iterations() * kFlush);
    state.counters["packed"] = double(packed);
}

void ours(benchmark::State &state, bool masked)
{
    const AesGcmVaultCipher cipher;
    const auto masker = std::make_shared<const vt::KnownValueMasker>(knownValues());
    std::function<QString(const QString &)> hook;
    if (masked)
        hook = [masker](const QString &text) { return masker->mask(text); };
    const QString aadText = aad();
    const std::vector<QByteArray> pieces{QByteArray(flush())};
    qsizetype packedSize = 0;
    for (auto _ : state) {
        const QByteArray bytes = vt::OutputRecorder::maskFlush(pieces, hook);
        const QByteArray packed = vt::gzipCompress(bytes);
        QString sealed = cipher.sealNow(key(), packed, aadText);
        benchmark::DoNotOptimize(sealed.data());
        packedSize = packed.size();
    }
    report(state, packedSize);
}

void ours_masked(benchmark::State &state)
{
    ours(state, true);
}

void ours_unmasked(benchmark::State &state)
{
    ours(state, false);
}

void mask_only(benchmark::State &state)
{
    const auto masker = std::make_shared<const vt::KnownValueMasker>(knownValues());
    const std::function<QString(const QString &)> hook = [masker](const QString &text) { return masker->mask(text); };
    const std::vector<QByteArray> pieces{QByteArray(flush())};
    for (auto _ : state) {
        QByteArray bytes = vt::OutputRecorder::maskFlush(pieces, hook);
        benchmark::DoNotOptimize(bytes.data());
    }
    report(state, 0);
}

struct CtxFree {
    void operator()(EVP_CIPHER_CTX *c) const { EVP_CIPHER_CTX_free(c); }
};
struct CipherFree {
    void operator()(EVP_CIPHER *c) const { EVP_CIPHER_free(c); }
};

const auto *uc(const char *p)
{
    return reinterpret_cast<const unsigned char *>(p);
}
auto *uc(char *p)
{
    return reinterpret_cast<unsigned char *>(p);
}

void ref(benchmark::State &state)
{
    const std::unique_ptr<EVP_CIPHER, CipherFree> cipher(EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr));
    const std::unique_ptr<EVP_CIPHER_CTX, CtxFree> ctx(EVP_CIPHER_CTX_new());
    const QByteArray aadBytes = aad().toUtf8();
    const QByteArray &plain = flush();
    std::vector<unsigned char> packed(compressBound(uLong(plain.size())) + 64);
    std::vector<char> framed(1 + kNonce + packed.size() + kTag);
    std::vector<unsigned char> text((framed.size() + 2) / 3 * 4 + 1);
    qsizetype packedSize = 0;
    for (auto _ : state) {
        z_stream z{};
        if (deflateInit2(&z, 6, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::runtime_error("deflateInit2");
        z.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(plain.data()));
        z.avail_in = uInt(plain.size());
        z.next_out = packed.data();
        z.avail_out = uInt(packed.size());
        if (deflate(&z, Z_FINISH) != Z_STREAM_END)
            throw std::runtime_error("deflate");
        const int size = int(z.total_out);
        deflateEnd(&z);

        framed[0] = 1;
        char *nonce = framed.data() + 1;
        if (RAND_bytes(uc(nonce), kNonce) != 1
            || EVP_EncryptInit_ex2(ctx.get(), cipher.get(), uc(key().constData()), uc(nonce), nullptr) != 1)
            throw std::runtime_error("init");
        int n = 0;
        EVP_EncryptUpdate(ctx.get(), nullptr, &n, uc(aadBytes.constData()), int(aadBytes.size()));
        EVP_EncryptUpdate(ctx.get(), uc(nonce + kNonce), &n, packed.data(), size);
        EVP_EncryptFinal_ex(ctx.get(), uc(nonce + kNonce + size), &n);
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_AEAD_GET_TAG, kTag, nonce + kNonce + size);
        benchmark::DoNotOptimize(EVP_EncodeBlock(text.data(), uc(framed.data()), 1 + kNonce + size + kTag));
        benchmark::ClobberMemory();
        packedSize = size;
    }
    report(state, packedSize);
}

} // namespace

BENCHMARK(ours_masked)->Unit(benchmark::kMicrosecond);
BENCHMARK(ours_unmasked)->Unit(benchmark::kMicrosecond);
BENCHMARK(mask_only)->Unit(benchmark::kMicrosecond);
BENCHMARK(ref)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
