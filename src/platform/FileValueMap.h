#pragma once

#include "platform/HandOff.h"

#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>
#include <optional>

#include <sys/types.h>

class LatestFileWriter;
class QFileSystemWatcher;

// The file behind a file-backed key-value store: a typed JSON file, loaded once and kept in
// memory, replaced atomically with mode 0600 on every change. A file private to this process is
// written from a thread of its own (only the newest values, however many changes came meanwhile),
// so a change never waits for the disk; flush() and the destructor wait for it. A file shared with
// other processes is changed under a lock file, re-read just before each change so that nothing
// another process wrote meanwhile is lost, and watched so that other writers' changes arrive as
// signals.
// A file that cannot be read or decoded is set aside as "<name>.corrupt" before the store starts
// afresh, and is never overwritten while it cannot be set aside.
class FileValueMap : public QObject
{
    Q_OBJECT
public:
    enum class Sharing
    {
        privateToProcess,
        sharedWithOtherProcesses
    };

    FileValueMap(const QString& path, Sharing sharing, QObject* parent = nullptr);
    ~FileValueMap() override;

    QString path() const { return m_path; }

    QVariant value(const QString& key) const;
    QStringList keys() const;

    // Stores one already normalised value, or removes the key when value is invalid. Emits
    // changed() with this key when its value changed, and with any keys another process changed
    // that the re-read before the write brought in.
    void write(const QString& key, const QVariant& value);
    // Applies several values at once (invalid ones remove their keys), as one write.
    void writeAll(const QVariantMap& values);

    // Waits until every change made so far is on disk.
    void flush();

    // Re-reads a shared file when it changed on disk and announces what differs. Returns false
    // when the file exists but cannot be read or decoded (the values in memory are kept).
    bool reload();

    // A launch reads a large file on another thread while the app starts, rather than on the GUI
    // thread when the first window asks for its store: expectReadAhead(path), then readAhead(path) on
    // that thread. A map made for path afterwards takes what was read, unless the file changed on
    // disk meanwhile, and waits for it while the read is under way; maps made for other paths, and
    // any after the first, read the file themselves. readAhead() gives the values read, none when
    // the file is missing or cannot be decoded.
    static void expectReadAhead(const QString& path);
    static std::optional<QVariantMap> readAhead(const QString& path);

Q_SIGNALS:
    void changed(const QStringList& ownKeys, const QStringList& otherKeys);

private:
    struct Stamp
    {
        bool exists = false;
        dev_t device = 0;
        ino_t inode = 0;
        off_t size = 0;
        qint64 mtimeNs = 0;
        bool operator==(const Stamp&) const = default;
    };
    enum class ReadStatus
    {
        ok,
        missing,
        bad
    };
    struct ReadResult
    {
        ReadStatus status = ReadStatus::missing;
        QVariantMap values;
        // Entries left out of values because they could not be read.
        qsizetype dropped = 0;
        Stamp stamp;
    };

    // What a read ahead found, for the map of the file at its absolute path.
    static HandOff<ReadResult, QString>& readAheadSlot();

    static ReadResult readFileAt(const QString& path);
    static Stamp stampOf(const QString& path);
    ReadResult readFile() const { return readFileAt(m_path); }
    Stamp stampNow() const { return stampOf(m_path); }
    // Renames a bad file out of the way; false when it could not be moved.
    bool setAside();
    // Keeps a copy of a file some of whose values could not be read, before a write drops them.
    void keepCopyAside(qsizetype dropped);
    QString asideName() const;
    void startWatching();
    void watchFile();
    // Under m_mutex: fold another process's file into memory, returning the keys that differ.
    QStringList adoptFromDisk(const ReadResult& read);

    const QString m_path;
    const Sharing m_sharing;
    mutable QMutex m_mutex;
    QVariantMap m_values;
    Stamp m_stamp;
    // A bad file that could not be set aside yet: leave it alone rather than overwrite it.
    bool m_blocked = false;
    QFileSystemWatcher* m_watcher = nullptr;
    // The private file's writer.
    std::unique_ptr<LatestFileWriter> m_writer;
};
