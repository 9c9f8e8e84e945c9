#include "platform/ImageDecoder.h"

#include <QBuffer>
#include <QImageReader>

namespace ImageDecoder {

std::optional<QImage> decode(const QByteArray& bytes, qint64 maxPixelBytes)
{
    if (bytes.isEmpty())
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Qt's own limit is in whole megabytes and applies to the decoded frame; the check on the
    // announced size below keeps smaller limits exact.
    reader.setAllocationLimit(int(std::max<qint64>(1, maxPixelBytes / (1024 * 1024))));
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty())
        return std::nullopt;
    if (qint64(size.width()) * qint64(size.height()) * 4 > maxPixelBytes)
        return std::nullopt;
    QImage image;
    if (!reader.read(&image) || image.isNull())
        return std::nullopt;
    return image;
}

} // namespace ImageDecoder
