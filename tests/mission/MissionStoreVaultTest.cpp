/*
 * Covers the store and its notes together with a vault on this device: when the vault's feed is
 * shown, and where searches, to-dos, quick notes and refreshes go. A Mac that answers has the last
 * word on a to-do, even when it refuses; the vault steps in when no answer came or the store is
 * already offline. Search is looser and turns to the vault's titles after a failed reply too. The
 * fixture class brings the store into one of three states, offline, online or live, and the tests
 * then read the fake bases' logs and the fake vault's recorded calls.
 */
#include "MissionStoreFixture.h"
#include "main/MissionSources.h"

using namespace std::chrono_literals;
using namespace MissionFixtures;

namespace {

// The counts come from the vault feed that chooseVault sets up, so a change to the fixture feed's
// next or due rows changes this sentence too.
const QString kOfflineNotice =
    QStringLiteral("From the vault on this computer: 2 next, 1 due. Home base not reached yet.");

// Sets up the starting states and turns calls that answer through a callback into ones a test can
// use in a single line. The order matters: goLive sends over a socket, so startOnline has to have
// opened one first.
class MissionStoreVaultTest : public MissionStoreFixture
{
protected:
    // A chosen vault that opens, whose feed tells itself apart from any Mac's.
    void chooseVault()
    {
        device.vault->chosen = true;
        device.vault->folder = home.path() + QStringLiteral("/Vault");
        // Built from the same fixture feed as the Macs', then given version 0 and stripped of
        // e-mail and messages. The "Standup vault" title and the version tell the tests which
        // source is on show.
        Mission m = *Mission::decode(bytes(feed(QStringLiteral("vault"))));
        m.version = 0;
        m.email.clear();
        m.messages.clear();
        device.vault->feed = m;
    }
    void startOffline()
    {
        chooseVault();
        store->start(std::nullopt, std::nullopt, std::nullopt);
        // Waits for the notice as well as the offline state, since tests read its text straight
        // afterwards.
        ASSERT_TRUE(waitUntil([this] { return store->offline() && store->notice(); }));
    }
    // Leaves the store online but not live: the socket is open and has sent nothing, so a refresh
    // or a to-do is still followed by a load of the feed.
    void startOnline()
    {
        serveFeed(a, QStringLiteral("main"));
        store->start(baseOn(a, QStringLiteral("A")), std::nullopt, std::nullopt);
        // A chosen vault may show first; the Mac's feed replaces it.
        ASSERT_TRUE(waitUntil([this] {
            return store->mission() && !store->offline() &&
                   store->mission()->today.calendar.first().title == QStringLiteral("Standup main");
        }));
        ASSERT_TRUE(waitUntil([this] { return a.sockets("/mission").size() == 1; }));
    }
    void goLive()
    {
        a.sendText("/mission", feedFrame(QStringLiteral("main")));
        ASSERT_TRUE(waitUntil([this] { return store->live(); }));
    }
    std::optional<Mission::SearchResult> search(const QString& q)
    {
        // The outer optional says whether the callback has run, the inner one is its answer. A
        // search that ends with no result therefore still ends the wait.
        std::optional<std::optional<Mission::SearchResult>> got;
        notes->search(q, [&got](const std::optional<Mission::SearchResult>& r) { got = r; });
        EXPECT_TRUE(waitUntil([&got] { return got.has_value(); }));
        // A timeout also comes back as no result, but the expectation above has by then failed the
        // test.
        return got.value_or(std::nullopt);
    }
    bool saveNote(const QString& text)
    {
        std::optional<bool> saved;
        notes->saveNote(text, [&saved](bool s) { saved = s; });
        EXPECT_TRUE(waitUntil([&saved] { return saved.has_value(); }));
        return saved.value_or(false);
    }
    // Sends the same note path, line and raw text each time, so that only the two flags differ
    // between calls, and comes back after the end callback.
    void setTodo(bool done, bool archive)
    {
        runToEnd(
            [&](auto end) { notes->setTodo("1 Projects/Roof.md", 4, "- [ ] Call", done, archive, end); });
    }
};

} // namespace

TEST_F(MissionStoreVaultTest, WithoutAMacTheVaultOnThisDeviceIsShown)
{
    startOffline();
    EXPECT_EQ(store->notice(), kOfflineNotice);
    // The missing address's sentence is cleared by the vault feed that follows it.
    EXPECT_FALSE(store->error());
    // Zero is the version chooseVault gives its feed, so it shows that the vault's own feed is on
    // show.
    EXPECT_EQ(store->mission()->version, 0);
    EXPECT_EQ(store->mission()->today.calendar.first().title, QStringLiteral("Standup vault"));

    // The Mac answers: its feed replaces the vault's and the store is online again.
    serveFeed(a, QStringLiteral("main"));
    store->start(baseOn(a, QStringLiteral("A")), std::nullopt, std::nullopt);
    ASSERT_TRUE(waitUntil([this] { return !store->offline(); }));
    EXPECT_EQ(store->mission()->today.calendar.first().title, QStringLiteral("Standup main"));
}

// With no home base, or only the stand-in for this computer that a setup with just a vault runs
// on, the vault here is the source: no load, first or later, reports a missing address, which the
// screen would show as an alert nobody caused.
TEST_F(MissionStoreVaultTest, WithOnlyAVaultNoLoadReportsAMissingAddress)
{
    // Errors are gathered from the signal because one that is set and soon cleared would be gone
    // by the time error() is read at the end.
    QStringList errors;
    QObject::connect(store.get(), &MissionStore::errorChanged, [this, &errors] {
        // The signal also fires when an error is cleared; only real sentences are collected.
        if (store->error())
            errors.append(*store->error());
    });
    chooseVault();
    for (const std::optional<HomeBase>& base :
         {std::optional<HomeBase>(), std::optional<HomeBase>(MissionSources::phonePseudoBase())}) {
        // Names the round in a failure message. The list of errors is shared by both rounds, so an
        // error in the first also shows in the second.
        SCOPED_TRACE(base ? "this computer" : "no base");
        store->start(base, std::nullopt, std::nullopt);
        ASSERT_TRUE(waitUntil([this] { return store->offline() && store->mission(); }));
        runToEnd([this](auto done) { store->load(done); });
        EXPECT_TRUE(store->offline());
        EXPECT_EQ(store->mission()->today.calendar.first().title, QStringLiteral("Standup vault"));
        EXPECT_TRUE(errors.isEmpty()) << errors.join(QStringLiteral(" | ")).toStdString();
    }
}

TEST_F(MissionStoreVaultTest, AMacFeedOnShowIsNeverReplacedByTheVault)
{
    chooseVault();
    startOnline();
    // The vault's feed, read at the start in a race with the Mac's answer, has been read once by
    // now or soon: the count is taken after it, so that it holds only what comes later.
    ASSERT_TRUE(waitUntil([this] { return device.vault->readCount() == 1; }));
    const int reads = device.vault->readCount();
    // A stopped base gives no answer at all, which is a different case from a reply with an error
    // status.
    a.stop();
    runToEnd([this](auto done) { store->load(done); });
    ASSERT_TRUE(store->refreshProblem());
    EXPECT_TRUE(store->refreshProblem()->startsWith(QStringLiteral("Can't reach the home base: ")));
    EXPECT_FALSE(store->offline());
    EXPECT_EQ(store->mission()->today.calendar.first().title, QStringLiteral("Standup main"));
    // An equal count shows that the failed load didn't so much as read the vault, rather than
    // reading it and dropping the result.
    EXPECT_EQ(device.vault->readCount(), reads);

    // A newly picked vault only clears the error while a Mac's feed shows.
    store->setError(QStringLiteral("The vault would not open."));
    runToEnd([this](auto done) { store->vaultPicked(done); });
    EXPECT_FALSE(store->error());
    EXPECT_FALSE(store->offline());
    EXPECT_EQ(device.vault->readCount(), reads);
}

TEST_F(MissionStoreVaultTest, WithNothingToShowTheErrorSaysWhatToDo)
{
    store->start(std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(waitUntil(
        [this] { return store->error() && store->error()->startsWith(QStringLiteral("Can't reach")); }));
    // The wait above checks only how the sentence begins; the whole text is compared here, so a
    // wrong ending shows up as a difference and not as a timeout.
    EXPECT_EQ(
        store->error(),
        QStringLiteral("Can't reach the home base. To read the vault on this computer instead, pick it once "
                       "in Settings \u2192 Vault."));
    EXPECT_FALSE(store->mission());

    // Chosen, but with no folder that opens. This gives the second sentence, which names the
    // reason and asks for a new pick rather than a first one.
    device.vault->chosen = true;
    runToEnd([this](auto done) { store->load(done); });
    EXPECT_EQ(
        store->error(),
        QStringLiteral("Can't reach the home base, and the vault on this computer would not open: access "
                       "refused for Vault. Open Settings \u2192 Vault and pick it again."));

    // Picking it again reads it.
    device.vault->folder = home.path();
    device.vault->feed = *Mission::decode(bytes(feed(QStringLiteral("vault"))));
    // With no Mac's feed on show, picking a vault reads it and puts the store offline on it. While
    // a Mac's feed shows, the same call leaves the vault unread.
    runToEnd([this](auto done) { store->vaultPicked(done); });
    EXPECT_TRUE(store->offline());
    EXPECT_TRUE(store->mission());
}

TEST_F(MissionStoreVaultTest, SearchAsksTheMacAndFallsBackToTitlesOnThisDevice)
{
    startOnline();
    // The query is made of characters that have a meaning in a URL, so a search that forgot to
    // encode one of them fails below.
    a.reply("GET", "/mission/search", FakeReply::ok(R"({"query":"a b#&=+","hits":[]})"));
    const std::optional<Mission::SearchResult> remote = search(QStringLiteral("a b#&=+"));
    ASSERT_TRUE(remote);
    EXPECT_FALSE(remote->note);
    // The space becomes %20, # becomes %23, & becomes %26, = becomes %3D and + becomes %2B. Left
    // raw, & would start a new parameter, # would cut the query off and + could be read as a
    // space.
    EXPECT_EQ(a.requests("/mission/search").first().target,
              QByteArray("/mission/search?q=a%20b%23%26%3D%2B"));
    // mid(2) drops the leading "q=", so that what is left decodes to the text that was typed.
    EXPECT_EQ(QUrl::fromPercentEncoding(a.requests("/mission/search").first().query->mid(2)),
              QStringLiteral("a b#&=+"));

    // The Mac's search fails: no vault, nothing and the error; a vault, its titles and no error.
    a.reply("GET", "/mission/search", FakeReply::withStatus(500));
    EXPECT_FALSE(search(QStringLiteral("roof")));
    EXPECT_EQ(store->error(), QStringLiteral("The home base said no (500)."));
    // Chosen without a new start: the next search finds the vault by itself.
    chooseVault();
    device.vault->hits = {Mission::SearchHit{"1 Projects/Roof.md", "Roof", 1.0, "title", ""}};
    const std::optional<Mission::SearchResult> local = search(QStringLiteral("roof"));
    ASSERT_TRUE(local);
    EXPECT_EQ(local->hits.size(), 1);
    // The note tells the reader that these are title matches only. The Mac's own answer above came
    // without one.
    EXPECT_EQ(local->note,
              QStringLiteral("Title matches from this computer. Meaning search needs the home base."));
    // The fallback succeeded, so the error left by the search before it is cleared.
    EXPECT_FALSE(store->error());
}

TEST_F(MissionStoreVaultTest, OfflineSearchStaysOnThisDevice)
{
    startOffline();
    serveFeed(a, QStringLiteral("x"));
    const std::optional<Mission::SearchResult> local = search(QStringLiteral("garden"));
    ASSERT_TRUE(local);
    EXPECT_EQ(local->query, QStringLiteral("garden"));
    // The vault gets the query once and unchanged.
    EXPECT_EQ(device.vault->searchCalls(), QStringList{"garden"});
    EXPECT_TRUE(a.requests().isEmpty());
}

TEST_F(MissionStoreVaultTest, RefreshingAllAsksEveryMacThenReloads)
{
    serveFeed(a, QStringLiteral("main"));
    serveFeed(b, QStringLiteral("mail"));
    HomeBase noRoute = baseOn(c, QStringLiteral("C"));
    // An emptied host gives a texts link that can't be reached. Refreshing all still has to run to
    // its end with it.
    noRoute.host.clear();
    store->start(baseOn(a, QStringLiteral("A")), baseOn(b, QStringLiteral("B")), noRoute);
    // E-mail comes from the second Mac, so waiting for it makes sure that both feeds are in.
    ASSERT_TRUE(waitUntil([this] { return store->mission() && !store->mission()->email.isEmpty(); }));
    for (FakeHomeBase* s : {&a, &b})
        s->reply("POST", "/mission/refresh", FakeReply::ok("{}"));
    // Taken just before the call, so that the check is for one more load and doesn't depend on how
    // many the start needed.
    const qsizetype loads = gets(a);
    runToEnd([this](auto done) { store->refreshAll(done); });
    EXPECT_EQ(a.requests("/mission/refresh").size(), 1);
    // An empty body asks for every source; a refresh of one section names it in a "feed" member
    // instead.
    EXPECT_TRUE(a.requests("/mission/refresh").first().body.isEmpty());
    EXPECT_EQ(b.requests("/mission/refresh").size(), 1);
    EXPECT_EQ(gets(a), loads + 1);

    // The main base missing: its sentence shows, the links are still asked.
    store->start(std::nullopt, baseOn(b, QStringLiteral("B")), std::nullopt);
    runToEnd([this](auto done) { store->refreshAll(done); });
    EXPECT_EQ(store->error(),
              QStringLiteral("Set the home base's address in Settings \u2192 Other machines first."));
    // The total over both calls: one request from the first refresh and one from this one, made
    // although the main base has no address.
    EXPECT_EQ(b.requests("/mission/refresh").size(), 2);
}

TEST_F(MissionStoreVaultTest, RefreshingOneSourceMarksItUntilTheFeedIsBack)
{
    startOnline();
    a.reply("POST", "/mission/refresh", FakeReply::ok("{}"));
    // The today section has nothing to ask a Mac for: the callback runs and no request goes out.
    runToEnd([this](auto done) { store->refresh(MissionSection::today, done); });
    EXPECT_TRUE(a.requests("/mission/refresh").isEmpty());

    // Not live: checking holds e-mail until the reload has ended. Without a mail Mac, the main base.
    bool checked = false;
    QObject::connect(store.get(), &MissionStore::checkingChanged, store.get(),
                     [&] { checked = checked || store->checking().contains(MissionSection::email); });
    const qsizetype loads = gets(a);
    bool done = false;
    // Called directly and not through runToEnd, so that the test can look at the store while the
    // refresh is still under way.
    store->refresh(MissionSection::email, [&done] { done = true; });
    // The mark is set before refresh returns, with no event in between.
    EXPECT_TRUE(store->checking().contains(MissionSection::email));
    // One refresh per section at a time.
    runToEnd([this](auto end) { store->refresh(MissionSection::email, end); });
    ASSERT_TRUE(waitUntil([&done] { return done; }));
    EXPECT_TRUE(checked);
    EXPECT_TRUE(store->checking().isEmpty());
    EXPECT_EQ(a.requests("/mission/refresh").size(), 1);
    EXPECT_EQ(bodyOf(a.requests("/mission/refresh").first()), (QJsonObject{{"feed", "email"}}));
    EXPECT_EQ(gets(a), loads + 1);

    // Live: no reload, the socket brings the feed.
    goLive();
    runToEnd([this](auto end) { store->refresh(MissionSection::messages, end); });
    EXPECT_TRUE(store->checking().isEmpty());
    EXPECT_EQ(gets(a), loads + 1);
}

TEST_F(MissionStoreVaultTest, ToDosGoToTheMacWhileOnline)
{
    startOnline();
    a.reply("POST", "/mission/todo", FakeReply::ok("{}"));
    const qsizetype loads = gets(a);
    setTodo(true, true);
    // Whole objects are compared, so a member too many fails as well as a wrong value.
    EXPECT_EQ(bodyOf(a.requests("/mission/todo").first()), (QJsonObject{{"path", "1 Projects/Roof.md"},
                                                                        {"line", 4},
                                                                        {"raw", "- [ ] Call"},
                                                                        {"done", true},
                                                                        {"archive", true}}));
    // Not live: the feed is read again before the to-do stops being busy.
    EXPECT_EQ(gets(a), loads + 1);
    EXPECT_TRUE(jobs->pending().isEmpty());
    EXPECT_FALSE(store->notice());

    goLive();
    setTodo(false, false);
    // The archive flag is left out when it is false, while "done" is sent either way.
    EXPECT_FALSE(bodyOf(a.requests("/mission/todo").last()).contains("archive"));
    EXPECT_EQ(bodyOf(a.requests("/mission/todo").last()).value("done"), false);
    EXPECT_EQ(gets(a), loads + 1);
}

TEST_F(MissionStoreVaultTest, AToDoFallsBackToTheVaultOnlyWhenNoAnswerCameBack)
{
    chooseVault();
    startOnline();
    // The Mac refuses: its word stands, the vault is not touched.
    a.reply("POST", "/mission/todo", FakeReply::withStatus(409, R"({"error":"That line changed."})"));
    setTodo(true, false);
    EXPECT_EQ(store->error(), QStringLiteral("That line changed."));
    EXPECT_TRUE(device.vault->todoCalls().isEmpty());

    // No answer at all: the vault on this device takes it.
    a.stop();
    setTodo(true, false);
    EXPECT_EQ(device.vault->todoCalls(), QStringList{"1 Projects/Roof.md#4 done=1 cancel=0"});
    EXPECT_FALSE(store->error());
    // Falling back turns the store offline, and that is why the next to-do goes to the vault
    // without trying the Mac first.
    EXPECT_TRUE(store->offline());
    EXPECT_EQ(
        store->notice(),
        QStringLiteral(
            "Marked done in the note on this computer. The home base sees it once the vault folder syncs."));
    EXPECT_TRUE(jobs->pending().isEmpty());

    // Offline now: straight to the vault.
    setTodo(true, true);
    EXPECT_EQ(
        store->notice(),
        QStringLiteral(
            "Archived in the note on this computer. The home base sees it once the vault folder syncs."));
    // Neither done nor archived means that the line is open again, so the notice says "Put back".
    setTodo(false, false);
    EXPECT_EQ(
        store->notice(),
        QStringLiteral(
            "Put back in the note on this computer. The home base sees it once the vault folder syncs."));
    // A sentence from the vault counts as a refusal and is shown word for word.
    device.vault->todoResult = QStringLiteral("That todo line moved. Reopen the card.");
    setTodo(true, false);
    EXPECT_EQ(store->error(), QStringLiteral("That todo line moved. Reopen the card."));

    // With the folder, the stated problem and the choice all taken away there is no reason to
    // quote, so the sentence ends in "unknown".
    device.vault->folder.reset();
    device.vault->problem.reset();
    device.vault->chosen = false;
    setTodo(true, false);
    EXPECT_EQ(
        store->error(),
        QStringLiteral("Can't reach the home base, and the vault on this computer would not open: unknown."));
}

TEST_F(MissionStoreVaultTest, QuickNotesGoToTheMacOrTheVault)
{
    startOnline();
    a.reply("POST", "/mission/note", FakeReply::ok("{}"));
    // An empty note is passed on as it is; whether to accept it is left to the Mac.
    EXPECT_TRUE(saveNote(QString()));
    EXPECT_EQ(bodyOf(a.requests("/mission/note").first()), (QJsonObject{{"text", ""}}));
    EXPECT_EQ(store->notice(), QStringLiteral("Saved to 0 Ingest."));
    a.reply("POST", "/mission/note", FakeReply::withStatus(500));
    // The Mac did answer, with a 500, so the save counts as failed.
    EXPECT_FALSE(saveNote(QStringLiteral("x")));

    chooseVault();
    runToEnd([this](auto done) {
        store->start(std::nullopt, std::nullopt, std::nullopt);
        done();
    });
    ASSERT_TRUE(waitUntil([this] { return store->error().has_value(); }));
    // Cleared so that the last check covers only the notes saved from here on, none of which may
    // reach the Mac.
    a.clearLog();
    // A missing address means no answer: the vault takes the note; it stays offline as it was.
    EXPECT_TRUE(saveNote(QStringLiteral("Buy nails")));
    EXPECT_EQ(device.vault->noteCalls(), QStringList{"Buy nails"});
    EXPECT_EQ(store->notice(),
              QStringLiteral(
                  "Saved to 0 Ingest on this computer. The home base sees it once the vault folder syncs."));
    // The vault's refusal makes saveNote answer false, and its sentence becomes the store's error.
    device.vault->noteResult = QStringLiteral("The note is empty.");
    EXPECT_FALSE(saveNote(QStringLiteral("  ")));
    EXPECT_EQ(store->error(), QStringLiteral("The note is empty."));
    EXPECT_TRUE(a.requests().isEmpty());
}
