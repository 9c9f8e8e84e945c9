#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <optional>

class QImage;

// The JPEG bytes of image drawn at width x height pixels (fractions truncated for the bitmap, the
// image drawn into the unrounded size) with a quality factor from 0 to 1. Nothing when the image is
// empty, the bitmap cannot be made or the encoder gives nothing.
std::optional<QByteArray> jpegData(const QImage& image, qreal width, qreal height, qreal quality);
