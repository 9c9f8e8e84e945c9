#include "ui/JpegData.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include <gtest/gtest.h>

#include <limits>

namespace {

QImage checkerboard(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, ((x / 8 + y / 8) % 2) ? qRgb(220, 30, 30) : qRgb(20, 40, 200));
    }
    return image;
}

QImage decode(const QByteArray& bytes, QByteArray* format = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    if (format)
        *format = reader.format();
    return reader.read();
}

} // namespace

TEST(JpegDataTest, DrawsTheImageAtTheRequestedPixelSize)
{
    const QImage source = checkerboard(400, 300);
    const auto bytes = jpegData(source, 1280, 960, 0.6);
    ASSERT_TRUE(bytes.has_value());
    QByteArray format;
    const QImage decoded = decode(*bytes, &format);
    EXPECT_EQ(format, "jpeg");
    EXPECT_EQ(decoded.size(), QSize(1280, 960));

    // Fractions are truncated for the bitmap.
    const auto truncated = jpegData(source, 1279.9, 959.99, 0.6);
    ASSERT_TRUE(truncated.has_value());
    EXPECT_EQ(decode(*truncated).size(), QSize(1279, 959));

    // The picture itself is there: a large square of the source stays its colour.
    const QColor inside = decoded.pixelColor(16, 16); // centre of the first 8x8 square, scaled by 3.2
    EXPECT_GT(inside.blue(), 150);
    EXPECT_LT(inside.red(), 80);
}

TEST(JpegDataTest, QualityChangesTheEncoding)
{
    const QImage source = checkerboard(300, 300);
    const auto low = jpegData(source, 300, 300, 0.1);
    const auto high = jpegData(source, 300, 300, 0.95);
    ASSERT_TRUE(low && high);
    EXPECT_LT(low->size(), high->size());
    // Out-of-range factors are held to 0 and 1 rather than refused.
    EXPECT_TRUE(jpegData(source, 10, 10, -1.0).has_value());
    EXPECT_TRUE(jpegData(source, 10, 10, 7.0).has_value());
}

TEST(JpegDataTest, RefusesWhatCannotBecomeABitmap)
{
    const QImage source = checkerboard(16, 16);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(jpegData(QImage(), 100, 100, 0.6), std::nullopt);
    EXPECT_EQ(jpegData(source, 0, 100, 0.6), std::nullopt);
    EXPECT_EQ(jpegData(source, 100, 0.9, 0.6), std::nullopt) << "less than one whole pixel";
    EXPECT_EQ(jpegData(source, -5, 100, 0.6), std::nullopt);
    EXPECT_EQ(jpegData(source, nan, 100, 0.6), std::nullopt);
    EXPECT_EQ(jpegData(source, 100, inf, 0.6), std::nullopt);
    EXPECT_EQ(jpegData(source, 70000, 10, 0.6), std::nullopt) << "beyond what JPEG can hold";
    EXPECT_TRUE(jpegData(source, 1, 1, 0.6).has_value());
}
