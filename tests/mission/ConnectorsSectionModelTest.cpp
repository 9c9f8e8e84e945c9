/*
 * Tests the model behind the connectors section against a local fake server and a manual clock.
 * Appearing loads the list each time and asks the shared ConnectorHealthStore for health, which
 * limits how often that goes out. Switches and sign-ins lock each other out until the server has
 * answered, and their results come back as a new list, a note or fresh health. Several tests hold
 * a Responder, so they can look at the state between a request and its reply and choose the order
 * of replies.
 */
#include "mission/ConnectorsSectionModel.h"

#include "mission/AddConnectorSheetModel.h"
#include "mission/ConnectorHealthStore.h"
#include "support/FakeHomeBase.h"
#include "support/ManualScheduler.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace std::chrono_literals;

namespace {

// One connector is on and one is off, and only linear's detail contains "Issues", which the search
// test relies on.
const QByteArray kTwo =
    R"({"servers":[{"name":"github","enabled":true,"detail":"api.githubcopilot.com/mcp"},)"
    R"({"name":"linear","enabled":false,"detail":"Issues"}]})";
// sentry appears here but not in kTwo, so the failing entries can be told apart from the list of
// connectors.
const QByteArray kHealth =
    R"({"connected":1,"failing":2,"servers":[{"name":"github","ok":true,"why":""},)"
    R"({"name":"linear","ok":false,"why":"Needs OAuth"},{"name":"sentry","ok":false,"why":"timed out"}]})";

// Members are destroyed in reverse order, so the model goes first, while the health store, server
// and clock it works with still exist.
class ConnectorsSectionModelTest : public ::testing::Test
{
protected:
    ConnectorsSectionModelTest()
    {
        m_base.name = QStringLiteral("Studio");
        m_base.host = QStringLiteral("127.0.0.1");
        m_base.port = QString::number(m_server.port());
        m_base.token = QStringLiteral("tok");
        m_model = std::make_unique<ConnectorsSectionModel>(m_base, m_health);
    }

    // Shows the section and waits for its list (and health, when one goes out).
    void appear()
    {
        // Taken before appearing, because loaded() stays true after the first list. On a second
        // call only the growing count shows that a new request went out. Health is not part of
        // this condition; tests that need it wait for it themselves.
        const qsizetype lists = listRequests();
        m_model->appeared();
        ASSERT_TRUE(waitUntil([&] { return listRequests() > lists && m_model->loaded(); }));
    }
    void loadUntil(const std::function<bool()>& done)
    {
        m_model->load();
        ASSERT_TRUE(waitUntil(done));
    }
    // Matches the exact path, so health requests are not counted as list requests.
    qsizetype listRequests() const { return m_server.requests("/connectors").size(); }
    qsizetype healthRequests() const { return m_server.requests("/connectors/health").size(); }

    TempHome m_home;
    ScopedManualScheduler m_clock;
    FakeHomeBase m_server;
    ConnectorHealthStore m_health;
    HomeBase m_base;
    std::unique_ptr<ConnectorsSectionModel> m_model;
};

} // namespace

TEST_F(ConnectorsSectionModelTest, EmptyBaseWaitsThenSaysNoneYet)
{
    // Empty until the request arrives, so its conversion to bool tells that the server is now
    // holding the request open.
    FakeHomeBase::Responder later;
    m_server.handle("GET", "/connectors",
                    [&later](const FakeRequest&, FakeHomeBase::Responder r) { later = r; });
    m_model->appeared();
    ASSERT_TRUE(waitUntil([&] { return bool(later); }));
    // Before the first list arrives the section must not claim to be empty; "None yet" is shown
    // only once an empty list has loaded.
    EXPECT_EQ(m_model->statusText(), QStringLiteral("…"));
    EXPECT_FALSE(m_model->noMatchText());
    later(FakeReply::ok(R"({"servers":[]})"));
    ASSERT_TRUE(waitUntil([&] { return m_model->loaded(); }));
    EXPECT_EQ(m_model->statusText(), QStringLiteral("None yet"));
    EXPECT_FALSE(m_model->note());
}

TEST_F(ConnectorsSectionModelTest, HealthAtMostOnceAMinuteListEveryTime)
{
    m_server.reply("GET", "/connectors", FakeReply::ok(kTwo));
    m_server.reply("GET", "/connectors/health", FakeReply::ok(kHealth));
    QSignalSpy changed(m_model.get(), &ConnectorsSectionModel::changed);
    appear();
    // The list and the health arrive independently, and appear() waits only for the list.
    ASSERT_TRUE(waitUntil([&] { return m_health.health().has_value(); }));
    EXPECT_EQ(m_model->connectedText(), QStringLiteral("1 connected"));
    EXPECT_EQ(m_model->failingText(), QStringLiteral("2 failing"));
    EXPECT_GE(changed.size(), 2); // the list and the health both redraw

    // Exactly 60 s after the first ask is still too soon, so the list is loaded again but health
    // is not. One more second makes it 61 s and lets the next health request out.
    m_clock->advance(60s);
    appear();
    EXPECT_EQ(listRequests(), 2);
    EXPECT_EQ(healthRequests(), 1);
    m_clock->advance(1s);
    appear();
    ASSERT_TRUE(waitUntil([&] { return healthRequests() == 2; }));
    // Appearing asks without "fresh"; only an explicit check adds it.
    EXPECT_EQ(m_server.requests("/connectors/health").last().target, QByteArray("/connectors/health"));

    // The header asks for a fresh check whenever it is tapped.
    m_model->refreshHealth();
    ASSERT_TRUE(waitUntil([&] { return healthRequests() == 3; }));
    EXPECT_EQ(m_server.requests("/connectors/health").last().target,
              QByteArray("/connectors/health?fresh=1"));

    // No failing server: no failing count.
    m_server.reply("GET", "/connectors/health", FakeReply::ok(R"({"connected":2,"failing":0,"servers":[]})"));
    m_model->refreshHealth();
    // Waits for the new value, not just for any value, because the earlier health stays in place
    // until the reply is applied.
    ASSERT_TRUE(waitUntil([&] { return m_health.health()->connected == 2; }));
    EXPECT_EQ(m_model->connectedText(), QStringLiteral("2 connected"));
    EXPECT_FALSE(m_model->failingText());
}

TEST_F(ConnectorsSectionModelTest, SearchFailingEntriesAndSignInHints)
{
    m_server.reply("GET", "/connectors", FakeReply::ok(kTwo));
    m_server.reply("GET", "/connectors/health", FakeReply::ok(kHealth));
    appear();
    ASSERT_TRUE(waitUntil([&] { return m_health.health().has_value(); }));
    // Without a query both connectors and both failing entries are shown, and rows on screen leave
    // no need for a status text.
    EXPECT_EQ(m_model->visibleServers().size(), 2);
    EXPECT_FALSE(m_model->statusText());
    ASSERT_EQ(m_model->failing().size(), 2);
    EXPECT_EQ(m_model->why(QStringLiteral("linear")), QStringLiteral("Needs OAuth"));
    // A name the health does not mention gives an empty reason.
    EXPECT_EQ(m_model->why(QStringLiteral("gitlab")), QString());

    // The detail is searched, in any letter case; the reason of a failing entry is not.
    m_model->setQuery(QStringLiteral("  ISSUES "));
    ASSERT_EQ(m_model->visibleServers().size(), 1);
    EXPECT_EQ(m_model->visibleServers()[0].name, QStringLiteral("linear"));
    // linear is failing as well, but "issues" occurs only in its detail in the list, and that is
    // not searched for failing entries.
    EXPECT_TRUE(m_model->failing().isEmpty());
    m_model->setQuery(QStringLiteral("sen"));
    ASSERT_EQ(m_model->failing().size(), 1);
    EXPECT_EQ(m_model->failing()[0].name, QStringLiteral("sentry"));
    // The text depends on the connector list alone: "sen" finds the failing sentry but neither
    // github nor linear, so it still appears.
    EXPECT_EQ(m_model->noMatchText(), QStringLiteral("No connector matches \"sen\"."));
    m_model->setQuery(QStringLiteral("\t notion  "));
    // The query is quoted without its outer blanks, so "\t notion  " is shown as "notion".
    EXPECT_EQ(m_model->noMatchText(), QStringLiteral("No connector matches \"notion\"."));
    // Blanks alone count as no query, so everything is shown again.
    m_model->setQuery(QStringLiteral("   "));
    EXPECT_FALSE(m_model->noMatchText());
    EXPECT_EQ(m_model->failing().size(), 2);

    // The phrases are looked for in any letter case but with their exact spelling: "LOG IN" and
    // "sign in" with a blank count, while "login" and "Sign-in" do not.
    const struct
    {
        const char* why;
        bool signIn;
    } cases[] = {
        {"Needs OAuth", true},     {"unauthorized", true},        {"AUTHENTICATION required", true},
        {"Please LOG IN", true},   {"sign in at the site", true}, {"Sign-in needed", false},
        {"login required", false}, {"timed out", false},          {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConnectorsSectionModel::needsSignIn(QString::fromUtf8(c.why)), c.signIn) << c.why;
}

TEST_F(ConnectorsSectionModelTest, SwitchWaitsForTheBaseAndDisablesEverything)
{
    m_server.reply("GET", "/connectors", FakeReply::ok(kTwo));
    appear();
    // A copy, so it keeps the state from before the switch whatever happens to the model's list.
    const Connector linear = m_model->servers()[1];

    FakeHomeBase::Responder later;
    m_server.handle("POST", "/connectors/linear",
                    [&later](const FakeRequest&, FakeHomeBase::Responder r) { later = r; });
    m_model->toggle(linear);
    // Set at once by toggle(), before the request has reached the server, so a second tap finds
    // the lock already in place.
    EXPECT_EQ(m_model->busy(), QStringLiteral("linear"));
    EXPECT_FALSE(m_model->canPress());
    // Only the row being switched shows the dots; the others keep their state although their
    // buttons are locked too.
    EXPECT_EQ(m_model->stateText(linear), QStringLiteral("…"));
    EXPECT_EQ(m_model->stateText(m_model->servers()[0]), QStringLiteral("On"));
    // The row does not change before the base says so.
    EXPECT_FALSE(m_model->servers()[1].enabled);
    // While one switch runs, neither another switch nor a sign-in goes out.
    m_model->toggle(m_model->servers()[0]);
    m_model->signIn(QStringLiteral("linear"));
    // The sign-in was dropped, not queued: signing() stays empty, and the counts further down show
    // that no request followed after the switch ended.
    EXPECT_FALSE(m_model->signing());
    ASSERT_TRUE(waitUntil([&] { return bool(later); }));
    EXPECT_EQ(m_server.requests("/connectors/linear").last().body, QByteArray(R"({"enabled":true})"));
    // The reply replaces the whole list. An "error" sent along with a readable list is no failure:
    // the list is applied and the sentence becomes the note.
    later(FakeReply::ok(R"({"servers":[{"name":"github","enabled":true,"detail":""},)"
                        R"({"name":"linear","enabled":true,"detail":"Issues"}],"error":"Restart pending"})"));
    ASSERT_TRUE(waitUntil([&] { return !m_model->busy(); }));
    EXPECT_TRUE(m_model->servers()[1].enabled);
    EXPECT_EQ(m_model->stateText(m_model->servers()[1]), QStringLiteral("On"));
    EXPECT_EQ(m_model->note(), QStringLiteral("Restart pending"));
    EXPECT_TRUE(m_model->canPress());
    // Checked only after the first switch is done, so a press that had merely been delayed would
    // be noticed as well.
    EXPECT_EQ(m_server.requests("/connectors/github").size(), 0);
    EXPECT_EQ(m_server.requests("/connectors/linear/login").size(), 0);

    // A refused switch keeps the row and says so; tapping the note loads again and a clean list
    // clears it. The health store is not asked after a switch.
    m_server.reply("POST", "/connectors/linear", FakeReply::withStatus(500, R"({"error":"nope"})"));
    m_model->toggle(m_model->servers()[1]);
    ASSERT_TRUE(waitUntil([&] { return !m_model->busy(); }));
    // The note is the model's own sentence, not the server's "nope".
    EXPECT_EQ(m_model->note(), QStringLiteral("Couldn't change linear"));
    EXPECT_TRUE(m_model->servers()[1].enabled);
    const qsizetype lists = listRequests();
    // GET still answers with kTwo, which has no "error", and that is what removes the note.
    loadUntil([&] { return !m_model->note(); });
    EXPECT_EQ(listRequests(), lists + 1);
    // The only health request is the one from appear(); neither switch added another.
    EXPECT_EQ(healthRequests(), 1);
    m_model->noteTapped(); // no note shown: nothing happens
    EXPECT_EQ(listRequests(), lists + 1);
}

TEST_F(ConnectorsSectionModelTest, SignInWaitsInTheBrowserThenFreshHealth)
{
    m_server.reply("GET", "/connectors", FakeReply::ok(kTwo));
    m_server.reply("GET", "/connectors/health", FakeReply::ok(kHealth));
    appear();
    ASSERT_TRUE(waitUntil([&] { return m_health.health().has_value(); }));
    // Compared at the end of the sign-in to show that it refreshes health but does not load the
    // list again.
    const qsizetype lists = listRequests();

    FakeHomeBase::Responder signedIn;
    m_server.handle("POST", "/connectors/linear/login",
                    [&signedIn](const FakeRequest&, FakeHomeBase::Responder r) { signedIn = r; });
    // Replaces the immediate health reply by a held one, so the state between the sign-in answer
    // and the fresh health can be checked.
    FakeHomeBase::Responder health;
    m_server.handle("GET", "/connectors/health",
                    [&health](const FakeRequest&, FakeHomeBase::Responder r) { health = r; });
    m_model->signIn(QStringLiteral("linear"));
    // The note appears as soon as signIn() is called, before the server has the request.
    EXPECT_EQ(m_model->note(), QStringLiteral("Finish in the browser."));
    EXPECT_EQ(m_model->signInTitle(QStringLiteral("linear")), QStringLiteral("Signing in…"));
    EXPECT_EQ(m_model->signInTitle(QStringLiteral("sentry")), QStringLiteral("Sign in"));
    EXPECT_FALSE(m_model->canPress());
    // The lock works in this direction too: a switch is ignored while a sign-in is under way.
    m_model->toggle(m_model->servers()[0]);
    EXPECT_FALSE(m_model->busy());
    ASSERT_TRUE(waitUntil([&] { return bool(signedIn); }));

    signedIn(FakeReply::ok("ignored"));
    ASSERT_TRUE(waitUntil([&] { return bool(health); }));
    // Signed in: the note is gone, the button waits for the fresh health.
    EXPECT_FALSE(m_model->note());
    // Keeps the lock until the new health is in; otherwise linear would briefly be offered for
    // sign-in again on the basis of the old failing entry.
    EXPECT_EQ(m_model->signing(), QStringLiteral("linear"));
    EXPECT_EQ(m_server.requests("/connectors/health").last().target,
              QByteArray("/connectors/health?fresh=1"));
    // linear is no longer among the failing servers, so only sentry may remain.
    health(
        FakeReply::ok(R"({"connected":2,"failing":1,"servers":[{"name":"sentry","ok":false,"why":"x"}]})"));
    ASSERT_TRUE(waitUntil([&] { return !m_model->signing(); }));
    ASSERT_EQ(m_model->failing().size(), 1);
    EXPECT_EQ(m_model->failing()[0].name, QStringLiteral("sentry"));
    EXPECT_EQ(listRequests(), lists);

    // Refused with the base's sentence; dropped with our own.
    m_server.reply("POST", "/connectors/a%20b%2Fc/login",
                   FakeReply::withStatus(401, R"({"error":"Denied"})"));
    // The name need not be in the list. Its blank and slash are encoded, giving "a%20b%2Fc" as one
    // path segment.
    m_model->signIn(QStringLiteral("a b/c"));
    // The health handler still holds its replies, so this ends only because a refused sign-in does
    // not wait for fresh health.
    ASSERT_TRUE(waitUntil([&] { return !m_model->signing(); }));
    EXPECT_EQ(m_model->note(), QStringLiteral("Denied"));
    m_server.reply("POST", "/connectors/linear/login", FakeReply::failing(FakeReply::Fault::drop));
    m_model->signIn(QStringLiteral("linear"));
    ASSERT_TRUE(waitUntil([&] { return !m_model->signing(); }));
    // A dropped connection brings no sentence from the server, so the model names the connector
    // itself.
    EXPECT_EQ(m_model->note(), QStringLiteral("Couldn't sign in linear"));
}

TEST_F(ConnectorsSectionModelTest, NoRouteSaysNoHomeBaseAndButtonsDoNothing)
{
    m_server.reply("GET", "/connectors", FakeReply::ok(kTwo));
    appear();
    HomeBase nowhere;
    nowhere.name = QStringLiteral("Nowhere");
    // Uses the same health store as the fixture's model but a base that cannot be reached.
    ConnectorsSectionModel model(nowhere, m_health);
    // Puts a list in place directly, since this base could never deliver one.
    model.applyList(*ConnectorList::decode(kTwo));
    model.load();
    ASSERT_TRUE(waitUntil([&] { return model.note().has_value(); }));
    EXPECT_EQ(model.note(), QStringLiteral("No home base"));
    EXPECT_EQ(model.servers().size(), 2); // the list shown before stays

    // Starts after the failed load, so the zero below covers just the two presses: they change no
    // state, leave the note alone and cause no redraw.
    QSignalSpy changed(&model, &ConnectorsSectionModel::changed);
    model.toggle(model.servers()[0]);
    model.signIn(QStringLiteral("linear"));
    EXPECT_FALSE(model.busy());
    EXPECT_FALSE(model.signing());
    EXPECT_EQ(model.note(), QStringLiteral("No home base"));
    EXPECT_EQ(changed.size(), 0);
}

TEST_F(ConnectorsSectionModelTest, OnlyTheNewestLoadIsApplied)
{
    QList<FakeHomeBase::Responder> waiting;
    m_server.handle("GET", "/connectors",
                    [&waiting](const FakeRequest&, FakeHomeBase::Responder r) { waiting.append(r); });
    // A second load is not held back by the first one; both requests reach the server.
    m_model->load();
    m_model->load();
    ASSERT_TRUE(waitUntil([&] { return waiting.size() == 2; }));
    waiting[1](FakeReply::ok(kTwo));
    ASSERT_TRUE(waitUntil([&] { return m_model->loaded(); }));
    // Stays true while any load is unanswered, even though the newest list has already been
    // applied.
    EXPECT_TRUE(m_model->isLoading());
    QSignalSpy changed(m_model.get(), &ConnectorsSectionModel::changed);
    // The older answer arrives last and changes nothing.
    waiting[0](FakeReply::ok(R"({"servers":[],"error":"stale"})"));
    // The end of loading shows that the older reply was processed, so the checks below are not
    // made too early.
    ASSERT_TRUE(waitUntil([&] { return !m_model->isLoading(); }));
    EXPECT_EQ(m_model->servers().size(), 2);
    EXPECT_FALSE(m_model->note());
    EXPECT_EQ(changed.size(), 0);
}

TEST_F(ConnectorsSectionModelTest, AnAddReplacesTheList)
{
    m_server.reply("GET", "/connectors", FakeReply::ok(kTwo));
    appear();
    // Opening and closing the sheet each signal once, which gives the two counted at the end.
    QSignalSpy adding(m_model.get(), &ConnectorsSectionModel::addingChanged);
    m_model->setAdding(true);
    EXPECT_TRUE(m_model->adding());
    // Created without a parent, so the unique_ptr is its only owner and can destroy it in the
    // middle of the request.
    std::unique_ptr<AddConnectorSheetModel> sheet(m_model->makeAddSheet(nullptr));
    // The sheet knows what is installed.
    EXPECT_EQ(sheet->installedShown().size(), 2);

    m_server.reply(
        "POST", "/connectors",
        FakeReply::ok(R"({"servers":[{"name":"notion","enabled":true,"detail":""}],"error":"Added"})"));
    // The add must not depend on the sheet staying alive: the sheet is destroyed right after this,
    // and the reply still has to reach the section.
    sheet->pick(AddConnectorSheetModel::builtInServers()[11]);
    // Closed before the reply: the section still gets the list.
    sheet.reset();
    m_model->setAdding(false);
    ASSERT_TRUE(waitUntil([&] { return m_model->servers().size() == 1; }));
    EXPECT_EQ(m_model->servers()[0].name, QStringLiteral("notion"));
    // As with a switch, a sentence next to a readable list becomes the note and the list is still
    // applied.
    EXPECT_EQ(m_model->note(), QStringLiteral("Added"));
    EXPECT_EQ(adding.size(), 2);
}
