/*
 * Checks how JSON text becomes typed values and how a decoded chat row is laid over an existing
 * Session. Text goes through RemoteSession::fromJson or a reply type's static decode, and both
 * give an empty optional when the input does not fit. mergeRemote then writes a readable row into
 * a Session in place, so its tests fill the Session first and look at what changed. Decoding is
 * strict about types and required keys, while the merge decides what unknown words and absent
 * fields mean.
 */
#include "main/MainReplies.h"
#include "main/RemoteSession.h"
#include "main/Usage.h"

#include "core/Json.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

// Text that does not parse, or whose top level is not an object, comes out as an empty object. A
// mistyped literal therefore shows up as a row without its required keys, not as a parse error.
QJsonObject object(const QByteArray& json)
{
    return QJsonDocument::fromJson(json).object();
}

// The merge tests dereference the result unchecked, so their literals must be readable rows with a
// string id, kind and title.
std::optional<RemoteSession> row(const QByteArray& json)
{
    return RemoteSession::fromJson(object(json));
}

// A chat with every field the merge writes set to something, so that clearing shows.
Session filledChat()
{
    Session s;
    s.baseId = QStringLiteral("b");
    s.remoteId = QStringLiteral("1");
    s.title = QStringLiteral("Old");
    // Grok is the start value so that reading "Claude" leniently would show as a change of kind.
    s.kind = SessionKind::grok;
    s.model = QStringLiteral("m");
    s.modelLabel = QStringLiteral("M");
    s.models = {ModelOption{QStringLiteral("x"), QStringLiteral("X"), {}, {}, {}, {}}};
    s.activity = QStringLiteral("working");
    s.replyAt = QDateTime::fromMSecsSinceEpoch(5, Qt::UTC);
    s.open = true;
    s.approval = ApprovalMode::auto_;
    s.effort = QStringLiteral("low");
    s.path = QStringLiteral("/p");
    s.branch = QStringLiteral("main");
    s.draft = RemoteDraft{QStringLiteral("d"), 1, QStringLiteral("phone")};
    s.cliSessionId = QStringLiteral("cli");
    s.atDesk = true;
    s.deskAt = QDateTime::fromMSecsSinceEpoch(9, Qt::UTC);
    s.note = QStringLiteral("n");
    s.followUp = FollowUp{QDateTime::fromMSecsSinceEpoch(7, Qt::UTC), QStringLiteral("later")};
    s.messages = {StreamMessage::make(MessageRole::stdin, QStringLiteral("hi"))};
    s.connectionState = ConnectionState::connected;
    s.lastActivity = QDateTime::fromMSecsSinceEpoch(1000, Qt::UTC);
    s.naming = true;
    s.justNamed = true;
    return s;
}

} // namespace

TEST(MainWireTest, MergeOfAMinimalRowClearsEverythingItCoversAndKeepsTheRest)
{
    Session s = filledChat();
    // The merge changes its argument, so the fields it must leave alone are compared with this
    // copy.
    const Session before = s;
    // "open" is null and the other optional keys are left out; both mean "clear", not "unchanged".
    // The title goes from "Old" to "New", and the model "m" and the effort "low" are gone
    // afterwards.
    mergeRemote(*row(R"({"id":"1","kind":"Claude","title":"New","open":null})"), s);

    EXPECT_EQ(s.title, QStringLiteral("New"));
    EXPECT_EQ(s.kind, SessionKind::grok); // "Claude" is not a word the app knows
    EXPECT_FALSE(s.model);
    EXPECT_FALSE(s.modelLabel);
    EXPECT_TRUE(s.models.isEmpty());
    EXPECT_FALSE(s.activity);
    EXPECT_FALSE(s.replyAt);
    EXPECT_FALSE(s.open);
    // Approval has no absent state. Without the key it falls back to ask, so an earlier auto does
    // not survive a row that omits it.
    EXPECT_EQ(s.approval, ApprovalMode::ask);
    EXPECT_FALSE(s.effort);
    EXPECT_FALSE(s.path);
    EXPECT_FALSE(s.branch);
    EXPECT_FALSE(s.draft);
    EXPECT_FALSE(s.cliSessionId);
    EXPECT_FALSE(s.atDesk);
    EXPECT_FALSE(s.deskAt);
    EXPECT_FALSE(s.note);
    EXPECT_FALSE(s.followUp);
    // Identity, live state, messages and naming marks are not the list's business.
    EXPECT_EQ(s.baseId, before.baseId);
    EXPECT_EQ(s.remoteId, before.remoteId);
    EXPECT_EQ(s.messages, before.messages);
    EXPECT_EQ(s.connectionState, before.connectionState);
    EXPECT_EQ(s.lastActivity, before.lastActivity);
    EXPECT_TRUE(s.naming);
    EXPECT_TRUE(s.justNamed);
}

TEST(MainWireTest, MergeCopiesAFullRow)
{
    Session s;
    // Some wire names differ from the fields: "sessionId" lands in cliSessionId. The unknown key
    // "extra" does not spoil the row.
    mergeRemote(*row(R"({"id":"other","kind":"grok","title":"T","model":"g4","modelLabel":"Grok 4",
        "models":[{"id":"g4","label":"Grok 4","kind":"grok","effort":false}],"activity":"permission",
        "replyAt":750,"open":true,"approval":"auto","effort":"high","path":"/w","branch":"feat",
        "draft":{"text":"typing","at":1700000000000,"from":"dev"},"sessionId":"abc","atDesk":true,
        "deskAt":0,"note":"Allow: Bash","followUp":{"at":1500.5,"text":"ping"},"extra":{"x":1}})"),
                s);
    EXPECT_EQ(s.remoteId, QString()); // the row's id only pairs; the merge never reads it
    EXPECT_EQ(s.kind, SessionKind::grok);
    EXPECT_EQ(s.model, QStringLiteral("g4"));
    EXPECT_EQ(s.modelLabel, QStringLiteral("Grok 4"));
    ASSERT_EQ(s.models.size(), 1);
    EXPECT_EQ(s.models[0].effort, false);
    EXPECT_EQ(s.activity, QStringLiteral("permission"));
    EXPECT_EQ(s.replyAt, QDateTime::fromMSecsSinceEpoch(750, Qt::UTC));
    EXPECT_TRUE(s.open);
    EXPECT_EQ(s.approval, ApprovalMode::auto_);
    EXPECT_EQ(s.effort, QStringLiteral("high"));
    EXPECT_EQ(s.path, QStringLiteral("/w"));
    EXPECT_EQ(s.branch, QStringLiteral("feat"));
    // A draft keeps its time as a plain number, unlike replyAt and deskAt, which become UTC times.
    // The outer parentheses are needed because the preprocessor would split the macro argument at
    // the commas inside the braces.
    EXPECT_EQ(s.draft, (RemoteDraft{QStringLiteral("typing"), 1700000000000, QStringLiteral("dev")}));
    EXPECT_EQ(s.cliSessionId, QStringLiteral("abc"));
    EXPECT_TRUE(s.atDesk);
    // Zero is the start of 1970, not "absent".
    EXPECT_EQ(s.deskAt, QDateTime::fromMSecsSinceEpoch(0, Qt::UTC));
    EXPECT_EQ(s.note, QStringLiteral("Allow: Bash"));
    // The fraction of a millisecond is lost here: 1500.5 becomes 1500.
    EXPECT_EQ(s.followUp, (FollowUp{QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC), QStringLiteral("ping")}));
}

TEST(MainWireTest, MergeJudgesEnumerationWordsExactly)
{
    // An unknown kind leaves the chat's kind as it was, so the start value matters: "GROK" on a
    // Claude chat stays claude, while "grok" turns it into grok. Case counts.
    const struct
    {
        const char* kind;
        SessionKind start;
        SessionKind expected;
    } kinds[] = {
        {"claude", SessionKind::grok, SessionKind::claude}, {"grok", SessionKind::claude, SessionKind::grok},
        {"Claude", SessionKind::grok, SessionKind::grok},   {"gemini", SessionKind::grok, SessionKind::grok},
        {"GROK", SessionKind::claude, SessionKind::claude},
    };
    for (const auto& c : kinds) {
        Session s;
        s.kind = c.start;
        // The raw string stops just after the opening quote of the kind and the last piece closes
        // it, giving for example {"id":"1","title":"t","kind":"gemini"}.
        mergeRemote(*row(QByteArray(R"({"id":"1","title":"t","kind":")") + c.kind + "\"}"), s);
        EXPECT_EQ(s.kind, c.expected) << c.kind;
    }

    // Unlike kind, these two do not keep their old value on an unknown word. "AUTO" and "never"
    // give ask, and "High" and "max" give no effort.
    const struct
    {
        const char* extra;
        ApprovalMode approval;
        std::optional<QString> effort;
    } words[] = {
        {R"("approval":"auto")", ApprovalMode::auto_, std::nullopt},
        {R"("approval":"AUTO")", ApprovalMode::ask, std::nullopt},
        {R"("approval":"ask")", ApprovalMode::ask, std::nullopt},
        {R"("approval":"never")", ApprovalMode::ask, std::nullopt},
        {R"("effort":"medium")", ApprovalMode::ask, QStringLiteral("medium")},
        {R"("effort":"High")", ApprovalMode::ask, std::nullopt},
        {R"("effort":"max")", ApprovalMode::ask, std::nullopt},
    };
    for (const auto& c : words) {
        // Starting from auto and "low" makes a result of ask or no effort prove that the merge
        // overwrote the field.
        Session s = filledChat();
        mergeRemote(*row(QByteArray(R"({"id":"1","title":"t","kind":"claude",)") + c.extra + "}"), s);
        EXPECT_EQ(s.approval, c.approval) << c.extra;
        EXPECT_EQ(s.effort, c.effort) << c.extra;
    }
}

TEST(MainWireTest, OneBadRowMakesTheWholeListUnreadable)
{
    const QByteArray good = R"({"id":"1","kind":"claude","title":"ok"})";
    // Unknown keys and null in optional fields are accepted. A missing or null title, a number as
    // id, a string as time, a number as bool and a nested object lacking one of its keys are
    // refused. So is 1e300, a number far beyond what a 64-bit count of milliseconds can hold.
    const struct
    {
        const char* row;
        bool readable;
    } cases[] = {
        {R"({"id":"2","kind":"claude","title":"t","unknown":[1,2]})", true},
        {R"({"id":"2","kind":"claude","title":"t","models":null,"open":null,"draft":null})", true},
        {R"({"id":"2","kind":"claude"})", false},
        {R"({"id":"2","kind":"claude","title":null})", false},
        {R"({"id":2,"kind":"claude","title":"t"})", false},
        {R"({"id":"2","kind":"claude","title":"t","replyAt":"750"})", false},
        {R"({"id":"2","kind":"claude","title":"t","open":1})", false},
        {R"({"id":"2","kind":"claude","title":"t","draft":{"text":"x","at":1}})", false},
        {R"({"id":"2","kind":"claude","title":"t","followUp":{"at":1}})", false},
        {R"({"id":"2","kind":"claude","title":"t","models":[{"id":"m"}]})", false},
        {R"({"id":"2","kind":"claude","title":"t","replyAt":1e300})", false},
        {R"("not a row")", false},
    };
    for (const auto& c : cases) {
        const QByteArray body = "{\"sessions\":[" + good + "," + c.row + "]}";
        const std::optional<SessionList> list = SessionList::decode(body);
        EXPECT_EQ(list.has_value(), c.readable) << c.row;
        if (list) {
            // Both rows must be there: the good one and the one from the table.
            EXPECT_EQ(list->sessions.size(), 2);
        }
    }
    // Without a "sessions" array in an object there is no list at all. An empty array is a valid
    // answer with no chats, and callers can tell the two apart.
    EXPECT_FALSE(SessionList::decode("{}"));
    EXPECT_FALSE(SessionList::decode("[]"));
    EXPECT_FALSE(SessionList::decode("<html>"));
    EXPECT_TRUE(SessionList::decode(R"({"sessions":[]})"));
}

TEST(MainWireTest, RowsRoundTripThroughTheirWireForm)
{
    const std::optional<RemoteSession> r = row(R"({"id":"1","kind":"grok","title":"T","replyAt":750,
        "models":[{"id":"a","label":"A","blurb":"b"}],"followUp":{"at":3,"text":"x"},"atDesk":false})");
    ASSERT_TRUE(r);
    // Both sides are whole values, so toJson has to write the fields set above in a form fromJson
    // reads back unchanged.
    EXPECT_EQ(RemoteSession::fromJson(r->toJson()), r);
    SessionList list{{*r, *r}};
    const std::optional<SessionList> back = SessionList::decode(Json::compact(list.toJson()));
    ASSERT_TRUE(back);
    // The same row twice comes back twice; decoding does not fold rows with equal ids.
    EXPECT_EQ(back->sessions, list.sessions);
}

TEST(MainWireTest, OtherListsAndAnswers)
{
    const std::optional<TerminalList> shells =
        TerminalList::decode(R"({"terminals":[{"id":"t1","title":"zsh","path":"/w","startedAt":1500},
            {"id":"t2","title":"bash","path":null}]})");
    ASSERT_TRUE(shells);
    ASSERT_EQ(shells->terminals.size(), 2);
    EXPECT_EQ(shells->terminals[0].baseId, QStringLiteral("mac")); // until whoever asked names the base
    EXPECT_EQ(shells->terminals[0].startedAt, QDateTime::fromMSecsSinceEpoch(1500, Qt::UTC));
    // A null path reads as no path, and a missing startedAt does not spoil the entry. The title is
    // required, as the next check shows.
    EXPECT_FALSE(shells->terminals[1].path);
    EXPECT_FALSE(TerminalList::decode(R"({"terminals":[{"id":"t1"}]})"));
    EXPECT_FALSE(TerminalList::decode(R"({"terminals":[{"id":"t1","title":"x","startedAt":"now"}]})"));

    EXPECT_TRUE(MacSessionList::decode(R"({"sessions":[{"sessionId":"s","title":"t","cwd":"/","folder":"f",
        "updated":"2026-01-01T00:00:00.000Z","inUse":false}]})"));
    EXPECT_FALSE(MacSessionList::decode(R"({"sessions":[{"sessionId":"s","title":"t","cwd":"/","folder":"f",
        "updated":"x","inUse":"no"}]})"));

    EXPECT_EQ(ErrorBody::decode(R"({"error":"Folder is gone."})")->error, QStringLiteral("Folder is gone."));
    EXPECT_FALSE(ErrorBody::decode(R"({"message":"nope"})"));
    EXPECT_FALSE(ErrorBody::decode(R"({"error":42})"));

    const std::optional<BranchStatus> status = BranchStatus::decode(R"({"base":"main","ahead":2,"dirty":0})");
    ASSERT_TRUE(status);
    EXPECT_EQ(status->ahead, 2);
    // The counts must be whole JSON numbers, so neither true nor 2.5 passes, while 0 in the
    // readable case does.
    EXPECT_FALSE(BranchStatus::decode(R"({"base":"main","ahead":2,"dirty":true})"));
    EXPECT_FALSE(BranchStatus::decode(R"({"base":"main","ahead":2.5,"dirty":0})"));

    const std::optional<NamingReply> named = NamingReply::decode(R"({"title":"Fix login"})");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->title, QStringLiteral("Fix login"));
    EXPECT_FALSE(named->error);
    // Title and error are both optional, so an empty object is a readable reply that carries
    // neither.
    EXPECT_TRUE(NamingReply::decode("{}"));

    // An empty text is still written as "". QJsonObject keeps its keys sorted, which is why "role"
    // comes before "text" in the expected bytes.
    const NamingAsk ask{
        {{QStringLiteral("stdin"), QStringLiteral("hi")}, {QStringLiteral("stdout"), QString()}}};
    EXPECT_EQ(Json::compact(ask.toJson()),
              QByteArray(R"({"history":[{"role":"stdin","text":"hi"},{"role":"stdout","text":""}]})"));
}

TEST(MainWireTest, UsageReportsDecodeWholeOrNotAtAll)
{
    // The top-level parts may be missing or null, but a part that is present must be complete.
    // Grok needs its period, turns needs both today and week, and an entry under them needs tokens
    // beside its turns. One incomplete part makes the whole report unreadable.
    const struct
    {
        const char* body;
        bool readable;
    } cases[] = {
        {R"({"claude":{"at":1000.5,"fiveHour":{"percent":42,"resetsAt":2000}}})", true},
        {R"({"error":"no usage yet"})", true},
        {R"({"claude":null,"grok":null,"turns":null})", true},
        {R"({"grok":{"percent":5,"period":"month","at":1}})", true},
        {R"({"turns":{"today":{},"week":{"claude":{"turns":3,"tokens":900}}}})", true},
        {R"({"claude":{"fiveHour":{"percent":42}}})", false},
        {R"({"claude":{"at":1,"week":{"percent":42.5}}})", false},
        {R"({"grok":{"percent":5,"at":1}})", false},
        {R"({"turns":{"today":{"x":{"turns":1}},"week":{}}})", false},
        {R"({"turns":{"today":{"x":3},"week":{}}})", false},
        {R"({"turns":{"today":{}}})", false},
        {R"([1])", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Usage::decode(c.body).has_value(), c.readable) << c.body;

    const std::optional<Usage> u =
        Usage::decode(R"({"claude":{"at":1000.5,"fiveHour":{"percent":42,"resetsAt":2000}}})");
    // The chain stops at the first empty part, and a failed ASSERT leaves the test, so the lines
    // below do not dereference an empty optional.
    ASSERT_TRUE(u && u->claude && u->claude->fiveHour);
    EXPECT_EQ(u->claude->fiveHour->percent, 42);
    // This time stays a number with its fraction, unlike the follow-up time of a chat row.
    EXPECT_EQ(u->claude->at, 1000.5);
    EXPECT_FALSE(u->claude->week);
    EXPECT_FALSE(u->claude->fable);
}
