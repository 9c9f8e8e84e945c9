#include "session/ImageIntake.h"

#include "platform/OffThread.h"
#include "ui/JpegData.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QMimeDatabase>

namespace ImageIntake {

std::optional<QByteArray> fromImage(const QImage& image)
{
    if (image.isNull() || qint64(image.width()) * image.height() > kMaxPixels)
        return std::nullopt;
    const qreal longest = std::max(image.width(), image.height());
    const qreal factor = std::min<qreal>(1, kLongestSide / longest);
    return jpegData(image, image.width() * factor, image.height() * factor, kQuality);
}

std::optional<QByteArray> fromData(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    // The size is read from the header: a picture that would take too much memory is not decoded.
    const QSize size = reader.size();
    if (!size.isValid() || qint64(size.width()) * size.height() > kMaxPixels)
        return std::nullopt;
    return fromImage(reader.read());
}

std::optional<QByteArray> readFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile() || info.size() > kMaxFileBytes || !isImageFile(path))
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

bool isImageFile(const QString& path)
{
    const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    return type.isValid() && type.name().startsWith(QLatin1StringView("image/"));
}

void makeAttachments(QList<Source> sources, qsizetype limit, QObject* context,
                     std::function<void(const QList<QByteArray>& attachments)> done)
{
    if (sources.isEmpty() || limit <= 0)
        return;
    OffThread::run(
        context,
        [sources = std::move(sources), limit] {
            QList<QByteArray> made;
            for (const Source& source : sources) {
                if (made.size() >= limit)
                    break;
                std::optional<QByteArray> jpeg;
                if (!source.image.isNull())
                    jpeg = fromImage(source.image);
                else if (!source.path.isEmpty()) {
                    if (const std::optional<QByteArray> bytes = readFile(source.path))
                        jpeg = fromData(*bytes);
                } else {
                    jpeg = fromData(source.bytes);
                }
                if (jpeg)
                    made.append(*jpeg);
            }
            return made;
        },
        [done = std::move(done)](const QList<QByteArray>& made) {
            if (!made.isEmpty())
                done(made);
        });
}

} // namespace ImageIntake
