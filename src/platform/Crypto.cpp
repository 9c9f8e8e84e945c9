/*
 * Seals and opens messages, makes random bytes and converts base64url text. Sealing and opening
 * check sizes and lay out the combined buffer here, then leave the cipher work to the loaded
 * engine, which writes straight into that buffer. Nothing is kept between calls.
 */
#include "platform/Crypto.h"

#include "platform/AesGcmEngine.h"

#include <cerrno>
#include <sys/random.h>

namespace {

// Fills n bytes from the kernel's generator (the urandom pool, once it has been seeded). A large
// request may come back in parts, and a signal may interrupt it.
bool fillRandom(char* at, qsizetype n)
{
    for (qsizetype left = n; left > 0;) {
        const ssize_t got = ::getrandom(at, size_t(left), 0);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        at += got;
        left -= got;
    }
    return true;
}

} // namespace

std::optional<QByteArray> Crypto::randomBytes(qsizetype n)
{
    if (n < 0)
        return std::nullopt;
    QByteArray out(n, Qt::Uninitialized);
    if (!fillRandom(out.data(), n))
        return std::nullopt;
    return out;
}

std::optional<QByteArray> Crypto::seal(QByteArrayView key, QByteArrayView plaintext, QByteArrayView aad)
{
    if (key.size() != kKeySize)
        return std::nullopt;
    const AesGcmEngine* cipher = AesGcmEngine::loaded();
    if (!cipher)
        return std::nullopt;
    // One allocation holds all three parts: 5 bytes of plaintext give 33, with the nonce at 0, the
    // body at 12 and the tag at 17.
    QByteArray out(kOverhead + plaintext.size(), Qt::Uninitialized);
    char* nonce = out.data();
    char* body = nonce + kNonceSize;
    if (!fillRandom(nonce, kNonceSize) ||
        !cipher->seal(key, QByteArrayView(nonce, kNonceSize), plaintext, aad, body, body + plaintext.size()))
        return std::nullopt;
    return out;
}

std::optional<QByteArray> Crypto::open(QByteArrayView key, QByteArrayView combined, QByteArrayView aad)
{
    if (key.size() != kKeySize || combined.size() < kOverhead)
        return std::nullopt;
    const AesGcmEngine* cipher = AesGcmEngine::loaded();
    if (!cipher)
        return std::nullopt;
    // Zero for exactly 28 bytes, a sealed empty plaintext; success is then an empty array,
    // distinct from nullopt.
    const qsizetype length = combined.size() - kOverhead;
    const QByteArrayView nonce = combined.first(kNonceSize);
    const QByteArrayView body = combined.sliced(kNonceSize, length);
    const QByteArrayView tag = combined.last(kTagSize);
    QByteArray out(length, Qt::Uninitialized);
    if (!cipher->open(key, nonce, body, tag, aad, out.data()))
        return std::nullopt;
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
        // Checked before narrowing to char, which would turn U+0141 into a plain "A".
        if (c.unicode() > 0x7f)
            return std::nullopt;
        const char ascii = char(c.unicode());
        standard.append(ascii == '-' ? '+' : ascii == '_' ? '/' : ascii);
    }
    // "_w" becomes "/w", then "/w==", which decodes to the single byte 0xff. A lone "A" becomes
    // "A===", which the strict decoder refuses.
    while (standard.size() % 4 != 0)
        standard.append('=');
    auto decoded = QByteArray::fromBase64Encoding(standard, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    // The move is needed because a member of a local is not moved implicitly on return.
    return std::move(decoded.decoded);
}
