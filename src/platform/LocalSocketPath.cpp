#include "platform/LocalSocketPath.h"

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <unistd.h>

namespace {

// A real folder (not a link to one), owned by us, that nobody else may enter or list.
bool isPrivateFolder(const QString& path)
{
    if (!QDir::isAbsolutePath(path))
        return false;
    struct stat info = {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

} // namespace

QString LocalSocketPath::forName(const QString& name)
{
    if (QDir::isAbsolutePath(name))
        return name;
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateFolder(runtime))
        return runtime + QLatin1Char('/') + name;
    const QString fallback = QDir::tempPath() + QStringLiteral("/dunmere-") + QString::number(::getuid());
    ::mkdir(QFile::encodeName(fallback).constData(), 0700);
    if (isPrivateFolder(fallback))
        return fallback + QLatin1Char('/') + name;
    return {};
}
