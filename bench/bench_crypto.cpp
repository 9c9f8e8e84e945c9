// AES-256-GCM seal + open through Crypto beside the same work done with raw OpenSSL EVP calls, on
// the same key, plaintext and additional data. The wrapper should cost little over the raw calls.
#include "Alternation.h"

#include "platform/Crypto.h"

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

// Seal + open through Crypto.
bool wrapped(const Inputs& in)
{
    const auto sealed = Crypto::seal(in.key, in.plaintext, in.aad);
    const auto opened = sealed ? Crypto::open(in.key, *sealed, in.aad) : std::nullopt;
    benchmark::DoNotOptimize(opened);
    return opened && opened->size() == in.plaintext.size();
}

// The plain way to do it: a context per message, the cipher by its usual getter, output in a
// freshly allocated buffer of the final size, as a caller without our wrapper would write it.
bool raw(const Inputs& in)
{
    const auto* key = reinterpret_cast<const unsigned char*>(in.key.constData());
    const auto* pt = reinterpret_cast<const unsigned char*>(in.plaintext.constData());
    const auto* aad = reinterpret_cast<const unsigned char*>(in.aad.constData());
    const int n = int(in.plaintext.size());
    const int aadLength = int(in.aad.size());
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
    benchmark::DoNotOptimize(opened.constData());
    return ok;
}

void crypto(benchmark::State& state, const std::string& name, qsizetype size)
{
    const Inputs in = inputs(size);
    bool ok = true;
    bench::alternate(
        state, name, 1.3, [&] { ok = raw(in) && ok; }, [&] { ok = wrapped(in) && ok; });
    if (!ok)
        state.SkipWithError("round trip failed");
}

void BM_SealOpen1KiB(benchmark::State& state)
{
    crypto(state, "crypto: seal + open 1 KiB", 1 << 10);
}

void BM_SealOpen1MiB(benchmark::State& state)
{
    crypto(state, "crypto: seal + open 1 MiB", 1 << 20);
}

BENCHMARK(BM_SealOpen1KiB)->Iterations(5000)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SealOpen1MiB)->Iterations(100)->Repetitions(5)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    return bench::run(argc, argv);
}
