#include "main/SessionMerge.h"

#include <gtest/gtest.h>

namespace {

HomeBase base(const QString& id)
{
    HomeBase b;
    b.id = id;
    return b;
}

Session chat(const QString& baseId, const QString& remoteId, const QString& title = {})
{
    Session s;
    s.baseId = baseId;
    s.remoteId = remoteId;
    s.title = title.isEmpty() ? remoteId : title;
    return s;
}

RemoteSession remote(const QString& id, const QString& title, const QString& kind = QStringLiteral("claude"))
{
    RemoteSession r;
    r.id = id;
    r.title = title;
    r.kind = kind;
    return r;
}

QStringList keys(const QList<Session>& sessions)
{
    QStringList out;
    for (const Session& s : sessions)
        out.append(s.chatKey() + u'=' + s.title);
    return out;
}

const QDateTime kNow = QDateTime::fromMSecsSinceEpoch(1'800'000'000'000, Qt::UTC);

Session makeNew(const QString& baseId, const RemoteSession& r)
{
    return newListedSession(baseId, r, {}, kNow);
}

} // namespace

TEST(SessionMergeTest, RebuildsAlongTheBaseOrderWithPhoneChatsLast)
{
    const QList<HomeBase> bases{base(QStringLiteral("a")), base(QStringLiteral("b")),
                                base(QStringLiteral("mac"))};
    const QList<Session> current{
        chat(QStringLiteral("phone"), QStringLiteral("p1")),
        chat(QStringLiteral("b"), QStringLiteral("1")),
        chat(QStringLiteral("gone"), QStringLiteral("x")),
        chat(QStringLiteral("mac"), QStringLiteral("m1")),
        chat(QStringLiteral("a"), QStringLiteral("2")),
        chat(QStringLiteral("b"), QStringLiteral("2")),
        chat(QStringLiteral("a"), QStringLiteral("1")),
        chat(QStringLiteral("phone"), QStringLiteral("p2")),
    };
    const QString b = QStringLiteral("b");
    const QList<Session> out = mergeBaseSessions(current, bases, b,
                                                 {remote(QStringLiteral("3"), QStringLiteral("new")),
                                                  remote(QStringLiteral("1"), QStringLiteral("renamed"))},
                                                 [&b](const RemoteSession& r) { return makeNew(b, r); });
    // b's chat 2 was not listed any more and dropped out; the unlisted base's chat too.
    EXPECT_EQ(keys(out),
              (QStringList{QStringLiteral("a/2=2"), QStringLiteral("a/1=1"), QStringLiteral("b/3=new"),
                           QStringLiteral("b/1=renamed"), QStringLiteral("m1=m1"),
                           QStringLiteral("phone/p1=p1"), QStringLiteral("phone/p2=p2")}));
}

TEST(SessionMergeTest, PairsRowsWithTheFirstChatOfTheSameBaseAndRemoteId)
{
    const QList<HomeBase> bases{base(QStringLiteral("a")), base(QStringLiteral("b"))};
    Session first = chat(QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("first"));
    first.messages = {StreamMessage::make(MessageRole::stdin, QStringLiteral("kept"))};
    first.connectionState = ConnectionState::connected;
    const QList<Session> current{chat(QStringLiteral("b"), QStringLiteral("1"), QStringLiteral("other base")),
                                 first,
                                 chat(QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("second"))};
    int made = 0;
    const QString a = QStringLiteral("a");
    const QList<Session> out = mergeBaseSessions(
        current, bases, a, {remote(QStringLiteral("1"), QStringLiteral("listed"), QStringLiteral("grok"))},
        [&](const RemoteSession& r) {
            ++made;
            return makeNew(a, r);
        });
    EXPECT_EQ(made, 0);
    ASSERT_EQ(out.size(), 2);
    EXPECT_EQ(out[0].title, QStringLiteral("listed"));
    EXPECT_EQ(out[0].kind, SessionKind::grok);
    EXPECT_EQ(out[0].messages, first.messages);
    EXPECT_EQ(out[0].connectionState, ConnectionState::connected);
    EXPECT_EQ(out[1].title, QStringLiteral("other base"));
}

TEST(SessionMergeTest, ANewRowBecomesAnEmptyChatOfItsBase)
{
    RemoteSession r = remote(QStringLiteral("7"), QStringLiteral("Fresh"), QStringLiteral("Grok"));
    r.model = QStringLiteral("m");
    const QList<StreamMessage> history{StreamMessage::make(MessageRole::stdout, QStringLiteral("old"))};
    Session s = newListedSession(QStringLiteral("a"), r, history, kNow);
    EXPECT_EQ(s.chatKey(), QStringLiteral("a/7"));
    EXPECT_EQ(s.kind, SessionKind::claude); // only the exact word "grok" makes a Grok chat
    EXPECT_EQ(s.messages, history);
    EXPECT_EQ(s.lastActivity, kNow);
    EXPECT_FALSE(s.model); // the merge fills the rest
    EXPECT_EQ(s.connectionState, ConnectionState::disconnected);
    EXPECT_EQ(s.approval, ApprovalMode::ask);
}

TEST(SessionMergeTest, ShellsRebuildAlongTheBaseOrder)
{
    auto shell = [](const char* baseId, const char* id) {
        TerminalRef t;
        t.baseId = QLatin1StringView(baseId);
        t.id = QLatin1StringView(id);
        return t;
    };
    const QList<HomeBase> bases{base(QStringLiteral("a")), base(QStringLiteral("b"))};
    const QList<TerminalRef> out =
        mergeBaseTerminals({shell("b", "1"), shell("x", "9"), shell("a", "1"), shell("b", "2")}, bases,
                           QStringLiteral("a"), {shell("a", "5"), shell("a", "6")});
    EXPECT_EQ(out, (QList<TerminalRef>{shell("a", "5"), shell("a", "6"), shell("b", "1"), shell("b", "2")}));
}

TEST(SessionMergeTest, SaysWhetherAnythingChanged)
{
    const QList<HomeBase> bases{base(QStringLiteral("a")), base(QStringLiteral("b"))};
    const QString a = QStringLiteral("a");
    auto merge = [&](const QList<Session>& current, const QList<RemoteSession>& rows,
                     const QList<HomeBase>& listed) {
        bool changed = false;
        const QList<Session> out = mergeBaseSessions(
            current, listed, a, rows, [&a](const RemoteSession& r) { return makeNew(a, r); }, &changed);
        return std::pair(out, changed);
    };
    const QList<Session> steady{chat(QStringLiteral("a"), QStringLiteral("1"), QStringLiteral("One")),
                                chat(QStringLiteral("b"), QStringLiteral("1")),
                                chat(QStringLiteral("phone"), QStringLiteral("p"))};
    const QList<RemoteSession> same{remote(QStringLiteral("1"), QStringLiteral("One"))};

    const struct
    {
        const char* name;
        QList<Session> current;
        QList<RemoteSession> rows;
        QList<HomeBase> bases;
        bool changed;
    } cases[] = {
        {"nothing new", steady, same, bases, false},
        {"a new title", steady, {remote(QStringLiteral("1"), QStringLiteral("Renamed"))}, bases, true},
        {"a new chat",
         steady,
         {remote(QStringLiteral("1"), QStringLiteral("One")),
          remote(QStringLiteral("2"), QStringLiteral("Two"))},
         bases,
         true},
        {"a chat gone", steady, {}, bases, true},
        {"bases reordered", steady, same, {base("b"), base("a")}, true},
        {"a base no longer listed", steady, same, {base("a")}, true},
        {"phone chat out of place", {steady[2], steady[0], steady[1]}, same, bases, true},
        {"a row listed twice", steady, {same[0], same[0]}, bases, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(merge(c.current, c.rows, c.bases).second, c.changed) << c.name;

    // A base listed twice still lists its chats once.
    const auto [out, changed] = merge(steady, same, {base("a"), base("b"), base("a"), base("b")});
    EXPECT_FALSE(changed);
    EXPECT_EQ(keys(out), keys(steady));
}
