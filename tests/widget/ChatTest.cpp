/*
 * Checks how session records in JSON become chats for the widget. The remote helper decodes one
 * record, Chat::fromRemote joins it with the id of its base, and the tests compare the resulting
 * id, dot, badge, note and time. Whole lists go through SessionList::fromJson and raw dot numbers
 * through dotFromRaw, which both answer refused input with an empty optional.
 */
#include "widget/Chat.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// A record that fails to decode is reported with its text and replaced by a default one, so the
// caller never reads an empty optional.
SessionList::Remote remote(const char* json)
{
    const std::optional<SessionList::Remote> r =
        SessionList::Remote::fromJson(QJsonDocument::fromJson(json).object());
    EXPECT_TRUE(r) << json;
    return r.value_or(SessionList::Remote{});
}

} // namespace

TEST(ChatTest, RowsFollowTheRecordsRules)
{
    struct Case
    {
        const char* json;
        const char* baseId;
        // Records of the base mac keep their own id, while the other bases are put in front: c2
        // from studio becomes studio/c2.
        const char* id;
        Dot dot;
        // The model label in capitals wins over the kind, so "gRoK mini" gives GROK MINI. Without
        // a label grok gives GROK, and codex gives CLAUDE just as claude does.
        const char* badge;
        std::optional<QString> note;
    };
    const Case cases[] = {
        // Waiting for an answer wins over open work, and keeps its note.
        {R"({"id":"c1","kind":"claude","title":"T","activity":"permission","open":false,"note":"Allow: Bash"})",
         "mac", "c1", Dot::allow, "CLAUDE", QStringLiteral("Allow: Bash")},
        {R"({"id":"c2","kind":"grok","title":"T","activity":"working","note":"n"})", "studio", "studio/c2",
         Dot::working, "GROK", QStringLiteral("n")},
        {R"({"id":"c3","kind":"claude","title":"T","activity":"idle","open":true,"modelLabel":"Opus 4"})",
         "mac", "c3", Dot::open, "OPUS 4", std::nullopt},
        // Nothing pending: the note goes.
        {R"({"id":"c4","kind":"codex","title":"T","activity":"idle","note":"dropped"})", "mac", "c4",
         Dot::none, "CLAUDE", std::nullopt},
        {R"({"id":"c5","kind":"grok","title":"T","open":false,"note":"dropped","modelLabel":"gRoK mini"})",
         "b-2", "b-2/c5", Dot::none, "GROK MINI", std::nullopt},
    };
    for (const Case& c : cases) {
        const Chat chat = Chat::fromRemote(remote(c.json), QString::fromLatin1(c.baseId));
        EXPECT_EQ(chat.id, QString::fromLatin1(c.id)) << c.json;
        EXPECT_EQ(chat.dot, c.dot) << c.json;
        EXPECT_EQ(chat.badge, QString::fromLatin1(c.badge)) << c.json;
        EXPECT_EQ(chat.note, c.note) << c.json;
        EXPECT_EQ(chat.title, QStringLiteral("T"));
        EXPECT_FALSE(chat.at) << c.json;
    }
}

TEST(ChatTest, ReplyTimesAreMillisecondsSince1970)
{
    const Chat chat =
        Chat::fromRemote(remote(R"({"id":"c","kind":"claude","title":"T","replyAt":500})"), "mac");
    ASSERT_TRUE(chat.at);
    EXPECT_EQ(*chat.at, QDateTime(QDate(1970, 1, 1), QTime(0, 0, 0, 500), Qt::UTC));
    // A number no calendar holds is no time, never an overflow.
    EXPECT_FALSE(
        Chat::fromRemote(remote(R"({"id":"c","kind":"claude","title":"T","replyAt":1e300})"), "mac").at);
}

TEST(ChatTest, OneBadRecordSpoilsTheWholeList)
{
    const auto decode = [](const char* json) {
        return SessionList::fromJson(QJsonDocument::fromJson(json).object());
    };
    ASSERT_TRUE(decode(R"({"sessions":[]})"));
    EXPECT_TRUE(decode(R"({"sessions":[]})")->sessions.isEmpty());
    // The second record has no title, and the good first one does not rescue the list.
    EXPECT_FALSE(
        decode(R"({"sessions":[{"id":"a","kind":"claude","title":"A"},{"id":"b","kind":"claude"}]})"));
    // A missing "open" is accepted, but one of the wrong type is not.
    EXPECT_FALSE(decode(R"({"sessions":[{"id":"a","kind":"claude","title":"A","open":"yes"}]})"));
    EXPECT_FALSE(decode(R"({"chats":[]})"));
}

TEST(ChatTest, DotsHaveTheirRawValues)
{
    EXPECT_EQ(dotFromRaw(0), Dot::allow);
    EXPECT_EQ(dotFromRaw(3), Dot::none);
    EXPECT_FALSE(dotFromRaw(4));
    EXPECT_FALSE(dotFromRaw(-1));
}
