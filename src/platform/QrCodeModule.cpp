// The QR module's entry point: the encoder links libqrencode, which the app maps only when it
// first shows a code.
#include "platform/QrCode.h"

#include <QtGlobal>

#include <qrencode.h>

#include <memory>
#include <type_traits>

extern "C" Q_DECL_EXPORT bool dunmere_encode_qr_code(const char* data, int size, int* width,
                                                     std::vector<bool>* modules)
{
    if (!data || size <= 0 || !width || !modules)
        return false;
    // Version 0 lets the encoder pick the smallest version that holds the data.
    const std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(size, reinterpret_cast<const unsigned char*>(data), 0, QR_ECLEVEL_M), &QRcode_free);
    if (!code || code->width <= 0)
        return false;
    *width = code->width;
    modules->assign(size_t(code->width) * size_t(code->width), false);
    for (size_t i = 0; i < modules->size(); ++i)
        (*modules)[i] = (code->data[i] & 1) != 0;
    return true;
}

// The type checks what the app resolves.
static_assert(std::is_same_v<decltype(&dunmere_encode_qr_code), EncodeQrCode>);
