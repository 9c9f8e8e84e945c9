/*
 * Runs a mission store against fake home bases and checks what it shows, which requests it makes
 * and when. The tests set a base's replies, start the store with a main base, a mail source and a
 * texts source in that order, then wait for a request or a state before asserting, because answers
 * arrive asynchronously. Poll time moves only when a test advances the clock. Where nothing should
 * happen, a wait on a condition that can't hold gives a stray request time to turn up before the
 * count is checked.
 */
#include "MissionStoreFixture.h"

#include "mission/MissionSnapshot.h"
#include "platform/KeyValueStore.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

using namespace std::chrono_literals;
using namespace MissionFixtures;

using MissionStoreTest = MissionStoreFixture;

TEST_F(MissionStoreTest, AStartLoadsTheFeedAndKeepsItsBytesForTheWidgets)
{
    // Kept in a variable because the saved copy is compared with it byte for byte; a feed decoded
    // and written out again could differ.
    const QByteArray body = bytes(feed(QStringLiteral("main")));
    a.reply("GET", "/mission", FakeReply::ok(body));
    // One Mac fills all three roles here, so e-mail and text drift both carry the mark "main".
    startWithFeed(baseOn(a, QStringLiteral("mac")), baseOn(a, QStringLiteral("mac")),
                  baseOn(a, QStringLiteral("mac")));
    EXPECT_FALSE(store->error());
    EXPECT_FALSE(store->offline());
    EXPECT_EQ(store->mission()->email.first().id, QStringLiteral("mail-main"));
    EXPECT_EQ(store->mission()->textDrift, QStringLiteral("drift main"));
    const FakeRequest get = a.requests("/mission").first();
    EXPECT_EQ(get.header("Authorization"), QByteArray("Bearer tok-mac"));

    // The flush comes before the read, so that the comparison doesn't depend on when the copy gets
    // written.
    MissionSnapshot::flush();
    QFile file(MissionSnapshot::path());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), body);
    // The mask keeps three permission bits, so zero means that group and others can't read the
    // file and others can't write it.
    EXPECT_EQ(QFileInfo(file).permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteOther), 0);

    // A socket feed shows but leaves the widgets' copy alone.
    ASSERT_TRUE(waitUntil([this] { return !a.sockets("/mission").isEmpty(); }));
    a.sendText("/mission", feedFrame(QStringLiteral("pushed")));
    // Being live is the sign that the pushed frame has been taken in; asserting right after
    // sendText could still see the first feed.
    ASSERT_TRUE(waitUntil([this] { return store->live(); }));
    EXPECT_EQ(store->mission()->email.first().id, QStringLiteral("mail-pushed"));
    MissionSnapshot::flush();
    // The first readAll left the handle at the end of the file, so it is closed and opened again
    // to read from the start.
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), body);
}

TEST_F(MissionStoreTest, MailAndTextsComeFromTheirOwnMacs)
{
    // An ASSERT inside a helper ends only that helper. This wrapper ends the test as well, before
    // an empty mission could be dereferenced below.
    ASSERT_NO_FATAL_FAILURE(startThree());
    const Mission& m = *store->mission();
    // The end of each value names the feed it came from: "mail-mail" is the mail Mac's,
    // "text-texts" and "drift texts" are the texts Mac's, and "Standup main" is the main base's.
    EXPECT_EQ(m.email.first().id, QStringLiteral("mail-mail"));
    EXPECT_EQ(m.messages.first().id, QStringLiteral("text-texts"));
    EXPECT_EQ(m.textDrift, QStringLiteral("drift texts"));
    EXPECT_EQ(m.today.calendar.first().title, QStringLiteral("Standup main"));
    EXPECT_EQ(m.counts.emailUnread, 2);
    EXPECT_EQ(m.freshness.messages, 1'700'000'001'000.0);
    // Each other Mac gets a listening socket of its own.
    ASSERT_TRUE(waitUntil([this] { return upgrades(b) == 1 && upgrades(c) == 1; }));
}

TEST_F(MissionStoreTest, WithoutAMailSourceNoMailIsShown)
{
    serveFeed(a, QStringLiteral("main"));
    // The middle argument is the mail source. Leaving it out blanks the rows, both counts and the
    // freshness stamp of e-mail, while the texts from the same Mac stay.
    startWithFeed(baseOn(a, QStringLiteral("A")), std::nullopt, baseOn(a, QStringLiteral("A")));
    const Mission& m = *store->mission();
    EXPECT_TRUE(m.email.isEmpty());
    EXPECT_EQ(m.counts.emailUnread, 0);
    EXPECT_EQ(m.counts.emailRows, 0);
    EXPECT_FALSE(m.freshness.email);
    EXPECT_EQ(m.messages.size(), 1);

    // The phone's own id never gets a link: its part stays empty.
    HomeBase phone = baseOn(b, QStringLiteral("phone"));
    store->start(baseOn(a, QStringLiteral("A")), phone, std::nullopt);
    // Waiting for traffic at the main base first gives the check below its worth: straight after
    // start, the other log would be empty in any case.
    ASSERT_TRUE(waitRequests(a, "/mission", 4));
    EXPECT_TRUE(b.requests().isEmpty());
}

TEST_F(MissionStoreTest, OneMacThatIsBothSourcesHasOneLink)
{
    serveFeed(a, QStringLiteral("main"));
    serveFeed(b, QStringLiteral("other"));
    const HomeBase other = baseOn(b, QStringLiteral("B"));
    store->start(baseOn(a, QStringLiteral("A")), other, other);
    // The main feed can be published before the other Mac has answered, so the wait is for
    // messages and not just for a mission.
    ASSERT_TRUE(waitUntil([this] { return store->mission() && !store->mission()->messages.isEmpty(); }));
    EXPECT_EQ(store->mission()->email.first().id, QStringLiteral("mail-other"));
    EXPECT_EQ(store->mission()->messages.first().id, QStringLiteral("text-other"));
    ASSERT_TRUE(waitUntil([this] { return upgrades(b) == 1; }));
    // One load when the link is armed, one with the store's own load while the link is not live.
    ASSERT_TRUE(waitUntil([this] { return gets(b) == 2; }));

    // Dropped at the next start: its part goes at the next publish.
    store->start(baseOn(a, QStringLiteral("A")), std::nullopt, std::nullopt);
    ASSERT_TRUE(waitUntil([this] { return store->mission()->email.isEmpty(); }));
    EXPECT_TRUE(store->mission()->messages.isEmpty());
}

TEST_F(MissionStoreTest, PollsEvery30SecondsOnlyWhileTheSocketIsNotLive)
{
    serveFeed(a, QStringLiteral("main"));
    startWithFeed(baseOn(a, QStringLiteral("A")));
    // An open socket that has sent no feed isn't live yet, which is why the poll below still runs.
    ASSERT_TRUE(waitUntil([this] { return a.sockets("/mission").size() == 1; }));
    EXPECT_EQ(gets(a), 1);

    // The two steps test both sides of the interval: at 29 s the count is still 1, at 29 + 1 = 30
    // s the second load goes out.
    clock->advance(29s);
    EXPECT_EQ(gets(a), 1);
    clock->advance(1s);
    ASSERT_TRUE(waitUntil([this] { return gets(a) == 2; }));

    // A socket that delivers a feed is live: the poll stays quiet.
    a.sendText("/mission", feedFrame(QStringLiteral("main")));
    ASSERT_TRUE(waitUntil([this] { return store->live(); }));
    // Three poll intervals pass here, so a poll that was still running would raise the count above
    // 2.
    clock->advance(90s);
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(gets(a), 2);

    // Stopped: nothing more, however long.
    store->stop();
    EXPECT_FALSE(store->live());
    // Clearing the log after the stop makes the empty check cover only what happens from here on,
    // four poll intervals' worth.
    a.clearLog();
    clock->advance(120s);
    waitUntil([] { return false; }, 50);
    EXPECT_TRUE(a.requests().isEmpty());
    EXPECT_TRUE(store->mission()); // the last feed stays
}

TEST_F(MissionStoreTest, StartingAgainRestartsEverythingWithOneSocket)
{
    serveFeed(a, QStringLiteral("main"));
    const HomeBase base = baseOn(a, QStringLiteral("A"));
    startWithFeed(base);
    ASSERT_TRUE(waitUntil([this] { return a.sockets("/mission").size() == 1; }));
    store->start(base, std::nullopt, std::nullopt);
    // Both counts are totals over the two starts: one upgrade and one load for each.
    ASSERT_TRUE(waitUntil([this] { return upgrades(a) == 2 && gets(a) == 2; }));
    // The replaced socket is closed: only one stays open at the base.
    ASSERT_TRUE(waitUntil([this] { return a.sockets("/mission").size() == 1; }));
    // One poll loop: 30 s later exactly one more load.
    clock->advance(30s);
    ASSERT_TRUE(waitUntil([this] { return gets(a) == 3; }));
    // A second poll loop would bring the count to 4, perhaps a little after the first one's load;
    // this wait gives it time to show.
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(gets(a), 3);
}

TEST_F(MissionStoreTest, AFailingMacKeepsTheFeedOnShowAndSaysWhy)
{
    serveFeed(a, QStringLiteral("main"));
    startWithFeed(baseOn(a, QStringLiteral("A")), baseOn(a, QStringLiteral("A")));
    // Nobody asked for these reads: while a feed shows, their failure is the status line's, never
    // the error the screen shows as an alert.
    a.reply("GET", "/mission", FakeReply::withStatus(500, "oops"));
    runToEnd([this](auto done) { store->load(done); });
    EXPECT_FALSE(store->error());
    // The body "oops" holds no error sentence, so the text is built from the status. The 404 below
    // carries one in its "error" member, and that is shown as it stands.
    EXPECT_EQ(store->refreshProblem(), QStringLiteral("The home base said no (500)."));
    EXPECT_EQ(store->mission()->email.first().id, QStringLiteral("mail-main"));
    EXPECT_FALSE(store->offline());
    // With a Mac's feed on show, a failed load doesn't turn to the vault.
    EXPECT_EQ(device.vault->readCount(), 0);

    a.reply("GET", "/mission", FakeReply::withStatus(404, R"({"error":"Mission Control is off."})"));
    runToEnd([this](auto done) { store->load(done); });
    EXPECT_FALSE(store->error());
    EXPECT_EQ(store->refreshProblem(), QStringLiteral("Mission Control is off."));

    // A body that is no feed counts as no reply and says nothing of its own.
    store->setRefreshProblem(std::nullopt);
    a.reply("GET", "/mission", FakeReply::ok(R"({"version":1})"));
    runToEnd([this](auto done) { store->load(done); });
    EXPECT_FALSE(store->error());
    EXPECT_FALSE(store->refreshProblem());

    // A feed read again clears the line.
    store->setRefreshProblem(QStringLiteral("The home base said no (500)."));
    serveFeed(a, QStringLiteral("main"));
    runToEnd([this](auto done) { store->load(done); });
    EXPECT_FALSE(store->refreshProblem());

    // The earlier feed outlasts the new start, so this failure too goes to the status line and
    // leaves the error empty.
    store->start(unreachable(QStringLiteral("gone")), std::nullopt, std::nullopt);
    ASSERT_TRUE(waitUntil([this] {
        return store->refreshProblem() && store->refreshProblem()->startsWith("Can't reach the home base: ");
    }));
    EXPECT_FALSE(store->error());
}

TEST_F(MissionStoreTest, VaultChangesReloadUnlessTheMacsFeedIsLive)
{
    serveFeed(a, QStringLiteral("main"));
    startWithFeed(baseOn(a, QStringLiteral("A")));
    ASSERT_TRUE(waitUntil([this] { return a.sockets("/mission").size() == 1; }));
    // One posted change causes one reload, 1 to 2. The same post once the socket is live leaves
    // the count at 2.
    VaultEvents::shared().post();
    ASSERT_TRUE(waitUntil([this] { return gets(a) == 2; }));

    a.sendText("/mission", feedFrame(QStringLiteral("main")));
    ASSERT_TRUE(waitUntil([this] { return store->live(); }));
    VaultEvents::shared().post();
    waitUntil([] { return false; }, 50);
    EXPECT_EQ(gets(a), 2);
}

TEST_F(MissionStoreTest, TheDeviceCalendarReplacesTheFeedsCalendarUnlessTheVaultIsTheSource)
{
    PhoneCalendar::LocalCalendar local;
    local.today = {Mission::Event{"08:00", "Dentist", "", "Personal"}};
    local.upcoming = {Mission::Day{"Today", local.today}};
    local.synced = QStringLiteral("Mon 08:01");
    // Set before the start, so that the first feed published already has the device's calendar in
    // it.
    device.calendar->local = local;
    serveFeed(a, QStringLiteral("main"));
    startWithFeed(baseOn(a, QStringLiteral("A")));
    EXPECT_EQ(store->mission()->today.calendar.first().title, QStringLiteral("Dentist"));
    EXPECT_EQ(store->mission()->calendar.synced, QStringLiteral("Mon 08:01"));
    // The feed's list of calendars goes along with its events, so that nothing of the Mac's
    // calendar is mixed with the device's.
    EXPECT_TRUE(store->mission()->calendar.calendars.isEmpty());

    // The setting takes effect at the next load, without a new start.
    KeyValueStore::standard().setValue(QStringLiteral("calendarSource"), QStringLiteral("vault"));
    runToEnd([this](auto done) { store->load(done); });
    EXPECT_EQ(store->mission()->today.calendar.first().title, QStringLiteral("Standup main"));
    EXPECT_EQ(store->mission()->calendar.synced, QStringLiteral("12:00"));

    // Full access and no events: the lists are empty, whatever the Mac had.
    KeyValueStore::standard().remove(QStringLiteral("calendarSource"));
    device.calendar->local = PhoneCalendar::LocalCalendar{};
    runToEnd([this](auto done) { store->load(done); });
    EXPECT_TRUE(store->mission()->today.calendar.isEmpty());
    EXPECT_TRUE(store->mission()->calendar.upcoming.isEmpty());
}

TEST_F(MissionStoreTest, CalendarAccessIsAskedAtStartAndAGrantReloads)
{
    device.calendar->access = false;
    device.calendar->grantOnRequest = true;
    serveFeed(a, QStringLiteral("main"));
    store->start(baseOn(a, QStringLiteral("A")), std::nullopt, std::nullopt);
    // Two loads: one from the start itself and one that the grant sets off.
    ASSERT_TRUE(waitUntil([this] { return gets(a) == 2; }));
    EXPECT_EQ(device.calendar->accessRequests, 1);
    // Already granted: not asked again.
    store->start(baseOn(a, QStringLiteral("A")), std::nullopt, std::nullopt);
    ASSERT_TRUE(waitUntil([this] { return gets(a) == 3; }));
    EXPECT_EQ(device.calendar->accessRequests, 1);
}
