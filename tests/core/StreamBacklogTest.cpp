#include "core/StreamBacklog.h"

#include <gtest/gtest.h>

namespace {

QString describe(const std::optional<StreamBacklog::Glance>& glance)
{
    if (!glance)
        return QStringLiteral("-");
    return toString(glance->type) + u'/' + glance->sessionId;
}

} // namespace

TEST(StreamBacklog, AGlanceReadsTheKindAndChatFromTheFirstKeysOnly)
{
    struct Case
    {
        const char* frame;
        const char* expected; // kind/chat, or "-" when the frame must be read whole
    };
    const Case cases[] = {
        {R"({"type":"stdout","sessionId":"s1","text":"a \"quoted\" reply"})", "stdout/s1"},
        {R"( { "sessionId" : "s1" , "type" : "status", "state":"connected"})", "status/s1"},
        // Keys before them are stepped over, strings with escapes and all, numbers and literals.
        {R"({"text":"x\\\"y\\\\","at":12,"voice":true,"type":"stdin","sessionId":"s2"})", "stdin/s2"},
        // The text is never read once both are known: what follows it does not matter.
        {R"({"type":"stdout","sessionId":"s1","text":"unfinished)", "stdout/s1"},
        {R"({"type":"ping"})", "ping/"},
        {R"({"type":"pong","sessionId":"s9"})", "pong/"},
        // Anything that cannot be told at a glance.
        {R"({"type":"stdout","text":"no chat"})", "-"},
        {R"({"type":"st\u0064out","sessionId":"s1"})", "-"},
        {R"({"t\u0079pe":"stdout","sessionId":"s1"})", "-"},
        {R"({"type":"stdout","sessionId":"s\u0031"})", "-"},
        {R"({"type":"stdout","type":"status","sessionId":"s1"})", "-"},
        {R"({"images":["QQ=="],"type":"stdout","sessionId":"s1"})", "-"},
        {R"({"type":"shout","sessionId":"s1"})", "-"},
        {R"({"type":7,"sessionId":"s1"})", "-"},
        {R"(["type","stdout"])", "-"},
        {"not json", "-"},
        {"", "-"},
    };
    for (const Case& c : cases) {
        const QString frame = QString::fromUtf8(c.frame);
        EXPECT_EQ(describe(StreamBacklog::glance(frame)), QString::fromUtf8(c.expected)) << c.frame;
    }
}

TEST(StreamBacklog, OnlyTheNewestOfASnapshotRunWaitsAndNothingElseMoves)
{
    // Frames by name: "s1:3" is the third snapshot of chat s1, "status:s1" a status of s1, "?" a
    // frame that cannot be told at a glance, "ping" a ping, "bin:s1" a binary snapshot of s1.
    const auto frame = [](const QString& name) -> WebSocketMessage {
        const QStringList parts = name.split(u':');
        if (name == u"?")
            return WebSocketMessage::fromText(QStringLiteral("not json"));
        if (name == u"ping")
            return WebSocketMessage::fromText(QStringLiteral(R"({"type":"ping"})"));
        if (parts[0] == u"bin")
            return WebSocketMessage::fromData(
                QStringLiteral(R"({"type":"stdout","sessionId":"%1","text":""})").arg(parts[1]).toUtf8());
        if (parts[0] == u"status")
            return WebSocketMessage::fromText(
                QStringLiteral(R"({"type":"status","sessionId":"%1","state":"connected"})").arg(parts[1]));
        return WebSocketMessage::fromText(
            QStringLiteral(R"({"type":"stdout","sessionId":"%1","text":"%2"})").arg(parts[0], parts[1]));
    };
    const auto name = [](const WebSocketMessage& m) -> QString {
        if (m.kind == WebSocketMessage::Kind::data)
            return QStringLiteral("bin:") + QString::fromUtf8(m.data).section(u'"', 7, 7);
        if (m.text == u"not json")
            return QStringLiteral("?");
        const std::optional<StreamBacklog::Glance> g = StreamBacklog::glance(m.text);
        if (g->type == StreamEvent::Type::ping)
            return QStringLiteral("ping");
        if (g->type == StreamEvent::Type::status)
            return QStringLiteral("status:") + g->sessionId;
        return g->sessionId + u':' + m.text.section(u'"', 11, 11);
    };
    struct Case
    {
        QStringList arrived;
        QStringList waiting;
    };
    const Case cases[] = {
        {{"s1:1", "s1:2", "s1:3"}, {"s1:3"}},
        // A snapshot before a frame of its chat lands before it.
        {{"s1:1", "status:s1", "s1:2", "s1:3"}, {"s1:1", "status:s1", "s1:3"}},
        // Other chats and pings do not hold a snapshot; the newest waits where it arrived.
        {{"s1:1", "s2:1", "ping", "s1:2", "s2:2"}, {"ping", "s1:2", "s2:2"}},
        {{"s1:1", "status:s2", "s1:2"}, {"status:s2", "s1:2"}},
        // A frame not told at a glance holds every snapshot before it, and is kept.
        {{"s1:1", "?", "s1:2", "s1:3"}, {"s1:1", "?", "s1:3"}},
        {{"s1:1", "bin:s1", "s1:2"}, {"s1:1", "bin:s1", "s1:2"}},
    };
    for (const Case& c : cases) {
        StreamBacklog backlog;
        for (const QString& arrived : c.arrived)
            backlog.add(frame(arrived));
        QStringList waiting;
        while (!backlog.isEmpty())
            waiting.append(name(backlog.take()));
        EXPECT_EQ(waiting, c.waiting) << c.arrived.join(u' ').toStdString();
        EXPECT_EQ(backlog.replaced(), c.arrived.size() - c.waiting.size());
    }
}
