#include "core/StreamMessage.h"

#include "core/Json.h"

#include <gtest/gtest.h>

namespace {
QJsonObject messageJson()
{
    return QJsonObject{
        {QStringLiteral("id"), QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E")},
        {QStringLiteral("role"), QStringLiteral("stdout")},
        {QStringLiteral("text"), QStringLiteral("hello")},
        {QStringLiteral("timestamp"), 700000000.25},
        {QStringLiteral("images"), QJsonArray{QStringLiteral("AAEC")}},
    };
}
} // namespace

TEST(StreamMessage, ReadsTheStoredForm)
{
    const auto m = StreamMessage::fromJson(messageJson());
    ASSERT_TRUE(m);
    EXPECT_EQ(uuidText(m->id), QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
    EXPECT_EQ(m->role, MessageRole::stdout);
    EXPECT_EQ(m->text, QStringLiteral("hello"));
    // Seconds since 1 January 2001: 978307200 s after 1970.
    EXPECT_EQ(m->timestamp.toMSecsSinceEpoch(), (978307200LL + 700000000LL) * 1000 + 250);
    EXPECT_EQ(m->images, (QList<QByteArray>{QByteArray("\x00\x01\x02", 3)}));
}

TEST(StreamMessage, WritesAllFiveKeysAndRoundTrips)
{
    StreamMessage m{QUuid::createUuid(),
                    MessageRole::stdin,
                    QStringLiteral("line\n\"quoted\" ü"),
                    QDateTime::fromMSecsSinceEpoch(1'760'000'000'123, Qt::UTC),
                    {}};
    const QJsonObject o = m.toJson();
    EXPECT_EQ(o.keys(), (QStringList{QStringLiteral("id"), QStringLiteral("images"), QStringLiteral("role"),
                                     QStringLiteral("text"), QStringLiteral("timestamp")}));
    EXPECT_EQ(o.value(QStringLiteral("images")).toArray().size(), 0);
    EXPECT_EQ(o.value(QStringLiteral("id")).toString(), o.value(QStringLiteral("id")).toString().toUpper());
    EXPECT_DOUBLE_EQ(o.value(QStringLiteral("timestamp")).toDouble(), 1'760'000'000.123 - 978'307'200.0);

    m.images = {QByteArray("\xff\xd8 jpeg", 7)};
    const auto back = StreamMessage::listFromJson(StreamMessage::listToJson({m, m}));
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, (QList<StreamMessage>{m, m}));
}

TEST(StreamMessage, OneFaultyElementFailsTheWholeList)
{
    struct Case
    {
        const char* what;
        std::function<void(QJsonObject&)> change;
    };
    const Case cases[] = {
        {"no images", [](QJsonObject& o) { o.remove(QStringLiteral("images")); }},
        {"no id", [](QJsonObject& o) { o.remove(QStringLiteral("id")); }},
        {"null text", [](QJsonObject& o) { o.insert(QStringLiteral("text"), QJsonValue::Null); }},
        {"unknown role",
         [](QJsonObject& o) { o.insert(QStringLiteral("role"), QStringLiteral("assistant")); }},
        {"text timestamp",
         [](QJsonObject& o) { o.insert(QStringLiteral("timestamp"), QStringLiteral("1")); }},
        {"bad uuid", [](QJsonObject& o) { o.insert(QStringLiteral("id"), QStringLiteral("not-a-uuid")); }},
        {"braced uuid",
         [](QJsonObject& o) {
             o.insert(QStringLiteral("id"), QStringLiteral("{0F8FAD5B-D9CB-469F-A165-70867728950E}"));
         }},
        {"bad base64",
         [](QJsonObject& o) { o.insert(QStringLiteral("images"), QJsonArray{QStringLiteral("*!")}); }},
        {"number image", [](QJsonObject& o) { o.insert(QStringLiteral("images"), QJsonArray{1}); }},
    };
    for (const Case& c : cases) {
        QJsonObject bad = messageJson();
        c.change(bad);
        EXPECT_FALSE(StreamMessage::listFromJson(QJsonArray{messageJson(), bad})) << c.what;
    }
    EXPECT_TRUE(StreamMessage::listFromJson(QJsonArray{messageJson(), messageJson()}));
    EXPECT_FALSE(StreamMessage::listFromJson(QByteArray("{}")));
    EXPECT_FALSE(StreamMessage::listFromJson(QByteArray("[1]")));
}

TEST(StreamMessage, LowerCaseIdsRead)
{
    QJsonObject o = messageJson();
    o.insert(QStringLiteral("id"), QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e"));
    const auto m = StreamMessage::fromJson(o);
    ASSERT_TRUE(m);
    EXPECT_EQ(uuidText(m->id), QStringLiteral("0F8FAD5B-D9CB-469F-A165-70867728950E"));
}
