#pragma once

#include <QByteArray>

#include <optional>
#include <vector>

// A QR code as a square of modules, made with error correction level M from bytes in 8-bit mode.
class QrCode
{
public:
    // Nothing when the data is empty or too long for any QR code.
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
