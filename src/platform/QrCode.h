#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

// A QR code as a square of modules, made with error correction level M from bytes in 8-bit mode.
// The encoder lives in a module loaded with the first code made: most starts show none.
class QrCode
{
public:
    // Nothing when the data is empty or too long for any QR code, or when the encoder cannot be
    // loaded (a warning says where it was looked for).
    static std::optional<QrCode> encode(const QByteArray& data);

    // Modules per side.
    int size() const { return m_size; }
    // Whether the module at column x, row y is dark; false outside the code.
    bool module(int x, int y) const;

private:
    QrCode(int size, std::vector<bool> modules) : m_size(size), m_modules(std::move(modules)) {}

    int m_size = 0;
    std::vector<bool> m_modules;
};

// The QR module's one entry point: encodes size bytes (at least one) and sets width and the
// width × width modules row by row (true for dark); false when they fit no QR code. Any thread.
extern "C" using EncodeQrCode = bool(*)(const char* data, int size, int* width, std::vector<bool>* modules);
inline constexpr char kEncodeQrCode[] = "dunmere_encode_qr_code";
