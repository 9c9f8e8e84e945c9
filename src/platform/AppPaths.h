#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <optional>

// The outcome of writing a file or making a folder: success, or a short sentence saying why not.
struct FileResult
{
    bool ok = false;
    QString error;

    static FileResult success() { return {true, {}}; }
    static FileResult failure(QString why) { return {false, std::move(why)}; }
};

// Where the app keeps its files, following the XDG base directories, and the one writer of
// private files. Folder getters return absolute paths without a trailing slash; the folders that
// hold our own files are created on demand with mode 0700.
namespace AppPaths {

// $XDG_DATA_HOME, or ~/.local/share when it is unset or not absolute.
QString dataHome();
// $XDG_CONFIG_HOME, or ~/.config when it is unset or not absolute.
QString configHome();

// $XDG_DATA_HOME/Dunmere: history, phone chats and the app's other own files.
QString appDataDir();
// $XDG_CONFIG_HOME/Dunmere: the standard defaults.
QString configDir();
// $XDG_DATA_HOME/<app group>: storage shared with the widget host.
QString groupDir();
// $XDG_DATA_HOME/Dunmere/cloud: the synced key-value store, a folder the user may sync.
QString cloudDir();
// $XDG_DATA_HOME/Tarnvale Home Base: the built-in server's data (its .env holds the token).
QString homeBaseDataDir();

QString standardDefaultsFile();
QString groupDefaultsFile();
QString cloudStoreFile();

// The folder of the running executable (or the test override).
QString executableDir();
// Points executableDir() elsewhere for a test; an empty path restores the real one.
void setExecutableDirForTesting(const QString& dir);

// The server runtime `node` beside the executable, when present and executable.
std::optional<QString> bundledRuntime();
// The server folder ../share/dunmere/homebase relative to the executable's folder, when present.
std::optional<QString> bundledServerDir();
// Where those two are looked for, whether or not anything is there.
QString bundledRuntimePath();
QString bundledServerPath();

// Creates a folder (and its parents) with mode 0700; an existing folder loses any access by
// group and others, since it is one of ours.
FileResult ensurePrivateDir(const QString& path);

// Replaces a whole file atomically with mode 0600 from the first byte: a temporary file beside it
// is created exclusively with 0600, written, flushed to disk and renamed over the target. The
// folder must exist. On failure the target is untouched and no temporary file is left behind.
FileResult writePrivateFile(const QString& path, const QByteArray& bytes);

// Removes the temporary files that writePrivateFile leaves behind when its process is killed
// mid-write (".<name>.tmp-<16 hex digits>", plain files, never links) that were last changed before
// olderThan, from folder and, when recursive, the folders inside it. Returns how many went.
// Blocking on the disk; any thread.
int removeStaleTemporaries(const QString& folder, const QDateTime& olderThan, bool recursive);
// The same for every folder the app keeps its private files in: its data folder and all inside
// it, its configuration folder, the group folder and the built-in server's data folder. Creates
// none of them.
int removeStaleTemporaries(const QDateTime& olderThan);

} // namespace AppPaths
