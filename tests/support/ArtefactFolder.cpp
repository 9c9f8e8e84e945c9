#include "support/ArtefactFolder.h"

#include <QDir>

QString artefactFolder()
{
    const QByteArray env = qgetenv("DUNMERE_ARTEFACTS");
    const QString dir =
        env.isEmpty() ? QStringLiteral(DUNMERE_BUILD_DIR "/Testing/artefacts") : QString::fromLocal8Bit(env);
    QDir().mkpath(dir);
    return dir;
}
