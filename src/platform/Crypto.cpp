#include "platform/Crypto.h"

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace {

// OpenSSL counts in int; longer inputs go through in slices of this size.
constexpr qsizetype kSlice = qsizetype(1) << 30;

// Fetched once: leaving the lookup to each init costs a provider search per message.
const EVP_CIPHER* aes256Gcm()
{
    static EVP_CIPHER* const cipher = EVP_CIPHER_fetch(nullptr, "AES-256-GCM", nullptr);
    return cipher;
}

struct ContextFree
{
    void operator()(EVP_CIPHER_CTX* context) const { EVP_CIPHER_CTX_free(context); }
};
using Context = std::unique_ptr<EVP_CIPHER_CTX, ContextFree>;

const unsigned char* bytes(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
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
std::nullopt_t fail()
{
    ERR_clear_error();
    return std::nullopt;
}

} // namespace

std::optional<QByteArray> Crypto::randomBytes(qsizetype n)
{
    if (n < 0)
        return std::nullopt;
    QByteArray out(n, Qt::Uninitialized);
    auto* at = reinterpret_cast<unsigned char*>(out.data());
    for (qsizetype left = n; left > 0;) {
        const int slice = int(std::min(left, kSlice));
        if (RAND_bytes(at, slice) != 1)
            return fail();
        at += slice;
        left -= slice;
    }
    return out;
}

std::optional<QByteArray> Crypto::seal(QByteArrayView key, QByteArrayView plaintext, QByteArrayView aad)
{
    const EVP_CIPHER* cipher = aes256Gcm();
    if (key.size() != kKeySize || !cipher)
        return fail();
    QByteArray out(kOverhead + plaintext.size(), Qt::Uninitialized);
    auto* nonce = reinterpret_cast<unsigned char*>(out.data());
    unsigned char* body = nonce + kNonceSize;
    unsigned char* tag = body + plaintext.size();
    if (RAND_bytes(nonce, int(kNonceSize)) != 1)
        return fail();

    const Context context(EVP_CIPHER_CTX_new());
    int finalLength = 0;
    // The cipher's default nonce length for GCM is the 12 bytes we use.
    if (!context || EVP_EncryptInit_ex2(context.get(), cipher, bytes(key), nonce, nullptr) != 1 ||
        !update(context.get(), true, nullptr, bytes(aad), aad.size()) ||
        !update(context.get(), true, body, bytes(plaintext), plaintext.size()) ||
        EVP_EncryptFinal_ex(context.get(), tag, &finalLength) != 1 || finalLength != 0 ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_GET_TAG, int(kTagSize), tag) != 1)
        return fail();
    return out;
}

std::optional<QByteArray> Crypto::open(QByteArrayView key, QByteArrayView combined, QByteArrayView aad)
{
    const EVP_CIPHER* cipher = aes256Gcm();
    if (key.size() != kKeySize || combined.size() < kOverhead || !cipher)
        return fail();
    const qsizetype length = combined.size() - kOverhead;
    const unsigned char* nonce = bytes(combined);
    const unsigned char* body = nonce + kNonceSize;
    // The tag is handed over through a non-const pointer, so it goes through a copy of our own.
    unsigned char tag[kTagSize];
    std::memcpy(tag, body + length, kTagSize);

    QByteArray out(length, Qt::Uninitialized);
    const Context context(EVP_CIPHER_CTX_new());
    unsigned char none[16];
    int finalLength = 0;
    if (!context || EVP_DecryptInit_ex2(context.get(), cipher, bytes(key), nonce, nullptr) != 1 ||
        !update(context.get(), false, nullptr, bytes(aad), aad.size()) ||
        !update(context.get(), false, reinterpret_cast<unsigned char*>(out.data()), body, length) ||
        EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_AEAD_SET_TAG, int(kTagSize), tag) != 1 ||
        EVP_DecryptFinal_ex(context.get(), none, &finalLength) != 1) {
        // Decrypted bytes that failed authentication must not linger.
        if (!out.isEmpty())
            OPENSSL_cleanse(out.data(), size_t(out.size()));
        return fail();
    }
    return out;
}

QString Crypto::base64UrlEncode(const QByteArray& bytes)
{
    return QString::fromLatin1(
        bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

std::optional<QByteArray> Crypto::base64UrlDecode(QStringView text)
{
    QByteArray standard;
    standard.reserve(text.size() + 3);
    for (const QChar c : text) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
        const char ascii = char(c.unicode());
        standard.append(ascii == '-' ? '+' : ascii == '_' ? '/' : ascii);
    }
    while (standard.size() % 4 != 0)
        standard.append('=');
    auto decoded = QByteArray::fromBase64Encoding(standard, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return std::move(decoded.decoded);
}
