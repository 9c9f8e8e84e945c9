/*
 * Checks the chat history kept as one JSON file per chat key: how keys become file names, what is
 * kept, and what reads return while writes are still pending. Saves and deletes may reach the disk
 * later, so tests that look at files call ChatHistory::flush() first, while loadHistory must give
 * the newest state without it. ChatHistory::load is the asynchronous way in and needs the caller's
 * event loop to run before its callback arrives. The fixture gives each test its own temporary
 * home.
 */
#include "core/ChatHistory.h"

#include "support/TempHome.h"
#include "support/Wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {
// Builds messages that can be told apart by text (prefix plus index), one millisecond apart, with
// roles alternating from stdin.
QList<StreamMessage> messages(int count, const QString& prefix = QStringLiteral("m"))
{
    QList<StreamMessage> out;
    for (int i = 0; i < count; ++i) {
        out.append(StreamMessage{QUuid::createUuid(),
                                 i % 2 ? MessageRole::stdout : MessageRole::stdin,
                                 prefix + QString::number(i),
                                 QDateTime::fromMSecsSinceEpoch(1'760'000'000'000 + i, Qt::UTC),
                                 {}});
    }
    return out;
}

// Returns the permission bits without the file type, so a regular file with st_mode 0100600 gives
// 0600. A failed stat gives 0, which matches none of the modes the tests expect.
unsigned mode(const QString& path)
{
    struct stat st
    {
    };
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return 0;
    return st.st_mode & 07777;
}

class ChatHistoryTest : public ::testing::Test
{
protected:
    // The destructor body runs before m_home is destroyed, so pending writes finish while the
    // temporary home still exists.
    ~ChatHistoryTest() override { ChatHistory::flush(); }

    QString historyDir() const { return m_home.dataHome() + QStringLiteral("/Dunmere/history"); }

    TempHome m_home;
};
} // namespace

TEST(ChatHistoryFileName, MapsTheChatKey)
{
    struct Case
    {
        QString key;
        std::optional<QString> expected;
    };
    // Only the slash is replaced, so "b1/../x" becomes one plain name and not a path. Control
    // characters, including DEL and the C1 range, give no name at all. The length limit counts
    // UTF-8 bytes: 250 plus the 5 of ".json" makes 255, and 126 two-byte letters are 252 bytes,
    // already too many.
    const Case cases[] = {
        {QStringLiteral("abc"), QStringLiteral("abc.json")},
        {QStringLiteral("b1/abc"), QStringLiteral("b1_abc.json")},
        {QStringLiteral("b1/a/b/c"), QStringLiteral("b1_a_b_c.json")},
        {QStringLiteral("b1/../x"), QStringLiteral("b1_.._x.json")},
        {QStringLiteral("sp ace:ü"), QStringLiteral("sp ace:ü.json")},
        {QStringLiteral("tab\there"), std::nullopt},
        {QStringLiteral("nul") + QChar(0) + QStringLiteral("x"), std::nullopt},
        {QStringLiteral("del\x7f"), std::nullopt},
        {QStringLiteral("c1") + QChar(0x85), std::nullopt},
        {QString(250, QLatin1Char('a')), QString(250, QLatin1Char('a')) + QStringLiteral(".json")},
        {QString(251, QLatin1Char('a')), std::nullopt},
        // 125 two-byte letters are 250 bytes: fine; one more is too long.
        {QString(125, QChar(0xfc)), QString(125, QChar(0xfc)) + QStringLiteral(".json")},
        {QString(126, QChar(0xfc)), std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatHistory::fileName(c.key), c.expected) << c.key.toStdString();
}

TEST_F(ChatHistoryTest, KeepsTheNewest200InOrderInAPrivateFile)
{
    // Of m0 to m249 the newest 200 stay, so the first one kept is m50 and the expected list is
    // all.mid(50).
    const QList<StreamMessage> all = messages(250);
    saveHistory(all, QStringLiteral("b1/abc"));
    ChatHistory::flush();

    const QString file = historyDir() + QStringLiteral("/b1_abc.json");
    ASSERT_TRUE(QFileInfo::exists(file));
    EXPECT_EQ(mode(file), 0600);
    EXPECT_EQ(mode(historyDir()), 0700);

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const auto onDisk = StreamMessage::listFromJson(f.readAll());
    ASSERT_TRUE(onDisk);
    EXPECT_EQ(*onDisk, all.mid(50));
    EXPECT_EQ(loadHistory(QStringLiteral("b1/abc")), all.mid(50));
    // The legacy base keeps the bare remote id as the file name.
    saveHistory(messages(1), QStringLiteral("abc"));
    ChatHistory::flush();
    EXPECT_TRUE(QFileInfo::exists(historyDir() + QStringLiteral("/abc.json")));
}

TEST_F(ChatHistoryTest, ReadsSeeTheLatestSaveOrDeleteAtOnce)
{
    const QString key = QStringLiteral("b/k");
    // Twenty saves in a row to one key may still be queued when the first read comes. The read
    // must show round 19 both before and after the flush, so no older save may land last.
    for (int round = 0; round < 20; ++round)
        saveHistory(messages(3, QStringLiteral("r%1-").arg(round)), key);
    EXPECT_EQ(loadHistory(key).first().text, QStringLiteral("r19-0"));
    ChatHistory::flush();
    EXPECT_EQ(loadHistory(key).first().text, QStringLiteral("r19-0"));

    deleteHistory(key);
    EXPECT_TRUE(loadHistory(key).isEmpty());
    // Saves again while the delete may still be waiting: the earlier delete must not take the
    // newer save with it. The delete that follows checks the opposite order, and after the flush
    // no file may remain.
    saveHistory(messages(2, QStringLiteral("again")), key);
    EXPECT_EQ(loadHistory(key).size(), 2);
    deleteHistory(key);
    ChatHistory::flush();
    EXPECT_TRUE(loadHistory(key).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(historyDir() + QStringLiteral("/b_k.json")));
    // Deleting what is not there is no error.
    deleteHistory(QStringLiteral("never/saved"));
    ChatHistory::flush();
}

// A screen asks for the history it shows: read off the caller's thread, handed back on the
// context's thread later, with the newest save seen, and never to a context that is gone.
TEST_F(ChatHistoryTest, LoadHandsTheHistoryBackLaterOnTheContextsThread)
{
    const QString key = QStringLiteral("b/shown");
    // The flush puts 250 old messages on disk before the new save is made. A load that read only
    // the file could return the old list; the size of 5 and the text "new0" show that the pending
    // save was seen.
    saveHistory(messages(250, QStringLiteral("old")), key);
    ChatHistory::flush();
    saveHistory(messages(5, QStringLiteral("new")), key); // not on disk yet, perhaps

    QObject screen;
    std::optional<QList<StreamMessage>> got;
    QThread* deliveredOn = nullptr;
    ChatHistory::load(key, &screen, [&](const QList<StreamMessage>& m) {
        got = m;
        deliveredOn = QThread::currentThread();
    });
    EXPECT_FALSE(got) << "handed back inside the call";
    ASSERT_TRUE(waitUntil([&] { return got.has_value(); }));
    EXPECT_EQ(deliveredOn, QThread::currentThread());
    ASSERT_EQ(got->size(), 5);
    EXPECT_EQ(got->first().text, QStringLiteral("new0"));

    // Starts false and turns true only when the callback runs with an empty list, so the wait also
    // proves that a key without a file still gets an answer.
    bool missing = false;
    ChatHistory::load(QStringLiteral("b/never"), &screen,
                      [&](const QList<StreamMessage>& m) { missing = m.isEmpty(); });
    ASSERT_TRUE(waitUntil([&] { return missing; }));

    // A screen that went away before the read finished gets nothing.
    bool called = false;
    {
        // This context dies at the end of the block, before the test's thread processes events
        // again, so no callback can have been delivered to it by then.
        QObject gone;
        ChatHistory::load(key, &gone, [&](const QList<StreamMessage>&) { called = true; });
    }
    bool after = false;
    // A second load of the same key serves as a marker. Waiting for its answer gives the abandoned
    // load time to show itself, and processEvents then delivers what is still posted before called
    // is checked.
    ChatHistory::load(key, &screen, [&](const QList<StreamMessage>&) { after = true; });
    ASSERT_TRUE(waitUntil([&] { return after; }));
    QCoreApplication::processEvents();
    EXPECT_FALSE(called);
}

TEST_F(ChatHistoryTest, MissingOrCorruptFilesReadAsEmpty)
{
    EXPECT_TRUE(loadHistory(QStringLiteral("none")).isEmpty());
    // QFile does not create folders, so the history folder must exist before the loop writes into
    // it. The last test in this suite likewise expects the folder to be there after historyURL
    // alone.
    ASSERT_TRUE(historyURL(QStringLiteral("bad")));
    const QString corrupt[] = {
        QStringLiteral("[{\"id\":"),
        QStringLiteral("{}"),
        // One message without images makes the whole file unreadable.
        QStringLiteral(
            R"([{"id":"0F8FAD5B-D9CB-469F-A165-70867728950E","role":"stdin","text":"t","timestamp":1}])"),
    };
    for (const QString& text : corrupt) {
        QFile f(historyDir() + QStringLiteral("/bad.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
        // Closing writes out QFile's buffer; without it loadHistory could see an empty file and
        // pass for the wrong reason.
        f.close();
        EXPECT_TRUE(loadHistory(QStringLiteral("bad")).isEmpty()) << text.toStdString();
    }
}

TEST_F(ChatHistoryTest, KeysThatNameNoFileWriteNothing)
{
    // A newline is a control character, so the key has no file name. The save is dropped without
    // an error, and listing hidden files as well makes sure that no dot file was left behind.
    const QString key = QStringLiteral("b/line\nbreak");
    EXPECT_FALSE(historyURL(key));
    saveHistory(messages(1), key);
    ChatHistory::flush();
    EXPECT_TRUE(loadHistory(key).isEmpty());
    EXPECT_TRUE(QDir(historyDir()).entryList(QDir::Files | QDir::Hidden).isEmpty());
}

TEST_F(ChatHistoryTest, HistoryURLIsAFileInTheHistoryFolder)
{
    const auto url = historyURL(QStringLiteral("b1/x"));
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->isLocalFile());
    EXPECT_EQ(url->toLocalFile(), historyDir() + QStringLiteral("/b1_x.json"));
    EXPECT_TRUE(QFileInfo(historyDir()).isDir());
}
