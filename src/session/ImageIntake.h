#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

class QObject;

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

// One picture on its way in: a file to read, picture bytes, or a picture already in memory.
struct Source
{
    QString path;
    QByteArray bytes;
    QImage image;

    static Source file(const QString& path) { return {path, {}, {}}; }
    static Source data(const QByteArray& bytes) { return {{}, bytes, {}}; }
    static Source picture(const QImage& image) { return {{}, {}, image}; }
};

// Reads, decodes and re-encodes the sources on a worker thread, in order, skipping those that are
// no picture and stopping once limit attachments are made; done gets them on the main thread,
// and only while context (an object of the main thread) lives. Files and large pictures never hold up the
// window.
void makeAttachments(QList<Source> sources, qsizetype limit, QObject* context,
                     std::function<void(const QList<QByteArray>& attachments)> done);

} // namespace ImageIntake
