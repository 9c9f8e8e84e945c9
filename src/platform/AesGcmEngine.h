#pragma once

#include <QByteArrayView>

// AES-256-GCM behind Crypto::seal and Crypto::open. It lives in a module of its own
// (dunmere_crypto) over OpenSSL, loaded on the first seal or open: linked into the app, libcrypto
// would be mapped and relocated on every start, before the first frame, though nothing there
// encrypts. The module holds nothing of the app's own code, only this interface's other side.
// Every function is safe to call from any thread.
class AesGcmEngine
{
public:
    virtual ~AesGcmEngine() = default;

    // Encrypts plaintext under key (32 bytes) and nonce (12 bytes), authenticating aad with it:
    // writes plaintext.size() bytes to body and 16 to tag. False when the library fails.
    virtual bool seal(QByteArrayView key, QByteArrayView nonce, QByteArrayView plaintext, QByteArrayView aad,
                      char* body, char* tag) const = 0;
    // Decrypts body into out (as long as body) and checks tag (16 bytes) over it and aad. False
    // when anything fails to authenticate; out is then wiped.
    virtual bool open(QByteArrayView key, QByteArrayView nonce, QByteArrayView body, QByteArrayView tag,
                      QByteArrayView aad, char* out) const = 0;

    // The loaded module's engine, or nothing (with one warning) when it cannot be loaded. Loads it
    // on the first call; any thread.
    static const AesGcmEngine* loaded();
};

// The module's one entry point; the engine it returns lives as long as the process.
extern "C" using MakeAesGcmEngine = AesGcmEngine * (*)();
inline constexpr char kMakeAesGcmEngine[] = "dunmere_make_aes_gcm_engine";
