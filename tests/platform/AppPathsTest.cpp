/*
 * Runs the path and private-file helpers against a temporary home and checks the result on disk.
 * The folder getters follow the XDG variables, which TempHome must have set before they are
 * called, and make their folders on first use. Writing goes through a temporary file that is
 * renamed over the target, so the tests also look for leftovers: none after a failed write, and
 * old ones from a killed process are cleared by a separate call. The executable's folder is
 * process-wide state that a test can replace and must put back.
 */
#include "platform/AppPaths.h"

#include "FileProbe.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

namespace {

TEST(AppPaths, FoldersFollowTheXdgVariablesAndArePrivate)
{
    TempHome home;
    struct Case
    {
        QString actual;
        QString expected;
    };
    const Case cases[] = {
        {AppPaths::appDataDir(), home.dataHome() + QStringLiteral("/Dunmere")},
        {AppPaths::configDir(), home.configHome() + QStringLiteral("/Dunmere")},
        {AppPaths::groupDir(), home.dataHome() + QStringLiteral("/tarnvales-group")},
        {AppPaths::cloudDir(), home.dataHome() + QStringLiteral("/Dunmere/cloud")},
        {AppPaths::homeBaseDataDir(), home.dataHome() + QStringLiteral("/Tarnvale Home Base")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.actual, c.expected);
        // A new TempHome has no such folders, so the getters called in the table made them, and
        // must have done so with access for the owner alone.
        EXPECT_EQ(modeOf(c.actual), 0700) << qPrintable(c.actual);
    }
}

TEST(AppPaths, FallsBackToTheHomeFolderWhenXdgIsUnsetOrRelative)
{
    TempHome home;
    // The XDG rules accept absolute paths only, so a relative value counts as unset.
    qputenv("XDG_DATA_HOME", "relative/path");
    qunsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(AppPaths::dataHome(), home.path() + QStringLiteral("/.local/share"));
    EXPECT_EQ(AppPaths::configHome(), home.path() + QStringLiteral("/.config"));
    EXPECT_EQ(AppPaths::appDataDir(), home.path() + QStringLiteral("/.local/share/Dunmere"));
}

TEST(AppPaths, EnsurePrivateDirTightensAnExistingFolder)
{
    TempHome home;
    const QString dir = home.path() + QStringLiteral("/open");
    QDir().mkpath(dir);
    ::chmod(QFile::encodeName(dir).constData(), 0755);
    // Success means more than that the folder exists: the mode of one made earlier is corrected as
    // well.
    EXPECT_TRUE(AppPaths::ensurePrivateDir(dir).ok);
    EXPECT_EQ(modeOf(dir), 0700);

    const QString notAFolder = home.path() + QStringLiteral("/file");
    // The temporary QFile creates the file and closes it at the end of the statement.
    QFile(notAFolder).open(QIODevice::WriteOnly);
    const FileResult r = AppPaths::ensurePrivateDir(notAFolder);
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(r.error.isEmpty());
}

TEST(AppPaths, WritePrivateFileReplacesAtomicallyWithMode0600)
{
    TempHome home;
    const QString file = home.path() + QStringLiteral("/secret.env");
    // An existing file readable by others is replaced, not rewritten in place.
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("old");
    }
    ::chmod(QFile::encodeName(file).constData(), 0644);
    // With an empty umask nothing is masked out, so 0600 below can come only from the mode the
    // function itself asks for. The old mask is put back before the first ASSERT, which could
    // leave the test early and pass the open mask on to later ones.
    const mode_t oldMask = ::umask(0);
    const FileResult r = AppPaths::writePrivateFile(file, QByteArray("TOKEN=new\n"));
    ::umask(oldMask);
    ASSERT_TRUE(r.ok) << qPrintable(r.error);
    EXPECT_EQ(readAll(file), QByteArray("TOKEN=new\n"));
    EXPECT_EQ(modeOf(file), 0600);
    // Hidden files are listed too, because the temporary file has a name that starts with a dot.
    EXPECT_EQ(QDir(home.path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("secret.env")});

    // An empty file is a valid content too.
    ASSERT_TRUE(AppPaths::writePrivateFile(file, QByteArray()).ok);
    EXPECT_EQ(QFileInfo(file).size(), 0);
}

TEST(AppPaths, WritePrivateFileFailsWithASentenceAndLeavesNothingBehind)
{
    TempHome home;
    // Missing folder.
    FileResult r = AppPaths::writePrivateFile(home.path() + QStringLiteral("/missing/file"), "x");
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(r.error.startsWith(QStringLiteral("Could not write"))) << qPrintable(r.error);

    // The target is a folder: the rename fails and the temporary file is removed.
    const QString dir = home.path() + QStringLiteral("/target");
    QDir().mkpath(dir + QStringLiteral("/inside"));
    // A file can't be renamed over a folder, so this fails at the last step, when the temporary
    // file has already been written.
    r = AppPaths::writePrivateFile(dir + QStringLiteral("/inside"), "x");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral("inside")});
}

// A temporary is named '.', the target's name, ".tmp-" and exactly 16 lower-case hex digits;
// "..env.tmp-" is thus the one for ".env". Names with 4 or 17 digits, capitals or no leading dot
// stay. The folders are searched one by one and not in depth, so "data" below the Home Base folder
// is left alone.
TEST(AppPaths, StaleTemporariesOfPrivateFilesGoAndNothingElse)
{
    TempHome home;
    const QString data = home.dataHome();
    const QString config = home.configHome();
    // Stands for the start of the process. Taken before the files are made, so a file without a
    // changed time is newer than it.
    const QDateTime started = QDateTime::currentDateTimeUtc();
    const QDateTime earlier = started.addSecs(-3600);
    const QString hex = QStringLiteral("0123456789abcdef");
    const struct
    {
        QString path;
        // Whether the file's time is set back to an hour before the start.
        bool old;
        bool removed;
    } cases[] = {
        // What a killed writer leaves, in every folder the app writes private files to.
        {data + "/Dunmere/.index.json.tmp-" + hex, true, true},
        {data + "/Dunmere/history/.chat-1.json.tmp-" + hex, true, true},
        {data + "/Dunmere/cloud/.store.json.tmp-00000000000000ff", true, true},
        {config + "/Dunmere/.defaults.json.tmp-" + hex, true, true},
        {data + "/tarnvales-group/.mission.json.tmp-" + hex, true, true},
        {data + "/Tarnvale Home Base/..env.tmp-" + hex, true, true},
        // Made after this process started: a save that may still be going on.
        {data + "/Dunmere/history/.chat-2.json.tmp-" + hex, false, false},
        // Other names, other folders.
        {data + "/Dunmere/history/chat-3.json", true, false},
        {data + "/Dunmere/history/.chat-4.json.tmp-0123", true, false},
        {data + "/Dunmere/history/.chat-5.json.tmp-0123456789ABCDEF", true, false},
        {data + "/Dunmere/history/chat-6.json.tmp-" + hex, true, false},
        {data + "/Dunmere/history/.chat-7.json.tmp-" + hex + "0", true, false},
        {data + "/Tarnvale Home Base/data/.db.tmp-" + hex, true, false},
        {config + "/Dunmere/other/.x.tmp-" + hex, true, false},
        {data + "/Elsewhere/.x.tmp-" + hex, true, false},
    };
    for (const auto& c : cases) {
        // Several folders in the table don't exist yet, and open() would not make them.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(c.path).path()));
        QFile file(c.path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("partial");
        file.close();
        if (c.old) {
            // The pair is access time and modification time, both in whole seconds.
            const struct timeval times[2] = {{earlier.toSecsSinceEpoch(), 0},
                                             {earlier.toSecsSinceEpoch(), 0}};
            ASSERT_EQ(::utimes(QFile::encodeName(c.path).constData(), times), 0);
        }
    }
    // A link or a folder under such a name is no temporary of ours.
    const QString linked = data + "/Dunmere/.linked.json.tmp-" + hex;
    // The target is an hour old and a regular file, so it is being a link that spares this entry,
    // not its age.
    ASSERT_TRUE(QFile::link(data + "/Elsewhere/.x.tmp-" + hex, linked));
    const QString folder = data + "/Dunmere/.folder.json.tmp-" + hex;
    ASSERT_TRUE(QDir().mkpath(folder));

    // The return value is the number of files removed, the six rows marked so in the table.
    EXPECT_EQ(AppPaths::removeStaleTemporaries(started), 6);
    for (const auto& c : cases)
        EXPECT_EQ(QFileInfo::exists(c.path), !c.removed) << qPrintable(c.path);
    EXPECT_TRUE(QFileInfo(linked).isSymLink());
    EXPECT_TRUE(QFileInfo(folder).isDir());
    // Folders that are not there are not made.
    TempHome empty;
    EXPECT_EQ(AppPaths::removeStaleTemporaries(started), 0);
    EXPECT_FALSE(QFileInfo::exists(empty.dataHome() + "/Dunmere"));
    EXPECT_FALSE(QFileInfo::exists(empty.dataHome() + "/Tarnvale Home Base"));
}

// The runtime is "node" in the executable's own folder; the server lies in
// ../share/dunmere/homebase as seen from there, which from prefix/bin is
// prefix/share/dunmere/homebase.
TEST(AppPaths, BundledServerIsFoundBesideTheExecutableOnly)
{
    TempHome home;
    const QString bin = home.path() + QStringLiteral("/prefix/bin");
    QDir().mkpath(bin);
    AppPaths::setExecutableDirForTesting(bin);
    // Nothing is there yet, and a missing file gives nullopt, not a path that doesn't exist.
    EXPECT_EQ(AppPaths::bundledRuntime(), std::nullopt);
    EXPECT_EQ(AppPaths::bundledServerDir(), std::nullopt);

    const QString node = bin + QStringLiteral("/node");
    {
        QFile f(node);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
    }
    // Present but not executable is not a runtime.
    EXPECT_EQ(AppPaths::bundledRuntime(), std::nullopt);
    ::chmod(QFile::encodeName(node).constData(), 0755);
    EXPECT_EQ(AppPaths::bundledRuntime(), node);

    const QString server = home.path() + QStringLiteral("/prefix/share/dunmere/homebase");
    QDir().mkpath(server);
    EXPECT_EQ(AppPaths::bundledServerDir(), server);

    // An empty string ends the override. Left in place, it would point later tests in this process
    // at a folder that is gone with this home.
    AppPaths::setExecutableDirForTesting(QString());
    EXPECT_NE(AppPaths::executableDir(), bin);
}

} // namespace
