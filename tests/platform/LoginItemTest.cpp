/*
 * Checks the autostart entry that makes the app start at login: where the desktop file is written,
 * what it contains, how a path is quoted in its Exec key, and when an entry counts as registered.
 * The state lives in the file under the config folder, so a TempHome comes first wherever that
 * folder is used, and several tests write files there directly to play the user or a broken setup.
 * registerApp() and unregisterApp() answer with nothing on success and with a message on failure.
 * The last test covers telling an installed copy from one inside a build tree.
 */
#include "platform/AutostartLoginItem.h"

#include "FileProbe.h"

#include "support/TempHome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Replaces the whole content of an existing file, and needs the parent folder to exist. The ASSERT
// leaves only this helper, so the calling test is marked as failed but still runs on.
void write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(AutostartLoginItem, RegisterWritesTheEntryAndUnregisterRemovesIt)
{
    TempHome home;
    AutostartLoginItem item(QStringLiteral("/opt/dunmere/bin/Dunmere"));
    const QString entry = home.configHome() + QStringLiteral("/autostart/dunmere.desktop");
    EXPECT_EQ(AutostartLoginItem::entryPath(), entry);
    EXPECT_FALSE(item.isRegistered());

    EXPECT_EQ(item.registerApp(), std::nullopt);
    EXPECT_TRUE(item.isRegistered());
    // The whole file is compared, so the order of the keys and the final newline count too.
    EXPECT_EQ(readAll(entry), "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Dunmere\n"
                              "Comment=Runs your home base and keeps your agent chats at hand\n"
                              "Exec=/opt/dunmere/bin/Dunmere\n"
                              "Icon=dunmere\n"
                              "Terminal=false\n"
                              "X-GNOME-Autostart-enabled=true\n");
    // Registering again is harmless.
    EXPECT_EQ(item.registerApp(), std::nullopt);

    EXPECT_EQ(item.unregisterApp(), std::nullopt);
    EXPECT_FALSE(QFile::exists(entry));
    EXPECT_FALSE(item.isRegistered());
    // With the entry already gone, removing it again is still a success and not an error.
    EXPECT_EQ(item.unregisterApp(), std::nullopt);
}

TEST(AutostartLoginItem, ExecKeyQuotesPathsTheDesktopWouldMisread)
{
    struct Case
    {
        QString executable;
        QByteArray exec;
    };
    // A plain path stays unquoted, while spaces and shell characters put the whole path in quotes.
    // A percent sign starts a field code in the Exec key, so it is doubled, and that alone needs
    // no quotes.
    const Case cases[] = {
        {QStringLiteral("/usr/bin/Dunmere"), "Exec=/usr/bin/Dunmere"},
        {QStringLiteral("/home/me/My Apps/Dunmere"), "Exec=\"/home/me/My Apps/Dunmere\""},
        {QStringLiteral("/opt/100%/Dunmere"), "Exec=/opt/100%%/Dunmere"},
        // Inside quotes ", `, $ and \ take a backslash; the entry's own escaping then doubles it.
        {QStringLiteral("/opt/a\"b$c/Dunmere"), "Exec=\"/opt/a\\\\\"b\\\\$c/Dunmere\""},
        {QStringLiteral("/opt/x;rm -rf ~/Dunmere"), "Exec=\"/opt/x;rm -rf ~/Dunmere\""},
    };
    for (const Case& c : cases) {
        // Splitting into lines makes the comparison cover the full Exec line, so stray text after
        // the path would be noticed.
        const QList<QByteArray> lines = AutostartLoginItem::desktopEntry(c.executable).split('\n');
        EXPECT_TRUE(lines.contains(c.exec)) << c.executable.toStdString();
    }
}

TEST(AutostartLoginItem, AnEntryTheUserSwitchedOffDoesNotCount)
{
    TempHome home;
    const QString folder = home.configHome() + QStringLiteral("/autostart");
    QDir().mkpath(folder);
    const QString entry = folder + QStringLiteral("/dunmere.desktop");
    AutostartLoginItem item(QStringLiteral("/usr/bin/Dunmere"));
    struct Case
    {
        QByteArray extra;
        bool registered;
    };
    // Each extra follows directly after the keys of the main group. In the last case it opens a
    // group of its own first, so its Hidden key belongs to that action and must not switch the
    // entry off.
    const Case cases[] = {
        {"", true},
        {"Hidden=true\n", false},
        {"Hidden=false\n", true},
        {"X-GNOME-Autostart-enabled=false\n", false},
        {"[Desktop Action new]\nHidden=true\n", true},
    };
    for (const Case& c : cases) {
        // The same item is asked in each round while the file changes beneath it, so
        // isRegistered() has to read the file again and not remember an answer.
        write(entry, "[Desktop Entry]\nType=Application\nExec=/usr/bin/Dunmere\n" + c.extra);
        EXPECT_EQ(item.isRegistered(), c.registered) << c.extra.constData();
    }
}

TEST(AutostartLoginItem, AFailedRegistrationSaysWhyAndLeavesItUnregistered)
{
    TempHome home;
    // A file where the folder should be.
    write(home.configHome() + QStringLiteral("/autostart"), "not a folder");
    AutostartLoginItem item(QStringLiteral("/usr/bin/Dunmere"));
    // A plain file named autostart stands where the folder has to be, so the folder cannot be made
    // and the entry cannot be written.
    const auto problem = item.registerApp();
    ASSERT_TRUE(problem);
    EXPECT_TRUE(problem->startsWith(QStringLiteral("Could not")));
    EXPECT_FALSE(item.isRegistered());
}

TEST(AutostartLoginItem, OnlyACopyOutsideABuildTreeCountsAsInstalled)
{
    TempHome home;
    // A build tree: CMake's cache at its top, the executable some folders below.
    const QString tree = home.path() + QStringLiteral("/checkout/build/release");
    ASSERT_TRUE(QDir().mkpath(tree + QStringLiteral("/src/app")));
    write(tree + QStringLiteral("/CMakeCache.txt"), "CMAKE_BUILD_TYPE:STRING=RelWithDebInfo\n");
    const QString prefix = home.path() + QStringLiteral("/prefix/bin");
    ASSERT_TRUE(QDir().mkpath(prefix));

    struct Case
    {
        QString executable;
        bool installed;
    };
    // The cache file may lie beside the executable or several folders above it, so the search has
    // to climb through the parents. The test creates only folders and the cache file, so the
    // answer has to come from the path and not from the executable being there.
    const QList<Case> cases{
        {tree + QStringLiteral("/src/app/Dunmere"), false},
        {tree + QStringLiteral("/Dunmere"), false},
        {prefix + QStringLiteral("/Dunmere"), true},
        // Beside the build tree, not inside it.
        {home.path() + QStringLiteral("/checkout/build/Dunmere"), true},
        {QStringLiteral("/usr/bin/Dunmere"), true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AutostartLoginItem(c.executable).isInstalledCopy(), c.installed)
            << c.executable.toStdString();
        EXPECT_EQ(AutostartLoginItem::insideBuildTree(c.executable), !c.installed)
            << c.executable.toStdString();
    }
}
