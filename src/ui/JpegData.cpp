#include "ui/JpegData.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPainter>

std::optional<QByteArray> jpegData(const QImage& image, qreal width, qreal height, qreal quality)
{
    // Whole pixel counts, truncated toward zero. JPEG cannot hold more than 65535 pixels a side, so
    // a larger bitmap is never made only to be refused by the encoder.
    if (image.isNull() || !(width >= 1.0) || !(height >= 1.0) || width >= 65536.0 || height >= 65536.0)
        return std::nullopt;
    const int pixelsWide = int(width);
    const int pixelsHigh = int(height);

    QImage bitmap(pixelsWide, pixelsHigh, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return std::nullopt;
    bitmap.fill(Qt::transparent);
    {
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(0, 0, width, height), image);
    }

    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly))
        return std::nullopt;
    QImageWriter writer(&buffer, "jpeg");
    writer.setQuality(qRound(qBound(0.0, quality, 1.0) * 100.0));
    if (!writer.write(bitmap) || bytes.isEmpty())
        return std::nullopt;
    return bytes;
}
