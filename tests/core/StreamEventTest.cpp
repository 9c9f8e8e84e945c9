#include "core/StreamEvent.h"

#include <gtest/gtest.h>

namespace {
using Type = StreamEvent::Type;

std::optional<StreamEvent> read(const char* json, QString* error = nullptr)
{
    return StreamEvent::decode(QByteArray(json), error);
}
} // namespace

TEST(StreamEvent, WritesExactlyTheKeysOfEachCaseInOrder)
{
    struct Case
    {
        StreamEvent event;
        const char* expected;
    };
    const QString s = QStringLiteral("s1");
    const Case cases[] = {
        {StreamEvent::makeStdout(s, QStringLiteral("hi")),
         R"({"type":"stdout","sessionId":"s1","text":"hi"})"},
        {StreamEvent::makeStdout(s, QStringLiteral("hi"), {QStringLiteral("QQ==")}),
         R"({"type":"stdout","sessionId":"s1","text":"hi","images":["QQ=="]})"},
        {StreamEvent::makeStdin(s, QStringLiteral("go")), R"({"type":"stdin","sessionId":"s1","text":"go"})"},
        {StreamEvent::makeStdin(s, QStringLiteral("go"), {QStringLiteral("QQ==")}, 1'760'000'000'123, true),
         R"({"type":"stdin","sessionId":"s1","text":"go","images":["QQ=="],"at":1760000000123,"voice":true})"},
        {StreamEvent::makeCancel(s), R"({"type":"cancel","sessionId":"s1"})"},
        {StreamEvent::makeCancel(s, 42), R"({"type":"cancel","sessionId":"s1","at":42})"},
        {StreamEvent::makeResize(s, 80, 24), R"({"type":"resize","sessionId":"s1","cols":80,"rows":24})"},
        {StreamEvent::makeStatus(s, ConnectionState::connected),
         R"({"type":"status","sessionId":"s1","state":"connected"})"},
        {StreamEvent::makeStatus(s, ConnectionState::connected, QStringLiteral("idle")),
         R"({"type":"status","sessionId":"s1","state":"connected","detail":"idle"})"},
        {StreamEvent::makePermission(s, QStringLiteral("r"), QStringLiteral("Bash"), QString()),
         R"({"type":"permission","sessionId":"s1","requestId":"r","tool":"Bash","detail":""})"},
        {StreamEvent::makePermissionReply(s, QStringLiteral("r"), false),
         R"({"type":"permissionReply","sessionId":"s1","requestId":"r","allow":false})"},
        {StreamEvent::makePermissionDone(s, QStringLiteral("r")),
         R"({"type":"permissionDone","sessionId":"s1","requestId":"r"})"},
        {StreamEvent::makeDraft(s, QStringLiteral("d"), 7, QStringLiteral("dev")),
         R"({"type":"draft","sessionId":"s1","text":"d","at":7,"from":"dev"})"},
        {StreamEvent::makePing(), R"({"type":"ping"})"},
        {StreamEvent::makePong(), R"({"type":"pong"})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.event.encode().toStdString(), std::string(c.expected));
        // What is written reads back as the same event.
        const auto back = StreamEvent::decode(c.event.encode());
        ASSERT_TRUE(back) << c.expected;
        EXPECT_EQ(*back, c.event) << c.expected;
        EXPECT_EQ(StreamEvent::fromJson(c.event.toJson()), c.event) << c.expected;
    }
}

TEST(StreamEvent, EscapesTextTheJsonWay)
{
    const StreamEvent e = StreamEvent::makeStdout(QStringLiteral("s"),
                                                  QStringLiteral("a \"quote\", a \\ and\na line ü \u0001"));
    const auto back = StreamEvent::decode(e.encode());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, e.text);
}

TEST(StreamEvent, ReadsOptionalKeysWithTheirDefaults)
{
    auto e = read(R"({"type":"stdout","sessionId":"s","text":"t"})");
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->images.isEmpty());

    e = read(R"({"type":"permission","sessionId":"s","requestId":"r","tool":"Edit"})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->detail, QString());

    e = read(R"({"type":"status","sessionId":"s","state":"connected"})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->detail, std::nullopt);

    e = read(R"({"type":"status","sessionId":"s","state":"connected","detail":null})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->detail, std::nullopt);

    e = read(
        R"({"type":"stdin","sessionId":"s","text":"t","images":null,"at":null,"voice":true,"extra":[1]})");
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, StreamEvent::makeStdin(QStringLiteral("s"), QStringLiteral("t"), {}, std::nullopt, true));

    e = read(R"({"type":"ping","sessionId":"x","text":5})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, Type::ping);

    // Whole milliseconds and ones with a fraction both read.
    e = read(R"({"type":"cancel","sessionId":"s","at":1760000000123})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->at, 1'760'000'000'123);
    e = read(R"({"type":"cancel","sessionId":"s","at":1760000000123.75})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->at, 1'760'000'000'123);
}

TEST(StreamEvent, RefusesWhatBreaksTheForm)
{
    const char* cases[] = {
        R"({"sessionId":"s"})",
        R"({"type":"hello"})",
        R"({"type":"Stdout","sessionId":"s","text":"t"})",
        R"({"type":7})",
        R"({"type":"status","sessionId":"s","state":"working"})",
        R"({"type":"status","sessionId":"s"})",
        R"({"type":"draft","sessionId":"s","text":"t","at":1})",
        R"({"type":"draft","sessionId":"s","text":"t","from":"d"})",
        R"({"type":"resize","sessionId":"s","cols":"80","rows":24})",
        R"({"type":"resize","sessionId":"s","cols":80.5,"rows":24})",
        R"({"type":"resize","sessionId":"s","cols":99999999999,"rows":24})",
        R"({"type":"permissionReply","sessionId":"s","requestId":"r","allow":"true"})",
        R"({"type":"stdout","sessionId":"s","text":"t","images":["a",1]})",
        R"({"type":"stdin","sessionId":"s","text":"t","at":"5"})",
        R"({"type":"stdout","sessionId":null,"text":"t"})",
        R"({"type":"stdout","sessionId":5,"text":"t"})",
        R"({"type":"permission","sessionId":"s","requestId":"r"})",
        R"(["type"])",
        R"({"type":"ping")",
        "",
    };
    for (const char* json : cases) {
        QString error;
        EXPECT_FALSE(read(json, &error)) << json;
        EXPECT_FALSE(error.isEmpty()) << json;
    }
}

TEST(StreamEvent, EqualityLooksOnlyAtTheFieldsOfTheCase)
{
    StreamEvent a = StreamEvent::makePermissionDone(QStringLiteral("s"), QStringLiteral("r"));
    StreamEvent b = a;
    b.text = QStringLiteral("ignored");
    b.allow = true;
    EXPECT_EQ(a, b);
    b.requestId = QStringLiteral("other");
    EXPECT_NE(a, b);
    EXPECT_NE(StreamEvent::makePing(), StreamEvent::makePong());
    EXPECT_NE(StreamEvent::makeStdin(QStringLiteral("s"), QStringLiteral("t")),
              StreamEvent::makeStdin(QStringLiteral("s"), QStringLiteral("t"), {}, std::nullopt, true));
}
