// OpenSSL's side of Crypto::seal and Crypto::open, built as a module that the app loads on its
// first seal or open. It links libcrypto and nothing of the app's own code.
#include "platform/AesGcmEngine.h"

#include <QtGlobal>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <type_traits>

namespace {

// OpenSSL counts in int; longer inputs go through in slices of this size.
constexpr qsizetype kSlice = qsizetype(1) << 30;
constexpr int kTagSize = 16;

struct ContextFree
{
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

const unsigned char* bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

unsigned char* bytes(char* out)
{
    return reinterpret_cast<unsigned char*>(out);
}

// Feeds in to the cipher, writing to out (or authenticating only, when out is null). GCM is a
// stream mode: each update writes exactly as many bytes as it reads.
bool update(EVP_CIPHER_CTX* context, bool encrypt, unsigned char* out, const unsigned char* in,
            qsizetype length)
{
    while (length > 0) {
        const int slice = int(std::min(length, kSlice));
        int written = 0;
        const int ok = encrypt ? EVP_EncryptUpdate(context, out, &written, in, slice)
                               : EVP_DecryptUpdate(context, out, &written, in, slice);
        if (ok != 1 || (out && written != slice))
            return false;
        in += slice;
        if (out)
            out += slice;
        length -= slice;
    }
    return true;
}

// Leaves nothing in this thread's OpenSSL error queue for the next, unrelated caller to trip on.
bool fail()
{
    ERR_clear_error();
    return false;
}

class OpenSslAesGcm final : public AesGcmEngine
{
public:
    bool seal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView aad,
              char* body, char* tag) const override
    {
        const Context context(EVP_CIPHER_CTX_new());
        int finalLength = 0;
        // The cipher's default nonce length for GCM is the 12 bytes we use.
        if (!m_cipher || !context ||
            EVP_EncryptInit_ex2(context.get(), m_cipher, bytes(key), bytes(nonce), nullptr) != 1 ||
            !update(context.get(), true, nullptr, bytes(aad), aad.size()) ||
            !update(context.get(), true, bytes(body), bytes(plaintext), plaintext.size()) ||
            EVP_EncryptFinal_ex(context.get(), bytes(tag), &finalLength) != 1 || finalLength != 0 ||
            EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, kTagSize, bytes(tag)) != 1)
            return fail();
        return true;
    }

    bool open(QByteArrayView key, QByteArrayView nonce, QByteArrayView body, QByteArrayView tag,
              QByteArrayView aad, char* out) const override
    {
        // The tag is handed over through a non-const pointer, so it goes through a copy of our own.
        unsigned char expected[kTagSize];
        std::memcpy(expected, tag.data(), kTagSize);
        const Context context(EVP_CIPHER_CTX_new());
        unsigned char none[16];
        int finalLength = 0;
        if (!m_cipher || !context ||
            EVP_DecryptInit_ex2(context.get(), m_cipher, bytes(key), bytes(nonce), nullptr) != 1 ||
            !update(context.get(), false, nullptr, bytes(aad), aad.size()) ||
            !update(context.get(), false, bytes(out), bytes(body), body.size()) ||
            EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, kTagSize, expected) != 1 ||
            EVP_DecryptFinal_ex(context.get(), none, &finalLength) != 1) {
            // Decrypted bytes that failed authentication must not linger.
            if (!body.isEmpty())
                OPENSSL_cleanse(out, size_t(body.size()));
            return fail();
        }
        return true;
    }

private:
    // Fetched once: leaving the lookup to each init costs a provider search per message.
    EVP_CIPHER* const m_cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
};

} // namespace

extern "C" Q_DECL_EXPORT AesGcmEngine* dunmere_make_aes_gcm_engine()
{
    return new OpenSslAesGcm;
}

// The type checks what the app resolves.
static_assert(std::is_same_v<decltype(&dunmere_make_aes_gcm_engine), MakeAesGcmEngine>);
