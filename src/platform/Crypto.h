#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

// Secure randomness from the kernel and AES-256-GCM (AesGcmEngine, loaded on the first seal or
// open). Sealed bytes travel in the combined form nonce (12) | ciphertext (as long as the
// plaintext) | tag (16). Every function is safe to call from any thread; a failure of the kernel or
// the cipher, or a missing cipher module, is an empty optional, never weak output.
class Crypto
{
public:
    static constexpr qsizetype kKeySize = 32;
    static constexpr qsizetype kNonceSize = 12;
    static constexpr qsizetype kTagSize = 16;
    static constexpr qsizetype kOverhead = kNonceSize + kTagSize;

    Crypto() = delete;

    // n bytes from the system's secure generator; nothing when it fails or n is negative.
    static std::optional<QByteArray> randomBytes(qsizetype n);

    // Encrypts under a fresh random nonce, authenticating aad with the plaintext. Nothing when the
    // key is not 32 bytes or the library fails.
    static std::optional<QByteArray> seal(QByteArrayView key, QByteArrayView plaintext, QByteArrayView aad);
    // The plaintext of combined bytes made by seal with the same key and aad. Nothing when any byte
    // was changed, the key or aad differ, the key is not 32 bytes, or the input is shorter than a
    // nonce and a tag.
    static std::optional<QByteArray> open(QByteArrayView key, QByteArrayView combined, QByteArrayView aad);

    // Base64 with "-" and "_" in place of "+" and "/" and no "=" fill.
    static QString base64UrlEncode(const QByteArray& bytes);
    // Reads that alphabet with or without "=" fill (the standard "+" and "/" are read too).
    // Nothing for any other character, misplaced fill or an impossible length.
    static std::optional<QByteArray> base64UrlDecode(QStringView text);
};
