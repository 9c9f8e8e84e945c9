#pragma once

#include "platform/QrCode.h"

#include <QColor>
#include <QImage>

// Draws a QR code as a picture a camera reads easily: square modules and a light quiet zone
// around them.
namespace QrImage {

// moduleSize pixels per module; quietZone modules of light margin on every side (4 is the
// standard's minimum).
QImage render(const QrCode& code, int moduleSize = 8, int quietZone = 4, const QColor& dark = Qt::black,
              const QColor& light = Qt::white);

} // namespace QrImage
