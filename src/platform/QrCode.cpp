#include "platform/QrCode.h"

#include "platform/ModuleLoader.h"

#include <limits>

namespace {

EncodeQrCode encoder()
{
    // Loaded once, by whichever thread makes the first code.
    static const auto encode =
        loadModuleFunction<EncodeQrCode>(DUNMERE_MODULE_NAME, DUNMERE_MODULE_BUILT, kEncodeQrCode);
    return encode;
}

} // namespace

std::optional<QrCode> QrCode::encode(const QByteArray& data)
{
    if (data.isEmpty() || data.size() > std::numeric_limits<int>::max())
        return std::nullopt;
    const EncodeQrCode encode = encoder();
    if (!encode)
        return std::nullopt;
    int size = 0;
    std::vector<bool> modules;
    if (!encode(data.constData(), int(data.size()), &size, &modules) || size <= 0 ||
        modules.size() != size_t(size) * size_t(size))
        return std::nullopt;
    return QrCode(size, std::move(modules));
}

bool QrCode::module(int x, int y) const
{
    if (x < 0 || y < 0 || x >= m_size || y >= m_size)
        return false;
    return m_modules[size_t(y) * size_t(m_size) + size_t(x)];
}
