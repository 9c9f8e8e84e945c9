/*
 * Checks a stored queue of follow-up messages that are posted to a home base one at a time, oldest
 * first. An entry stays in the key-value store until the base has settled it, so the tests judge
 * the queue by what is left there and by the requests the fake base received. The first tests use
 * a queue directly, with a target the test can set or leave out; the last one goes through the
 * mission store, which flushes the queue when it is started.
 */
#include "mission/MissionAfterQueue.h"

#include "MissionStoreFixture.h"
#include "platform/KeyValueStore.h"

#include <QJsonArray>

using namespace MissionFixtures;

namespace {

class MissionAfterQueueTest : public MissionStoreFixture
{
protected:
    // Returns once the queue calls back, which it does after a failed or skipped send as well.
    void flush(MissionAfterQueue& queue)
    {
        runToEnd([&](auto done) { queue.flush(done); });
    }
    static QStringList verbs()
    {
        QStringList out;
        for (const MissionAfterQueue::Entry& e : MissionAfterQueue::stored())
            out.append(e.verb);
        return out;
    }
    // Writes the stored form directly, so nothing is sent by it. "archive" becomes an entry with
    // the single ref "archive-ref".
    static void storeEntries(const QStringList& verbs)
    {
        QVariantList list;
        for (const QString& v : verbs)
            list.append(QVariantMap{{"verb", v}, {"refs", QVariantList{QString(v + "-ref")}}});
        KeyValueStore::standard().setValue(MissionAfterQueue::key(), list);
    }
    // Empty means there is no Mac to tell. The queues read it through a callback and not at
    // construction.
    std::optional<HomeBase> target;
};

} // namespace

TEST_F(MissionAfterQueueTest, OnlyConfirmedEntriesLeaveTheQueueInOrder)
{
    target = baseOn(a, QStringLiteral("mail"));
    MissionAfterQueue queue([this] { return target; });
    storeEntries({"archive", "delete", "read"});
    int posts = 0;
    // The second post fails: archive is confirmed, delete gets a 503, and the flush ends there
    // without trying read.
    a.handle("POST", "/mission/after", [&posts](const FakeRequest&, FakeHomeBase::Responder respond) {
        respond(++posts == 2 ? FakeReply::withStatus(503) : FakeReply::ok("{}"));
    });
    flush(queue);
    EXPECT_EQ(verbs(), (QStringList{"delete", "read"}));
    EXPECT_EQ(bodyOf(a.requests("/mission/after").first()),
              (QJsonObject{{"verb", "archive"}, {"refs", QJsonArray{"archive-ref"}}}));
    EXPECT_EQ(a.requests("/mission/after").first().header("Authorization"), QByteArray("Bearer tok-mail"));

    // The next flush sends the one that failed first. A 4xx takes an entry out for good.
    a.reply("POST", "/mission/after", FakeReply::withStatus(400));
    flush(queue);
    EXPECT_TRUE(verbs().isEmpty());
    // Requests 0 and 1 were archive and the failed delete. That delete is also number 2 shows that
    // read was not sent past it.
    EXPECT_EQ(bodyOf(a.requests("/mission/after")[2]).value("verb"), QStringLiteral("delete"));
}

TEST_F(MissionAfterQueueTest, EntriesQueuedDuringAFlushAreNotLost)
{
    target = baseOn(a, QStringLiteral("mail"));
    MissionAfterQueue queue([this] { return target; });
    storeEntries({"archive"});
    FakeHomeBase::Responder held;
    // Keeps the first request unanswered, so the next entry is queued in the middle of a flush.
    a.handle("POST", "/mission/after",
             [&held](const FakeRequest&, FakeHomeBase::Responder respond) { held = std::move(respond); });
    bool firstDone = false;
    queue.flush([&firstDone] { firstDone = true; });
    ASSERT_TRUE(waitUntil([&held] { return bool(held); }));
    bool secondDone = false;
    // The new entry is stored at once, behind the one still on its way.
    queue.queue(QStringLiteral("read"), {QStringLiteral("<r@x>")}, [&secondDone] { secondDone = true; });
    EXPECT_EQ(verbs(), (QStringList{"archive", "read"}));
    // One request at a time.
    EXPECT_EQ(a.requests("/mission/after").size(), 1);
    // Set before the held request is answered, because that answer lets the second entry go out.
    a.reply("POST", "/mission/after", FakeReply::ok("{}"));
    held(FakeReply::ok("{}"));
    ASSERT_TRUE(waitUntil([&] { return firstDone && secondDone; }));
    EXPECT_TRUE(verbs().isEmpty());
    EXPECT_EQ(a.requests("/mission/after").size(), 2);
}

TEST_F(MissionAfterQueueTest, NothingIsSentWithoutAMacAndOddValuesReadAsEmpty)
{
    MissionAfterQueue queue([this] { return target; });
    storeEntries({"archive"});
    // Without a target the flush still finishes, and the entry is kept for later.
    flush(queue);
    EXPECT_EQ(verbs(), QStringList{"archive"});

    KeyValueStore::standard().setValue(MissionAfterQueue::key(), QStringLiteral("garbage"));
    EXPECT_TRUE(MissionAfterQueue::stored().isEmpty());
    // Queuing over an unreadable value starts a new list. An entry without refs is accepted.
    runToEnd([&](auto done) { queue.queue(QStringLiteral("delete"), {}, done); });
    EXPECT_EQ(verbs(), QStringList{"delete"});
    // Neither a map that lacks refs nor a bare number counts as an entry.
    KeyValueStore::standard().setValue(MissionAfterQueue::key(), QVariantList{QVariantMap{{"verb", "a"}}, 3});
    EXPECT_TRUE(MissionAfterQueue::stored().isEmpty());
}

TEST_F(MissionAfterQueueTest, TheStoreTellsTheMailMacElseTheMainOne)
{
    storeEntries({"archive"});
    serveFeed(a, QStringLiteral("main"));
    a.reply("POST", "/mission/after", FakeReply::ok("{}"));
    store->start(baseOn(a, QStringLiteral("A")), std::nullopt, std::nullopt);
    ASSERT_TRUE(waitRequests(a, "/mission/after", 1));
    ASSERT_TRUE(waitUntil([] { return MissionAfterQueue::stored().isEmpty(); }));

    // Stored before the start, since starting is what sends it. With a mail Mac given, A's count
    // stays at the one request from before.
    storeEntries({"read"});
    b.reply("POST", "/mission/after", FakeReply::ok("{}"));
    serveFeed(b, QStringLiteral("mail"));
    store->start(baseOn(a, QStringLiteral("A")), baseOn(b, QStringLiteral("B")), std::nullopt);
    ASSERT_TRUE(waitRequests(b, "/mission/after", 1));
    EXPECT_EQ(a.requests("/mission/after").size(), 1);
}
