#include "platform/DesktopUrlOpener.h"

#include "FileProbe.h"

#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFileSystemWatcher>

#include <gtest/gtest.h>

namespace {

class ScopedPath
{
public:
    explicit ScopedPath(const QString& path) : m_saved(qgetenv("PATH"))
    {
        qputenv("PATH", QFile::encodeName(path));
    }
    ~ScopedPath() { qputenv("PATH", m_saved); }

private:
    QByteArray m_saved;
};

// A stand-in browser that writes its arguments, one to a line, where the test can read them.
void installBrowser(const QString& bin, const QString& name, const QString& record)
{
    QDir().mkpath(bin);
    QFile file(bin + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > '" + QFile::encodeName(record) + ".part'\n/bin/mv '" +
               QFile::encodeName(record) + ".part' '" + QFile::encodeName(record) + "'\n");
    file.close();
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// Waits for the stand-in browser's record. A folder watcher turns the file's arrival into an event,
// so the wait ends as soon as it is there.
bool waitForRecord(const QString& record)
{
    QFileSystemWatcher watcher({QFileInfo(record).absolutePath()});
    return waitUntil([&] { return QFile::exists(record); });
}

} // namespace

TEST(DesktopUrlOpener, StartsEdgeWithTheAddressAsItsOnlyArgument)
{
    TempHome home;
    const QString bin = home.path() + QStringLiteral("/bin");
    const QString record = home.path() + QStringLiteral("/args");
    ScopedPath path(bin);
    DesktopUrlOpener opener;
    EXPECT_FALSE(opener.isInstalled(UrlOpener::Browser::edge));
    EXPECT_FALSE(
        opener.openInBrowser(UrlOpener::Browser::edge, QUrl(QStringLiteral("https://example.com/"))));

    installBrowser(bin, QStringLiteral("microsoft-edge-stable"), record);
    EXPECT_TRUE(opener.isInstalled(UrlOpener::Browser::edge));
    const QUrl url(QStringLiteral("https://example.com/a b?q=1&x=$(touch pwned)#frag"));
    ASSERT_TRUE(opener.openInBrowser(UrlOpener::Browser::edge, url));
    ASSERT_TRUE(waitForRecord(record));
    EXPECT_EQ(readAll(record), url.toString(QUrl::FullyEncoded).toUtf8() + '\n');
    EXPECT_FALSE(QFile::exists(home.path() + QStringLiteral("/pwned")));
    EXPECT_FALSE(QFile::exists(QDir::currentPath() + QStringLiteral("/pwned")));
}

TEST(DesktopUrlOpener, HandsOnlyWebAddressesToTheBrowser)
{
    TempHome home;
    const QString bin = home.path() + QStringLiteral("/bin");
    const QString record = home.path() + QStringLiteral("/args");
    ScopedPath path(bin);
    installBrowser(bin, QStringLiteral("microsoft-edge"), record);
    DesktopUrlOpener opener;
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "mailto:me@example.com",
                                "tarnvales://new", "not a url at all"}) {
        EXPECT_FALSE(opener.openInBrowser(UrlOpener::Browser::edge, QUrl(QString::fromLatin1(address))))
            << address;
    }
    EXPECT_TRUE(opener.openInBrowser(UrlOpener::Browser::edge, QUrl(QStringLiteral("HTTP://example.com/"))));
    ASSERT_TRUE(waitForRecord(record));
    EXPECT_EQ(readAll(record), "http://example.com/\n");
}

TEST(DesktopUrlOpener, StartsTheDefaultApplicationOfAType)
{
    TempHome home;
    const QString bin = home.path() + QStringLiteral("/bin");
    const QString record = home.path() + QStringLiteral("/args");
    installBrowser(bin, QStringLiteral("calendar-app"), record);
    // The user's own choice of application for the type, as a desktop records it.
    const QString applications = home.dataHome() + QStringLiteral("/applications");
    ASSERT_TRUE(QDir().mkpath(applications));
    QFile entry(applications + QStringLiteral("/dunmere-test-calendar.desktop"));
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Calendar\nExec=" +
                QFile::encodeName(bin + QStringLiteral("/calendar-app")) +
                " started\nMimeType=application/x-dunmere-test;\n");
    entry.close();
    ASSERT_TRUE(QDir().mkpath(home.configHome()));
    QFile choices(home.configHome() + QStringLiteral("/mimeapps.list"));
    ASSERT_TRUE(choices.open(QIODevice::WriteOnly));
    choices.write("[Default Applications]\napplication/x-dunmere-test=dunmere-test-calendar.desktop\n");
    choices.close();

    DesktopUrlOpener opener;
    EXPECT_FALSE(opener.openDefaultApplication(QStringLiteral("application/x-dunmere-nothing-opens")));
    ASSERT_TRUE(opener.openDefaultApplication(QStringLiteral("application/x-dunmere-test")));
    ASSERT_TRUE(waitForRecord(record));
    EXPECT_EQ(readAll(record), "started\n");
}

TEST(DesktopUrlOpener, SaysSoWhenNoApplicationHandlesALinksScheme)
{
    TempHome home;
    DesktopUrlOpener opener;
    // Nothing in this home or the system registers these schemes.
    for (const char* link : {"x-dunmere-nothing://chat/c1", "x-dunmere-nothing-else:here"})
        EXPECT_FALSE(opener.openUrl(QUrl(QString::fromLatin1(link)))) << link;
    EXPECT_FALSE(opener.openUrl(QUrl()));
}
