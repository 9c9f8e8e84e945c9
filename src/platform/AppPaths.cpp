/*
 * Works out where the app's data, settings and bundled programs lie, and makes folders and files
 * there that only their owner can use. The getters for the app's own folders go through
 * privateDir, so asking for such a path also creates the folder, while dataHome and configHome
 * only compute. writePrivateFile replaces a file by way of a temporary one beside it.
 * removeStaleTemporaries later deletes those an interrupted write left behind and knows them by
 * name alone, so the two must agree on the name's form.
 */
#include "platform/AppPaths.h"

#include "platform/BuildSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMutex>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AppPaths {

namespace {

QMutex g_overrideMutex;
QString g_executableDirOverride;

QString baseDir(const char* variable, const char* fallbackUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    // The XDG rules ignore relative paths.
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    // With the home folder /home/u and XDG_DATA_HOME unset, dataHome becomes /home/u/.local/share.
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + QLatin1StringView(fallbackUnderHome));
}

QString privateDir(const QString& path)
{
    // The result is not passed on: the path comes back whether or not the folder could be made.
    ensurePrivateDir(path);
    return path;
}

// error is an errno value, handed in because building the text could change errno itself.
QString errorText(const char* what, const QString& path, int error)
{
    return QStringLiteral("Could not %1 %2: %3").arg(QLatin1StringView(what), path, qt_error_string(error));
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    // write may take only part of the bytes: if 4 of 10 go out, the next round starts at the fifth
    // with 6 left. On false, errno still holds the cause for the caller.
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += n;
        left -= n;
    }
    return true;
}

// Makes the rename itself durable. A failure here leaves a correct file that a crash might roll
// back, which is no reason to report the write as failed.
void syncFolder(const QByteArray& folder)
{
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    ::close(fd);
}

} // namespace

QString dataHome()
{
    return baseDir("XDG_DATA_HOME", ".local/share");
}

QString configHome()
{
    return baseDir("XDG_CONFIG_HOME", ".config");
}

QString appDataDir()
{
    return privateDir(dataHome() + QStringLiteral("/Dunmere"));
}

QString configDir()
{
    return privateDir(configHome() + QStringLiteral("/Dunmere"));
}

QString groupDir()
{
    return privateDir(dataHome() + QLatin1Char('/') + QLatin1StringView(BuildSettings::kAppGroupId));
}

QString cloudDir()
{
    return privateDir(appDataDir() + QStringLiteral("/cloud"));
}

QString homeBaseDataDir()
{
    return privateDir(dataHome() + QStringLiteral("/Tarnvale Home Base"));
}

QString standardDefaultsFile()
{
    return configDir() + QStringLiteral("/defaults.json");
}

QString groupDefaultsFile()
{
    return groupDir() + QStringLiteral("/defaults.json");
}

QString cloudStoreFile()
{
    return cloudDir() + QLatin1Char('/') + QLatin1StringView(BuildSettings::kCloudStoreId) +
           QStringLiteral(".json");
}

QString executableDir()
{
    {
        QMutexLocker lock(&g_overrideMutex);
        if (!g_executableDirOverride.isEmpty())
            return g_executableDirOverride;
    }
    if (QCoreApplication::instance())
        return QCoreApplication::applicationDirPath();
    // Without an application object Qt cannot tell the folder, so the running program's link is
    // resolved and its last part dropped: /opt/x/bin/app gives /opt/x/bin.
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath().section(QLatin1Char('/'), 0, -2);
}

void setExecutableDirForTesting(const QString& dir)
{
    QMutexLocker lock(&g_overrideMutex);
    // An empty dir ends the override.
    g_executableDirOverride = dir.isEmpty() ? QString() : QDir::cleanPath(dir);
}

QString bundledRuntimePath()
{
    return QDir::cleanPath(executableDir() + QStringLiteral("/node"));
}

QString bundledServerPath()
{
    // cleanPath folds the "..": from /opt/x/bin this is /opt/x/share/dunmere/homebase.
    return QDir::cleanPath(executableDir() + QStringLiteral("/../share/dunmere/homebase"));
}

std::optional<QString> bundledRuntime()
{
    const QFileInfo node(bundledRuntimePath());
    if (!node.isFile() || !node.isExecutable())
        return std::nullopt;
    return node.absoluteFilePath();
}

std::optional<QString> bundledServerDir()
{
    const QString dir = bundledServerPath();
    if (!QFileInfo(dir).isDir())
        return std::nullopt;
    return dir;
}

FileResult ensurePrivateDir(const QString& path)
{
    const QByteArray native = QFile::encodeName(path);
    struct stat st
    {
    };
    // stat follows a symbolic link, so a link to a folder is accepted and chmod acts on its
    // target. Mode 0755 becomes 0700, and 0550 becomes 0500.
    if (::stat(native.constData(), &st) == 0) {
        if (!S_ISDIR(st.st_mode))
            return FileResult::failure(QStringLiteral("Could not use %1: it is not a folder").arg(path));
        // Only what others may do is taken away; the owner's own bits are theirs to set.
        if ((st.st_mode & 077) != 0 && ::chmod(native.constData(), st.st_mode & 0700) != 0)
            return FileResult::failure(errorText("protect", path, errno));
        return FileResult::success();
    }
    // Missing parents get ordinary permissions under the umask; only the last folder is made
    // private.
    const QString parent = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(parent))
        return FileResult::failure(QStringLiteral("Could not create %1").arg(parent));
    // EEXIST is no failure: another thread or process may have made the folder since the stat
    // above.
    if (::mkdir(native.constData(), 0700) != 0 && errno != EEXIST)
        return FileResult::failure(errorText("create", path, errno));
    // mkdir's mode is filtered by the umask; make it exactly 0700.
    if (::chmod(native.constData(), 0700) != 0)
        return FileResult::failure(errorText("protect", path, errno));
    return FileResult::success();
}

// The bytes go to a temporary file in the target's own folder, because rename replaces a file in
// one step only within one file system. A reader therefore sees the old content or the new, never
// a part. The folder must already exist. If path is a symbolic link, the link itself is replaced,
// not the file it points to.
FileResult writePrivateFile(const QString& path, const QByteArray& bytes)
{
    const QFileInfo target(path);
    const QString folder = target.absolutePath();
    const QByteArray nativeTarget = QFile::encodeName(target.absoluteFilePath());

    QByteArray nativeTemp;
    int fd = -1;
    // Another round comes only when the random name is taken; any other error ends the write at
    // once.
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        // defaults.json gives ".defaults.json.tmp-" and 16 hex digits. The zero padding matters:
        // removeStaleTemporaries accepts exactly 16.
        const QString temp = QStringLiteral("%1/.%2.tmp-%3")
                                 .arg(folder, target.fileName())
                                 .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
        nativeTemp = QFile::encodeName(temp);
        // O_EXCL: never reuse or follow something already there. The mode applies from creation.
        fd = ::open(nativeTemp.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (fd < 0 && errno != EEXIST)
            return FileResult::failure(errorText("write", path, errno));
    }
    if (fd < 0)
        return FileResult::failure(errorText("write", path, EEXIST));

    // Takes the error by value, since close and unlink may overwrite errno. Only for use while fd
    // is open: the failures after close clean up by themselves, so that fd is not closed twice.
    auto fail = [&](int error) {
        ::close(fd);
        ::unlink(nativeTemp.constData());
        return FileResult::failure(errorText("write", path, error));
    };
    // The umask may have taken bits away; the owner must still be able to read and write.
    if (::fchmod(fd, 0600) != 0)
        return fail(errno);
    if (!writeAll(fd, bytes))
        return fail(errno);
    // The content must reach the disk before the rename, or a crash could leave the final name on
    // an incomplete file.
    if (::fsync(fd) != 0)
        return fail(errno);
    // Some file systems report a failed write only on close, so the target is not replaced until
    // this succeeds.
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(nativeTemp.constData());
        return FileResult::failure(errorText("write", path, error));
    }
    if (::rename(nativeTemp.constData(), nativeTarget.constData()) != 0) {
        const int error = errno;
        ::unlink(nativeTemp.constData());
        return FileResult::failure(errorText("write", path, error));
    }
    syncFolder(QFile::encodeName(folder));
    return FileResult::success();
}

int removeStaleTemporaries(const QString& folder, const QDateTime& olderThan, bool recursive)
{
    // The name writePrivateFile gives its temporary files, and nothing else.
    static const QRegularExpression ours(QStringLiteral("^\\..+\\.tmp-[0-9a-f]{16}$"));
    // A folder that is missing or cannot be read counts as nothing removed.
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return 0;
    const int dirFd = ::dirfd(dir);
    // Whole seconds: with a limit of 100.9 s, a file changed at 100.2 s is kept, because 100 is
    // not below 100.
    const qint64 before = olderThan.toSecsSinceEpoch();
    int removed = 0;
    // Subfolders are visited after this listing is closed, so deep nesting does not pile up open
    // descriptors.
    QStringList inside;
    while (const dirent* entry = ::readdir(dir)) {
        const char* raw = entry->d_name;
        if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0)
            continue;
        // This runs at every launch over folders of thousands of chats' files: an entry whose name
        // cannot be one of ours and whose type the folder listing gives is passed over unexamined.
        const bool candidate = raw[0] == '.' && std::strstr(raw, ".tmp-") != nullptr;
        if (!candidate && entry->d_type != DT_UNKNOWN && !(recursive && entry->d_type == DT_DIR))
            continue;
        struct stat st
        {
        };
        // Links are examined as themselves, so they are neither followed into other folders nor
        // removed. An entry that vanished meanwhile is skipped.
        if (::fstatat(dirFd, raw, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (recursive)
                inside.append(folder + QLatin1Char('/') + QFile::decodeName(raw));
            continue;
        }
        // The cheap tests come first and the full pattern last. The age test spares a temporary
        // file that a running write still needs, as long as olderThan lies before that write
        // began.
        if (!candidate || !S_ISREG(st.st_mode) || st.st_mtim.tv_sec >= before ||
            !ours.match(QFile::decodeName(raw)).hasMatch())
            continue;
        if (::unlinkat(dirFd, raw, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    for (const QString& sub : inside)
        removed += removeStaleTemporaries(sub, olderThan, true);
    return removed;
}

// Only the data folder is searched in depth, which takes in the cloud folder below it. In the
// others just the top level is looked at.
int removeStaleTemporaries(const QDateTime& olderThan)
{
    // The folders as their getters name them, without making them.
    return removeStaleTemporaries(dataHome() + QStringLiteral("/Dunmere"), olderThan, true) +
           removeStaleTemporaries(configHome() + QStringLiteral("/Dunmere"), olderThan, false) +
           removeStaleTemporaries(dataHome() + QLatin1Char('/') +
                                      QLatin1StringView(BuildSettings::kAppGroupId),
                                  olderThan, false) +
           removeStaleTemporaries(dataHome() + QStringLiteral("/Tarnvale Home Base"), olderThan, false);
}

} // namespace AppPaths
