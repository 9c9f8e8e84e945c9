/*
 * Saves, reloads and deletes phone chat histories, and checks both what a reader gets back and
 * what lies on disk. Saves and removals may still be pending when the calls return, so the tests
 * call flush() before they look at the folder. Loading answers through a callback, which a helper
 * turns into a plain return value by waiting for it. The tests that touch the disk start with a
 * TempHome, and the paths they check come from AppPaths.
 */
#include "phone/PhoneChatFiles.h"

#include "platform/AppPaths.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

const QJsonArray kHistory{
    QJsonObject{{"role", "user"}, {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "hi"}}}}},
    QJsonObject{{"role", "assistant"},
                {"content", QJsonArray{QJsonObject{{"type", "text"}, {"text", "ho"}}}}},
};

QString folder()
{
    return AppPaths::appDataDir() + QStringLiteral("/phone-chats");
}

// A load that gives no answer in time returns a one-element array, so it can't pass for the empty
// history that many checks expect.
QJsonArray loaded(const QString& id)
{
    std::optional<QJsonArray> got;
    QObject context;
    PhoneChatFiles::load(id, &context, [&got](const QJsonArray& history) { got = history; });
    EXPECT_TRUE(waitUntil([&got] { return got.has_value(); }));
    return got.value_or(QJsonArray{QJsonObject{{"failed", true}}});
}

// Gives the permission bits alone, without the file type; -1 when stat fails, which equals no real
// mode.
int mode(const QString& path)
{
    struct stat info
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

// Writes past PhoneChatFiles to plant contents it would not produce. WriteOnly truncates, so each
// call replaces the former bytes, and they are on disk once the file closes on return.
void writeRaw(const QString& name, const QByteArray& bytes)
{
    QDir().mkpath(folder());
    QFile file(folder() + QLatin1Char('/') + name);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

} // namespace

TEST(PhoneChatFiles, FileNames)
{
    EXPECT_EQ(PhoneChatFiles::fileName("abc"), QStringLiteral("abc.json"));
    EXPECT_EQ(PhoneChatFiles::fileName("phone/a/b"), QStringLiteral("phone_a_b.json"));
    EXPECT_EQ(PhoneChatFiles::fileName(".."), QStringLiteral("...json"));
    EXPECT_EQ(PhoneChatFiles::fileName("a\nb"), std::nullopt);
    // 250 characters plus the five of ".json" make 255, the usual limit for a file name; 251 would
    // make 256.
    EXPECT_EQ(PhoneChatFiles::fileName(QString(250, QLatin1Char('x'))),
              QString(250, QLatin1Char('x')) + ".json");
    EXPECT_EQ(PhoneChatFiles::fileName(QString(251, QLatin1Char('x'))), std::nullopt);
}

TEST(PhoneChatFiles, SavesPrivatelyAndReadsBack)
{
    TempHome home;
    PhoneChatFiles::save("s/1", kHistory);
    // Seen before it reached the disk, and after.
    EXPECT_EQ(loaded("s/1"), kHistory);
    PhoneChatFiles::flush();
    EXPECT_EQ(loaded("s/1"), kHistory);

    const QString path = folder() + QStringLiteral("/s_1.json");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(QJsonDocument::fromJson(bytes).array(), kHistory);
    EXPECT_FALSE(bytes.contains('\n'));
    EXPECT_EQ(mode(path), 0600);
    EXPECT_EQ(mode(folder()), 0700);

    PhoneChatFiles::remove("s/1");
    // Not flushed yet: a pending removal must already hide the file from readers.
    EXPECT_TRUE(loaded("s/1").isEmpty());
    PhoneChatFiles::flush();
    EXPECT_FALSE(QFile::exists(path));
    // Removing what is not there is no error.
    PhoneChatFiles::remove("s/1");
    PhoneChatFiles::flush();
}

TEST(PhoneChatFiles, UnusableFilesReadAsEmpty)
{
    TempHome home;
    // An empty file, broken JSON, a root that is no array, an array with one element that is no
    // object, and a valid empty history. The fourth shows that one bad element discards the whole
    // history.
    const QByteArray cases[] = {"", "not json", R"({"role":"user"})", R"([{"role":"user"},3])", "[]"};
    for (const QByteArray& bytes : cases) {
        writeRaw("bad.json", bytes);
        EXPECT_TRUE(loaded("bad").isEmpty()) << bytes.toStdString();
    }
    EXPECT_TRUE(loaded("missing").isEmpty());
}

TEST(PhoneChatFiles, NothingIsSavedWhenTheFolderCannotBeMade)
{
    TempHome home;
    // A file where the folder belongs.
    QDir().mkpath(AppPaths::appDataDir());
    QFile blocker(folder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    PhoneChatFiles::save("s", kHistory);
    PhoneChatFiles::flush();
    EXPECT_TRUE(QFileInfo(folder()).isFile());
    // Nothing went to a folder of its own elsewhere.
    QStringList found;
    QDir dir(home.path());
    // Lists the top level of the home alone; it doesn't descend into folders.
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden);
    for (const QFileInfo& info : entries)
        found.append(info.fileName());
    EXPECT_TRUE(found.isEmpty()) << found.join(',').toStdString();
    EXPECT_FALSE(QFile::exists(QDir::tempPath() + QStringLiteral("/phone-chats/s.json")));
    EXPECT_TRUE(PhoneChatFiles::loadNow("s").isEmpty());
}
