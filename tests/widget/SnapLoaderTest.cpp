/*
 * Runs loadSnap against a real snapshot file and fake home bases to pin down which source wins. A
 * readable file less than 30 seconds old is used without any request. Otherwise the bases are
 * asked in turn, the Mac first, and the first 200 reply that decodes is returned and saved over
 * the file. If none gives one, the old file is returned with its own time as savedAt. Tests set
 * the replies, publish the bases and write the file before calling load(), which blocks until the
 * callback has run.
 */
#include "widget/SnapLoader.h"

#include "platform/AppPaths.h"
#include "support/FakeHomeBase.h"
#include "support/Wait.h"
#include "WidgetEnvironment.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// The three bodies differ in their title, so a single string tells which source a loaded snapshot
// came from.
const QByteArray kFileBody = R"({"email":[{"title":"From the file"}]})";
// The extra part is not something Snap reads. Finding it in the saved file proves that the reply's
// own bytes are stored, not a snapshot encoded again.
const QByteArray kMacBody = R"({"email":[{"title":"From the Mac"}],"extra":{"kept":true}})";
const QByteArray kStudioBody = R"({"email":[{"title":"From the studio"}]})";

class SnapLoaderTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The file system stamps the widget's own writes with the real time; the test's clock runs
        // years ahead of it, so only the stamps a test sets by hand can be fresh.
        m_env.clock->setNow(QDateTime::currentDateTimeUtc().addYears(10));
        // Has to come before any test writes the snapshot, and a failure here ends the setup
        // instead of surfacing later as a missing file.
        ASSERT_TRUE(AppPaths::ensurePrivateDir(AppPaths::groupDir()).ok);
    }

    // The snapshot file as the app left it, written secondsAgo by the test's clock.
    void writeFile(const QByteArray& bytes, qint64 secondsAgo)
    {
        // Written first and stamped afterwards, because writing would set the modification time
        // again.
        ASSERT_TRUE(AppPaths::writePrivateFile(snapshotPath(), bytes).ok);
        QFile file(snapshotPath());
        // ReadWrite opens the file without emptying it, which WriteOnly alone would do, and
        // setFileTime needs an open file.
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(
            file.setFileTime(m_env.clock->now().addSecs(-secondsAgo), QFileDevice::FileModificationTime));
    }
    QByteArray fileBytes() const
    {
        // A file that can't be opened reads as empty bytes, so a comparison with a body fails
        // plainly.
        QFile file(snapshotPath());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    static QString firstEmailTitle(const LoadedSnap& loaded)
    {
        // A missing snapshot, email part or title gives an empty string. An email list that is
        // present must have an element, since first() requires one.
        return loaded.snap && loaded.snap->email ? loaded.snap->email->first().title.value_or(QString())
                                                 : QString();
    }

    LoadedSnap load()
    {
        // Turns the callback into a plain return value. A timeout is recorded as a failure and
        // yields an empty LoadedSnap, so the caller's next checks don't read a value that never
        // came.
        Captured<LoadedSnap> got;
        loadSnap(&m_context, got.callback());
        EXPECT_TRUE(got.wait());
        return got.has() ? got.value() : LoadedSnap{};
    }

    WidgetEnvironment m_env;
    FakeHomeBase m_mac;
    FakeHomeBase m_studio;
    QObject m_context;
};

} // namespace

TEST_F(SnapLoaderTest, AFreshFileIsUsedWithoutAsking)
{
    m_mac.reply("GET", "/mission", FakeReply::ok(kMacBody));
    WidgetEnvironment::publish({WidgetEnvironment::base("mac", m_mac.port())});
    // One second inside the 30-second limit.
    writeFile(kFileBody, 29);
    const LoadedSnap loaded = load();
    EXPECT_EQ(firstEmailTitle(loaded), QStringLiteral("From the file"));
    EXPECT_FALSE(loaded.savedAt);
    EXPECT_TRUE(m_mac.requests().isEmpty());

    // Exactly 30 seconds old is no longer fresh: the Mac is asked, and its reply replaces the file
    // byte for byte.
    writeFile(kFileBody, 30);
    const LoadedSnap fetched = load();
    EXPECT_EQ(firstEmailTitle(fetched), QStringLiteral("From the Mac"));
    EXPECT_FALSE(fetched.savedAt);
    // Counts both loads: the one request belongs to the second, as the first never reached the
    // Mac.
    EXPECT_EQ(m_mac.requests("/mission").size(), 1);
    EXPECT_FALSE(m_mac.requests("/mission").first().header("Authorization")) << "an empty token sends none";
    EXPECT_EQ(fileBytes(), kMacBody);
    struct stat st
    {
    };
    // The C call needs the path in the file system's encoding, hence encodeName. The ASSERT keeps
    // st from being read when the call failed.
    ASSERT_EQ(::stat(QFile::encodeName(snapshotPath()).constData(), &st), 0);
    // The mask drops the file type bits and keeps the permissions. The snapshot may be read and
    // written by its owner only, also after a fetch has replaced it.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
}

TEST_F(SnapLoaderTest, TheMacIsAskedFirstAndTheFirstGoodReplyWins)
{
    m_mac.reply("GET", "/mission", FakeReply::ok(kMacBody));
    m_studio.reply("GET", "/mission", FakeReply::ok(kStudioBody));
    // Published with the studio in front, so the Mac being asked first can't come from the order
    // of the list.
    WidgetEnvironment::publish({WidgetEnvironment::base("studio", m_studio.port(), "s"),
                                WidgetEnvironment::base("mac", m_mac.port(), "m")});
    const LoadedSnap loaded = load();
    EXPECT_EQ(firstEmailTitle(loaded), QStringLiteral("From the Mac"));
    EXPECT_TRUE(m_studio.requests().isEmpty());
    EXPECT_EQ(m_mac.requests("/mission").first().header("Authorization"), "Bearer m");

    // A Mac that answers badly hands over to the next base: 204, 201, an unreadable body.
    for (FakeReply bad : {FakeReply::withStatus(204), FakeReply::withStatus(201, kMacBody),
                          FakeReply::ok(R"({"email":[{"title":1}]})")}) {
        // Each round asks again although the round before saved a file: that file carries the real
        // time, ten years behind the test's clock, and so is never fresh. The 201 has a perfectly
        // good body, which shows that the status alone disqualifies it.
        m_mac.reply("GET", "/mission", bad);
        EXPECT_EQ(firstEmailTitle(load()), QStringLiteral("From the studio"));
    }
    EXPECT_EQ(fileBytes(), kStudioBody);
}

TEST_F(SnapLoaderTest, AnEmptyObjectIsASnapshot)
{
    // An object with no parts still decodes, so it counts as a good reply and is saved; only its
    // parts are absent.
    m_mac.reply("GET", "/mission", FakeReply::ok("{}"));
    WidgetEnvironment::publish({WidgetEnvironment::base("mac", m_mac.port())});
    const LoadedSnap loaded = load();
    ASSERT_TRUE(loaded.snap);
    EXPECT_FALSE(loaded.snap->email);
    EXPECT_FALSE(loaded.savedAt);
    EXPECT_EQ(fileBytes(), "{}");
}

TEST_F(SnapLoaderTest, WithEveryBaseDownTheOldFileIsUsedAndMarkedOld)
{
    m_mac.reply("GET", "/mission", FakeReply::withStatus(500));
    // Two kinds of failure in one list: a server that answers 500 and a port that refuses the
    // connection.
    WidgetEnvironment::publish({WidgetEnvironment::base("mac", m_mac.port()),
                                WidgetEnvironment::base("gone", FakeHomeBase::refusingPort())});
    writeFile(kFileBody, 3600);
    const LoadedSnap loaded = load();
    EXPECT_EQ(firstEmailTitle(loaded), QStringLiteral("From the file"));
    ASSERT_TRUE(loaded.savedAt);
    // savedAt is the file's modification time. It is compared in whole seconds because a file
    // system may store the time less finely than the clock.
    EXPECT_EQ(loaded.savedAt->toSecsSinceEpoch(), m_env.clock->now().addSecs(-3600).toSecsSinceEpoch());
    EXPECT_EQ(fileBytes(), kFileBody) << "a failed fetch leaves the file alone";
}

TEST_F(SnapLoaderTest, NoBasesGoStraightToTheOldFile)
{
    // 100 seconds is past the limit and no base is published, so the file is the only source left.
    writeFile(kFileBody, 100);
    EXPECT_EQ(firstEmailTitle(load()), QStringLiteral("From the file"));
}

TEST_F(SnapLoaderTest, AnUnreadableFileIsNeverUsed)
{
    m_mac.reply("GET", "/mission", FakeReply::withStatus(502));
    WidgetEnvironment::publish({WidgetEnvironment::base("mac", m_mac.port())});
    // Cut off in the middle of a string but only one second old, so age alone would let it
    // through.
    writeFile(R"({"email":[{"title":"cut)", 1);
    LoadedSnap loaded = load();
    EXPECT_FALSE(loaded.snap);
    EXPECT_FALSE(loaded.savedAt);
    EXPECT_EQ(m_mac.requests("/mission").size(), 1)
        << "a fresh but unreadable file sends the widget to the bases";

    // Without any file the result is the same empty snapshot as with an unreadable one.
    QFile::remove(snapshotPath());
    loaded = load();
    EXPECT_FALSE(loaded.snap);
}
