#include "platform/ImageDecoder.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

QByteArray png(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

TEST(ImageDecoder, DecodesImagesWithinTheLimitOnly)
{
    const std::optional<QImage> small = ImageDecoder::decode(png(40, 30));
    ASSERT_TRUE(small.has_value());
    EXPECT_EQ(small->size(), QSize(40, 30));

    // 100 x 100 pixels take 40,000 bytes: refused under a smaller limit before decoding.
    EXPECT_TRUE(ImageDecoder::decode(png(100, 100), 40'000).has_value());
    EXPECT_FALSE(ImageDecoder::decode(png(100, 100), 39'999).has_value());

    EXPECT_FALSE(ImageDecoder::decode(QByteArray()).has_value());
    EXPECT_FALSE(ImageDecoder::decode("hello, not an image").has_value());
    EXPECT_FALSE(ImageDecoder::decode(png(40, 30).left(60)).has_value());
}
