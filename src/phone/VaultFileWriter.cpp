#include "phone/VaultFileWriter.h"

#include "phone/VaultLayout.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <atomic>
#include <utility>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString reason(int error)
{
    return qt_error_string(error);
}

// A short hidden name beside the target: a walk of the vault never lists a half-written note, and
// a note whose own name is near the file system's limit still has room for it.
QString temporaryBeside(const QString& path, int attempt)
{
    return QFileInfo(path).path() + QStringLiteral("/.vault-%1-%2.tmp").arg(::getpid()).arg(attempt);
}

// Writes bytes to a new temporary file beside path, with the permissions of the file at path when
// there is one; its name, or the errno that stopped it.
std::pair<QByteArray, int> writeTemporary(const QString& path, const QByteArray& bytes)
{
    struct stat old;
    const bool keepMode = ::stat(QFile::encodeName(path).constData(), &old) == 0 && S_ISREG(old.st_mode);
    static std::atomic<int> counter{0};
    for (int tries = 0; tries < 100; ++tries) {
        const QByteArray name = QFile::encodeName(temporaryBeside(path, counter.fetch_add(1)));
        const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno == EEXIST)
            continue;
        if (fd < 0)
            return {{}, errno};
        qsizetype done = 0;
        int error = 0;
        if (keepMode && ::fchmod(fd, old.st_mode & 07777) != 0)
            error = errno;
        while (!error && done < bytes.size()) {
            const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0) {
                error = errno;
                break;
            }
            done += n;
        }
        if (!error && ::fsync(fd) != 0)
            error = errno;
        if (::close(fd) != 0 && !error)
            error = errno;
        if (error) {
            ::unlink(name.constData());
            return {{}, error};
        }
        return {name, 0};
    }
    return {{}, EEXIST};
}

// ownFolder: the one hidden folder at the top of the vault that the app writes into.
int removeTemporariesUnder(const QString& folder, qint64 before, const QString& ownFolder)
{
    // The name temporaryBeside gives, and nothing else.
    static const QRegularExpression ours(QStringLiteral("^\\.vault-[0-9]+-[0-9]+\\.tmp$"));
    DIR* dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return 0;
    const int dirFd = ::dirfd(dir);
    int removed = 0;
    QStringList inside;
    while (const dirent* entry = ::readdir(dir)) {
        const char* raw = entry->d_name;
        const bool hidden = raw[0] == '.';
        unsigned char type = entry->d_type;
        // Only hidden plain files can be ours; folders are told by the listing when it can.
        if (!hidden && type != DT_DIR && type != DT_UNKNOWN)
            continue;
        if (std::strcmp(raw, ".") == 0 || std::strcmp(raw, "..") == 0)
            continue;
        const QString name = QFile::decodeName(raw);
        if (hidden && type != DT_REG && type != DT_UNKNOWN && name != ownFolder)
            continue;
        struct stat st;
        if (::fstatat(dirFd, raw, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISDIR(st.st_mode)) {
            if (!hidden || name == ownFolder)
                inside.append(folder + QLatin1Char('/') + name);
            continue;
        }
        if (!hidden || !S_ISREG(st.st_mode) || st.st_mtim.tv_sec >= before || !ours.match(name).hasMatch())
            continue;
        if (::unlinkat(dirFd, raw, 0) == 0)
            ++removed;
    }
    ::closedir(dir);
    for (const QString& sub : inside)
        removed += removeTemporariesUnder(sub, before, QString());
    return removed;
}

} // namespace

int VaultFileWriter::removeStaleTemporaries(const QString& vault, const QDateTime& olderThan)
{
    const QString ownFolder = QFileInfo(QFileInfo(VaultLayout::filePath(vault)).path()).fileName();
    return removeTemporariesUnder(vault, olderThan.toSecsSinceEpoch(), ownFolder);
}

std::optional<QString> VaultFileWriter::replace(const QString& path, const QByteArray& bytes)
{
    const Replacement done = replace(path, bytes, {});
    if (done.outcome == Replaced::Written)
        return std::nullopt;
    return done.error;
}

VaultFileWriter::Replacement VaultFileWriter::replace(const QString& path, const QByteArray& bytes,
                                                      const std::function<bool()>& current)
{
    const auto [temporary, error] = writeTemporary(path, bytes);
    if (error)
        return {Replaced::Failed, reason(error)};
    if (current && !current()) {
        ::unlink(temporary.constData());
        return {Replaced::Stale, {}};
    }
    if (::rename(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        const int failed = errno;
        ::unlink(temporary.constData());
        return {Replaced::Failed, reason(failed)};
    }
    return {Replaced::Written, {}};
}

VaultFileWriter::Creation VaultFileWriter::create(const QString& path, const QByteArray& bytes)
{
    const QByteArray target = QFile::encodeName(path);
    const auto [temporary, error] = writeTemporary(path, bytes);
    if (error)
        return {Created::Failed, reason(error)};
    // Renaming without replacing makes the whole note appear at once, and only where nothing is.
    if (::renameat2(AT_FDCWD, temporary.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return {Created::Written, {}};
    const int failed = errno;
    if (failed == EEXIST) {
        ::unlink(temporary.constData());
        return {Created::Exists, {}};
    }
    if (failed != EINVAL && failed != ENOSYS && failed != ENOTSUP) {
        ::unlink(temporary.constData());
        return {Created::Failed, reason(failed)};
    }
    // File systems without that rename: a hard link also refuses to replace.
    if (::link(temporary.constData(), target.constData()) == 0) {
        ::unlink(temporary.constData());
        return {Created::Written, {}};
    }
    const int linkFailed = errno;
    ::unlink(temporary.constData());
    if (linkFailed == EEXIST)
        return {Created::Exists, {}};
    if (linkFailed != EPERM && linkFailed != ENOTSUP)
        return {Created::Failed, reason(linkFailed)};
    // Neither (FAT): exclusive creation, written in place.
    const int fd = ::open(target.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0) {
        const int openFailed = errno;
        if (openFailed == EEXIST)
            return {Created::Exists, {}};
        return {Created::Failed, reason(openFailed)};
    }
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int writeFailed = errno;
            ::close(fd);
            ::unlink(target.constData());
            return {Created::Failed, reason(writeFailed)};
        }
        done += n;
    }
    ::close(fd);
    return {Created::Written, {}};
}
