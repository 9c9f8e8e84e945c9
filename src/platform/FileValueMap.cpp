#include "platform/FileValueMap.h"

#include "platform/AppPaths.h"
#include "platform/LatestFileWriter.h"
#include "platform/StoredValue.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QLockFile>
#include <QThread>

#include <optional>
#include <utility>
#include <sys/stat.h>

namespace {

// Another writer holds the lock only for one small write; waiting longer than this means
// something is stuck, and the write goes ahead rather than being dropped.
constexpr int kLockWaitMs = 5000;

QByteArray readAllOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

qint64 mtimeNs(const struct stat& st)
{
    return qint64(st.st_mtim.tv_sec) * 1'000'000'000 + st.st_mtim.tv_nsec;
}

} // namespace

FileValueMap::FileValueMap(const QString& path, Sharing sharing, QObject* parent)
    : QObject(parent), m_path(QFileInfo(path).absoluteFilePath()), m_sharing(sharing)
{
    const FileResult folder = AppPaths::ensurePrivateDir(QFileInfo(m_path).absolutePath());
    if (!folder.ok)
        qWarning("Key-value store: %s", qUtf8Printable(folder.error));

    std::optional<ReadResult> early = readAheadSlot().take(m_path);
    const ReadResult read = early && early->stamp == stampNow() ? std::move(*early) : readFile();
    switch (read.status) {
    case ReadStatus::ok:
        m_values = read.values;
        m_stamp = read.stamp;
        if (read.dropped > 0)
            keepCopyAside(read.dropped);
        break;
    case ReadStatus::missing:
        break;
    case ReadStatus::bad:
        m_blocked = !setAside();
        m_stamp = m_blocked ? read.stamp : Stamp{};
        break;
    }

    if (m_sharing == Sharing::privateToProcess)
        m_writer = std::make_unique<LatestFileWriter>(m_path);

    if (m_sharing == Sharing::sharedWithOtherProcesses) {
        // The watcher must be made on the thread this object lives on, with an event loop.
        auto* app = QCoreApplication::instance();
        if (app && QThread::currentThread() == app->thread())
            startWatching();
        else
            QMetaObject::invokeMethod(this, &FileValueMap::startWatching, Qt::QueuedConnection);
    }
}

FileValueMap::~FileValueMap() = default;

void FileValueMap::flush()
{
    if (m_writer)
        m_writer->flush();
}

QVariant FileValueMap::value(const QString& key) const
{
    QMutexLocker lock(&m_mutex);
    return m_values.value(key);
}

QStringList FileValueMap::keys() const
{
    QMutexLocker lock(&m_mutex);
    return m_values.keys();
}

void FileValueMap::write(const QString& key, const QVariant& value)
{
    writeAll(QVariantMap{{key, value}});
}

void FileValueMap::writeAll(const QVariantMap& values)
{
    QStringList own, other;
    {
        QMutexLocker guard(&m_mutex);
        std::optional<QLockFile> fileLock;
        if (m_sharing == Sharing::sharedWithOtherProcesses) {
            fileLock.emplace(m_path + QStringLiteral(".lock"));
            if (!fileLock->tryLock(kLockWaitMs))
                qWarning("Key-value store: %s stayed locked; writing without the lock",
                         qUtf8Printable(m_path));
            // What another process wrote since we last looked is the base of this change.
            const ReadResult read = readFile();
            if (read.status == ReadStatus::bad)
                m_blocked = !setAside();
            else
                other = adoptFromDisk(read);
        } else if (m_blocked) {
            m_blocked = !setAside();
        }

        for (auto it = values.cbegin(); it != values.cend(); ++it) {
            if (StoredValue::put(m_values, it.key(), it.value()))
                own.append(it.key());
        }

        if (!own.isEmpty()) {
            if (m_blocked) {
                qWarning("Key-value store: %s cannot be read or set aside; keeping changes in memory",
                         qUtf8Printable(m_path));
            } else if (m_writer) {
                // Encoded on the writer's thread from a copy of the values as they are now.
                m_writer->write([values = m_values] { return StoredValue::encodeMap(values); });
            } else {
                const FileResult result =
                    AppPaths::writePrivateFile(m_path, StoredValue::encodeMap(m_values));
                if (!result.ok)
                    qWarning("Key-value store: %s", qUtf8Printable(result.error));
                m_stamp = stampNow();
            }
        }
    }
    for (const QString& key : std::as_const(own))
        other.removeAll(key);
    if (!own.isEmpty() || !other.isEmpty())
        Q_EMIT changed(own, other);
}

bool FileValueMap::reload()
{
    if (m_sharing != Sharing::sharedWithOtherProcesses)
        return true;
    QStringList other;
    bool ok = true;
    {
        QMutexLocker guard(&m_mutex);
        if (stampNow() == m_stamp)
            return !m_blocked;
        const ReadResult read = readFile();
        if (read.status == ReadStatus::bad) {
            // Possibly a half-written file from a tool that does not replace files atomically:
            // keep what we have; the next write sets a file that is still bad aside.
            m_stamp = read.stamp;
            ok = false;
        } else {
            other = adoptFromDisk(read);
        }
    }
    watchFile();
    if (!other.isEmpty())
        Q_EMIT changed({}, other);
    return ok;
}

HandOff<FileValueMap::ReadResult, QString>& FileValueMap::readAheadSlot()
{
    static HandOff<ReadResult, QString> slot;
    return slot;
}

void FileValueMap::expectReadAhead(const QString& path)
{
    readAheadSlot().expect(QFileInfo(path).absoluteFilePath());
}

std::optional<QVariantMap> FileValueMap::readAhead(const QString& path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    ReadResult read = readFileAt(absolute);
    std::optional<QVariantMap> values;
    if (read.status == ReadStatus::ok)
        values = read.values;
    readAheadSlot().give(std::move(read), absolute);
    return values;
}

FileValueMap::ReadResult FileValueMap::readFileAt(const QString& path)
{
    ReadResult result;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.status = file.exists() ? ReadStatus::bad : ReadStatus::missing;
        if (result.status == ReadStatus::bad)
            result.stamp = stampOf(path);
        return result;
    }
    struct stat st
    {
    };
    if (::fstat(file.handle(), &st) == 0)
        result.stamp = Stamp{true, st.st_dev, st.st_ino, st.st_size, mtimeNs(st)};
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.status = ReadStatus::bad;
        return result;
    }
    auto values = StoredValue::decodeMap(bytes, &result.dropped);
    if (!values) {
        result.status = ReadStatus::bad;
        return result;
    }
    result.status = ReadStatus::ok;
    result.values = std::move(*values);
    return result;
}

FileValueMap::Stamp FileValueMap::stampOf(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return Stamp{true, st.st_dev, st.st_ino, st.st_size, mtimeNs(st)};
}

QString FileValueMap::asideName() const
{
    QString target = m_path + QStringLiteral(".corrupt");
    for (int n = 1; QFileInfo::exists(target) && n < 1000; ++n)
        target = m_path + QStringLiteral(".corrupt.%1").arg(n);
    return target;
}

void FileValueMap::keepCopyAside(qsizetype dropped)
{
    // The store goes on with the values it could read; the next write leaves the others out of
    // the file, so the file as it was is kept beside it. A copy keeps the file's own permissions.
    // A launch that writes nothing reads the same file again next time: one copy of it is enough.
    const QByteArray original = readAllOf(m_path);
    for (int n = 0; n < 1000; ++n) {
        const QString earlier =
            n == 0 ? m_path + QStringLiteral(".corrupt") : m_path + QStringLiteral(".corrupt.%1").arg(n);
        if (!QFileInfo::exists(earlier))
            break;
        if (QFileInfo(earlier).size() == original.size() && readAllOf(earlier) == original) {
            qWarning("Key-value store: %lld value(s) in %s could not be read and were left out; the "
                     "file is kept as %s",
                     qlonglong(dropped), qUtf8Printable(m_path), qUtf8Printable(earlier));
            return;
        }
    }
    const QString target = asideName();
    if (QFile::copy(m_path, target))
        qWarning("Key-value store: %lld value(s) in %s could not be read and were left out; the file "
                 "was copied to %s",
                 qlonglong(dropped), qUtf8Printable(m_path), qUtf8Printable(target));
    else
        qWarning("Key-value store: %lld value(s) in %s could not be read and were left out",
                 qlonglong(dropped), qUtf8Printable(m_path));
}

bool FileValueMap::setAside()
{
    const QString target = asideName();
    if (!QFile::rename(m_path, target)) {
        // Never log the content: it may hold personal data.
        qWarning("Key-value store: %s cannot be read and could not be set aside; it is left untouched",
                 qUtf8Printable(m_path));
        return false;
    }
    qWarning("Key-value store: %s could not be read; it was set aside as %s and the store starts empty",
             qUtf8Printable(m_path), qUtf8Printable(target));
    return true;
}

void FileValueMap::startWatching()
{
    if (m_watcher)
        return;
    m_watcher = new QFileSystemWatcher(this);
    // The folder is watched too: replacing the file by rename ends a watch on the file itself.
    m_watcher->addPath(QFileInfo(m_path).absolutePath());
    connect(m_watcher, &QFileSystemWatcher::fileChanged, this, [this] { reload(); });
    connect(m_watcher, &QFileSystemWatcher::directoryChanged, this, [this] { reload(); });
    watchFile();
    // Anything written between loading and watching is picked up now.
    reload();
}

void FileValueMap::watchFile()
{
    if (m_watcher && !m_watcher->files().contains(m_path) && QFileInfo::exists(m_path))
        m_watcher->addPath(m_path);
}

QStringList FileValueMap::adoptFromDisk(const ReadResult& read)
{
    const QStringList differing = StoredValue::differingKeys(m_values, read.values);
    m_values = read.values;
    m_stamp = read.stamp;
    return differing;
}
