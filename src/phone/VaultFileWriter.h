#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <functional>
#include <optional>

// The two ways the vault writes a note, both atomic: a reader, the cloud drive or another editor
// sees the old file or the new one, never a part. Any thread.
class VaultFileWriter
{
public:
    // Replaces (or makes) the file at path: a temporary file beside it is written, flushed and
    // renamed over it, keeping the old file's permissions. Nothing on success, else the system's
    // reason ("Permission denied").
    static std::optional<QString> replace(const QString& path, const QByteArray& bytes);

    enum class Replaced
    {
        Written,
        Stale,
        Failed
    };
    struct Replacement
    {
        Replaced outcome = Replaced::Failed;
        QString error;
    };
    // The same, asking current() once the new bytes are ready and just before they take the file's
    // place: when it answers false (the file changed meanwhile) nothing is replaced and the
    // outcome is Stale.
    static Replacement replace(const QString& path, const QByteArray& bytes,
                               const std::function<bool()>& current);

    enum class Created
    {
        Written,
        Exists,
        Failed
    };
    struct Creation
    {
        Created outcome = Created::Failed;
        QString error;
    };
    // Makes a new file at path and never replaces one: when a file appeared there meanwhile the
    // outcome is Exists and nothing is written.
    static Creation create(const QString& path, const QByteArray& bytes);

    // Removes the temporary files a write left behind when its process was killed mid-way
    // (".vault-<pid>-<n>.tmp", plain files, never links) that were last changed before olderThan:
    // in every folder of the vault that the app writes notes into (those that are not hidden) and
    // in its own hidden folder. Links to folders are not followed. Returns how many went.
    // Blocking, and walks the whole vault: never the GUI thread.
    static int removeStaleTemporaries(const QString& vault, const QDateTime& olderThan);
};
