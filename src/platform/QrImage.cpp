#include "platform/QrImage.h"

#include <QPainter>

QImage QrImage::render(const QrCode& code, int moduleSize, int quietZone, const QColor& dark,
                       const QColor& light)
{
    moduleSize = qMax(1, moduleSize);
    quietZone = qMax(0, quietZone);
    const int side = (code.size() + 2 * quietZone) * moduleSize;
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(light);
    QPainter painter(&image);
    for (int y = 0; y < code.size(); ++y) {
        for (int x = 0; x < code.size(); ++x) {
            if (code.module(x, y))
                painter.fillRect((x + quietZone) * moduleSize, (y + quietZone) * moduleSize, moduleSize,
                                 moduleSize, dark);
        }
    }
    return image;
}
