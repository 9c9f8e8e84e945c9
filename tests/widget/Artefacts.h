#pragma once

#include <QDir>
#include <QImage>
#include <QString>

// Pictures the widget tests keep for a person to look at, under the build's Testing folder (or
// where DUNMERE_ARTEFACTS points).
inline QString artefactFolder()
{
    const QByteArray env = qgetenv("DUNMERE_ARTEFACTS");
    const QString dir = env.isEmpty() ? QStringLiteral(DUNMERE_BUILD_DIR "/Testing/artefacts/widget")
                                      : QString::fromLocal8Bit(env) + QStringLiteral("/widget");
    QDir().mkpath(dir);
    return dir;
}

inline bool keepArtefact(const QImage& image, const QString& name)
{
    return image.save(artefactFolder() + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// How many pixels differ from the colour at the picture's centre of its first content row: a
// picture with nothing drawn on its background has none.
inline int inkedPixels(const QImage& image, QRgb background)
{
    int count = 0;
    for (int y = 20; y < image.height() - 20; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 20; x < image.width() - 20; ++x) {
            if (line[x] != background)
                ++count;
        }
    }
    return count;
}
