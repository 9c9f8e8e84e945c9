#pragma once

#include <QByteArray>
#include <QImage>

#include <optional>

// Images that come from peers (page screenshots, mail photos) are decoded under a limit, so a small
// file that claims an enormous size cannot make the app allocate it.
namespace ImageDecoder {

// The largest decoded image accepted, in bytes of pixels.
constexpr qint64 kDefaultMaxPixelBytes = 128LL * 1024 * 1024;

// The image in bytes (any format Qt reads), or nothing when it is not an image, its size is
// unknown or its pixels would take more than maxPixelBytes.
std::optional<QImage> decode(const QByteArray& bytes, qint64 maxPixelBytes = kDefaultMaxPixelBytes);

} // namespace ImageDecoder
