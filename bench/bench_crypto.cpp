// AES-256-GCM seal + open through Crypto beside the same work done with raw OpenSSL EVP calls, on
// the same key, plaintext and additional data. The wrapper should cost little over the raw calls.
#include "platform/Crypto.h"

#include <benchmark/benchmark.h>

#include <openssl/evp.h>
#include <openssl/rand.h>

namespace {

struct Inputs
{
    QByteArray key;
    QByteArray plaintext;
    QByteArray aad = "tv-e2e1 up 0123456789abcdefghijklmn 42";
};

Inputs inputs(qsizetype size)
{
    Inputs in;
    in.key = Crypto::randomBytes(Crypto::kKeySize).value();
    in.plaintext = Crypto::randomBytes(size).value();
    return in;
}

void BM_CryptoSealOpen(benchmark::State& state)
{
    const Inputs in = inputs(state.range(0));
    for (auto _ : state) {
        const auto sealed = Crypto::seal(in.key, in.plaintext, in.aad);
        const auto opened = sealed ? Crypto::open(in.key, *sealed, in.aad) : std::nullopt;
        if (!opened || opened->size() != in.plaintext.size()) {
            state.SkipWithError("round trip failed");
            break;
        }
        benchmark::DoNotOptimize(opened->constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 2);
}

// The plain way to do it: a context per message, the cipher by its usual getter, output in a
// freshly allocated buffer of the final size, as a caller without our wrapper would write it.
void BM_RawEvpSealOpen(benchmark::State& state)
{
    const Inputs in = inputs(state.range(0));
    const auto* key = reinterpret_cast<const unsigned char*>(in.key.constData());
    const auto* pt = reinterpret_cast<const unsigned char*>(in.plaintext.constData());
    const auto* aad = reinterpret_cast<const unsigned char*>(in.aad.constData());
    const int n = int(in.plaintext.size());
    const int aadLength = int(in.aad.size());
    for (auto _ : state) {
        QByteArray sealed(12 + n + 16, Qt::Uninitialized);
        auto* s = reinterpret_cast<unsigned char*>(sealed.data());
        int len = 0;
        bool ok = RAND_bytes(s, 12) == 1;
        EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
        ok = ok && EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, s) == 1;
        ok = ok && EVP_EncryptUpdate(ctx, nullptr, &len, aad, aadLength) == 1;
        ok = ok && EVP_EncryptUpdate(ctx, s + 12, &len, pt, n) == 1;
        ok = ok && EVP_EncryptFinal_ex(ctx, s + 12 + n, &len) == 1;
        ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, s + 12 + n) == 1;
        EVP_CIPHER_CTX_free(ctx);

        QByteArray opened(n, Qt::Uninitialized);
        auto* o = reinterpret_cast<unsigned char*>(opened.data());
        ctx = EVP_CIPHER_CTX_new();
        ok = ok && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, key, s) == 1;
        ok = ok && EVP_DecryptUpdate(ctx, nullptr, &len, aad, aadLength) == 1;
        ok = ok && EVP_DecryptUpdate(ctx, o, &len, s + 12, n) == 1;
        ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, 16, s + 12 + n) == 1;
        ok = ok && EVP_DecryptFinal_ex(ctx, o + n, &len) == 1;
        EVP_CIPHER_CTX_free(ctx);
        if (!ok) {
            state.SkipWithError("round trip failed");
            break;
        }
        benchmark::DoNotOptimize(opened.constData());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 2);
}

BENCHMARK(BM_CryptoSealOpen)->Arg(1 << 10)->Arg(1 << 20);
BENCHMARK(BM_RawEvpSealOpen)->Arg(1 << 10)->Arg(1 << 20);

} // namespace

BENCHMARK_MAIN();
