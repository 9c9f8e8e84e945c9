#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

class QImage;

// How pictures become a message's attachments: decoded under a size limit, scaled so the longer
// side is at most 1280 pixels (never enlarged) and written as JPEG at quality 0.6. Files are
// checked for size before they are read.
namespace ImageIntake {

constexpr int kLongestSide = 1280;
constexpr qreal kQuality = 0.6;
// Larger files are not read, larger pictures not decoded.
constexpr qint64 kMaxFileBytes = 50LL * 1024 * 1024;
constexpr qint64 kMaxPixels = 40'000'000;

// The attachment made from encoded picture bytes (any format the desktop reads); nothing when
// they are not a picture, or too large.
std::optional<QByteArray> fromData(const QByteArray& bytes);
// The same from a picture already in memory (a paste).
std::optional<QByteArray> fromImage(const QImage& image);
// The bytes of a picture file, when it is one and not too large.
std::optional<QByteArray> readFile(const QString& path);
// Whether a file's name says it holds a picture.
bool isImageFile(const QString& path);

} // namespace ImageIntake
