/*
 * Checks the requests that start an agent, fetch a triage plan or run a named action, and what the
 * caller gets back from each. The store runs on three fake bases, and the row or chip decides
 * which of them is asked, so every test looks at the request bodies of the base it expects. A
 * result is an optional that stays empty on failure. Whether the failure also shows as the store's
 * error depends on the kind of request.
 */
#include "MissionStoreFixture.h"

#include "platform/KeyValueStore.h"

using namespace MissionFixtures;

namespace {

const QByteArray kAgentReply = R"({"session":{"id":"s-42"},"prompt":"Look at this"})";

// The store started on all three home bases, as the agent requests find it.
class MissionAgentsTest : public MissionStoreFixture
{
protected:
    void SetUp() override { startThree(); }
};

} // namespace

// Walks through the kinds of start on one setting, then changes the setting and the bases. The
// request lists keep growing, so the indexes and counts depend on the order of the calls.
TEST_F(MissionAgentsTest, AgentStartsCarryAutomaticApprovalExceptForOthersWords)
{
    // All three answer alike, so a request sent to the wrong base shows up in the request lists
    // and not as a failed start.
    for (FakeHomeBase* s : {&a, &b, &c})
        s->reply("POST", "/mission/agent", FakeReply::ok(kAgentReply));
    KeyValueStore::standard().setValue(QStringLiteral("defaultAutoMode"), true);

    using Start = std::optional<MissionAgents::AgentStart>;
    const Start byPath =
        result<Start>([&](auto done) { agents->startAgentForPath("1 Projects/Roof.md", done); });
    ASSERT_TRUE(byPath);
    EXPECT_EQ(byPath->sessionId, QStringLiteral("s-42"));
    EXPECT_EQ(byPath->prompt, QStringLiteral("Look at this"));
    // The result is dropped here, as only the body of the request is of interest.
    result<Start>(
        [&](auto done) { agents->startAgentForIngest(store->mission()->today.ingest.rows.first(), done); });
    // The blanks and the line break must reach the base as typed; the body is compared with the
    // same string below.
    result<Start>([&](auto done) { agents->startAgentForQuery(" roof\nleak ", done); });
    const QList<FakeRequest> starts = a.requests("/mission/agent");
    ASSERT_EQ(starts.size(), 3);
    EXPECT_EQ(bodyOf(starts[0]), (QJsonObject{{"path", "1 Projects/Roof.md"}, {"approval", "auto"}}));
    EXPECT_EQ(bodyOf(starts[1]), (QJsonObject{{"ingest", "0 Ingest/scan1.pdf"}, {"approval", "auto"}}));
    EXPECT_EQ(bodyOf(starts[2]), (QJsonObject{{"query", " roof\nleak "}, {"approval", "auto"}}));

    // A text row goes to the texts Mac, which is named back; someone else's words never run with
    // automatic approval.
    using MessageStart = std::optional<MissionAgents::MessageAgentStart>;
    const MessageStart text = result<MessageStart>(
        [&](auto done) { agents->startAgentForMessage(store->mission()->messages.first(), done); });
    ASSERT_TRUE(text);
    EXPECT_EQ(text->base->id, QStringLiteral("C"));
    // The whole body is compared, so an "approval" entry beside the message would fail the test
    // although the setting is on.
    EXPECT_EQ(
        bodyOf(c.requests("/mission/agent").first()),
        (QJsonObject{{"message", QJsonObject{{"ref", "im:texts"}, {"kind", "text"}, {"title", "Subject"}}}}));

    // The first chip that is not a calendar add names the message; without one, the row's id does.
    Mission::Row row = store->mission()->email.first();
    // The calendar add comes first on purpose. It is passed over, and the archive chip's text "T"
    // becomes the ref.
    row.buttons = {Mission::Chip{"add", "brain-calendar-add", "cal", false},
                   Mission::Chip{"archive", "brain-email-archive", "T", false}};
    result<MessageStart>([&](auto done) { agents->startAgentForMessage(row, done); });
    row.buttons = {Mission::Chip{"add", "brain-calendar-add", "cal", false}};
    result<MessageStart>([&](auto done) { agents->startAgentForMessage(row, done); });
    const QList<FakeRequest> mail = b.requests("/mission/agent");
    ASSERT_EQ(mail.size(), 2);
    EXPECT_EQ(bodyOf(mail[0]).value("message").toObject().value("ref"), QStringLiteral("T"));
    EXPECT_EQ(bodyOf(mail[0]).value("message").toObject().value("kind"), QStringLiteral("email"));
    // With only the calendar chip left, the ref falls back to the row's id.
    EXPECT_EQ(bodyOf(mail[1]).value("message").toObject().value("ref"), QStringLiteral("mail-mail"));

    // On the main base no base is named; anything but a true number or flag is off.
    KeyValueStore::standard().setValue(QStringLiteral("defaultAutoMode"), QStringLiteral("true"));
    // Started again with the main base alone, so the same mail row now goes to A.
    store->start(baseOn(a, QStringLiteral("A")), std::nullopt, std::nullopt);
    const MessageStart onMain =
        result<MessageStart>([&](auto done) { agents->startAgentForMessage(row, done); });
    ASSERT_TRUE(onMain);
    EXPECT_FALSE(onMain->base);
    result<Start>([&](auto done) { agents->startAgentForPath("x.md", done); });
    // The stored setting is the string "true" by now, which does not turn automatic approval on,
    // so the body holds the path only.
    EXPECT_EQ(bodyOf(a.requests("/mission/agent").last()), (QJsonObject{{"path", "x.md"}}));
}

TEST_F(MissionAgentsTest, AFailedStartHandsOverNothing)
{
    // A successful reply without a session id yields no start, but leaves no error either. Only
    // the refused request below sets one.
    a.reply("POST", "/mission/agent", FakeReply::ok(R"({"session":{},"prompt":"x"})"));
    using Start = std::optional<MissionAgents::AgentStart>;
    EXPECT_FALSE(result<Start>([&](auto done) { agents->startAgentForPath("x.md", done); }));
    EXPECT_FALSE(store->error());
    a.reply("POST", "/mission/agent", FakeReply::withStatus(500));
    EXPECT_FALSE(result<Start>([&](auto done) { agents->startAgentForPath("x.md", done); }));
    EXPECT_EQ(store->error(), QStringLiteral("The home base said no (500)."));
}

TEST_F(MissionAgentsTest, PlansComeFromTheChipsMacAndFailQuietly)
{
    // A copy, so it can still be used after the store is started again further down.
    const Mission::Chip chip = store->mission()->messages.first().buttons.first();
    c.reply(
        "POST", "/mission/plan",
        FakeReply::ok(
            R"({"title":"File","what":"Moves","kind":"area","home":"Home","homePath":"2 Areas/Home.md","payload":"p"})"));
    using Plan = std::optional<TriagePlan>;
    const Plan plan = result<Plan>([&](auto done) { agents->plan(chip, done); });
    ASSERT_TRUE(plan);
    EXPECT_EQ(plan->payload, QStringLiteral("p"));
    // Script and text are all that is sent; the label stays out of the request.
    EXPECT_EQ(bodyOf(c.requests("/mission/plan").first()),
              (QJsonObject{{"script", "brain-imessage-triage-item"}, {"text", "im:texts"}}));

    // Two things differ from the accepted reply above: the status is 201, and there is no payload.
    c.reply(
        "POST", "/mission/plan",
        FakeReply::withStatus(201, R"({"title":"File","what":"M","kind":"k","home":"h","homePath":"p"})"));
    EXPECT_FALSE(result<Plan>([&](auto done) { agents->plan(chip, done); }));
    // The chip belongs to C, which cannot be reached now. As with the refused reply, the plan is
    // empty and the store reports no error.
    store->start(baseOn(a, QStringLiteral("A")), baseOn(b, QStringLiteral("B")),
                 unreachable(QStringLiteral("C")));
    EXPECT_FALSE(result<Plan>([&](auto done) { agents->plan(chip, done); }));
    EXPECT_FALSE(store->error());
}

TEST_F(MissionAgentsTest, NamedActionsSayTheyStartedOnlyWhenTheMacTookThem)
{
    a.reply("POST", "/mission/run", FakeReply::withStatus(204));
    runToEnd([&](auto done) { agents->run(QStringLiteral("inbox"), done); });
    EXPECT_EQ(store->notice(), QStringLiteral("Started inbox on the home base."));
    EXPECT_EQ(bodyOf(a.requests("/mission/run").first()), (QJsonObject{{"action", "inbox"}}));
    // Cleared so that the last check sees only what the refused run leaves behind.
    store->setNotice(std::nullopt);
    a.reply("POST", "/mission/run", FakeReply::withStatus(500));
    runToEnd([&](auto done) { agents->run(QStringLiteral("inbox"), done); });
    EXPECT_FALSE(store->notice());
}
