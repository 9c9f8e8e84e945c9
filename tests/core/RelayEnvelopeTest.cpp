#include "core/RelayEnvelope.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

TEST(RelayEnvelopeTest, RequestEnvelopeIsCompactJsonWithEveryField)
{
    HttpHeaders headers;
    headers.set("Authorization", "Bearer tök\"\\");
    headers.set("Content-Type", "application/json");
    const QByteArray body("\x00\x01{\"x\":1}\xff", 11);
    const QByteArray json =
        encodeRequestEnvelope(QStringLiteral("abcdefghijklmnopqrstuvwx"), 1'800'000'000'123, "PATCH",
                              QStringLiteral("/sessions/a%2Fb?q=\"x\""), headers, body);
    EXPECT_FALSE(json.contains('\n'));
    QJsonParseError error;
    const QJsonObject o = QJsonDocument::fromJson(json, &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << json.toStdString();
    EXPECT_EQ(o.size(), 7);
    EXPECT_EQ(o.value("v").toInteger(), 1);
    EXPECT_EQ(o.value("n").toString(), QStringLiteral("abcdefghijklmnopqrstuvwx"));
    EXPECT_EQ(o.value("ts").toInteger(), 1'800'000'000'123);
    EXPECT_EQ(o.value("method").toString(), QStringLiteral("PATCH"));
    EXPECT_EQ(o.value("path").toString(), QStringLiteral("/sessions/a%2Fb?q=\"x\""));
    EXPECT_EQ(o.value("headers").toObject(), (QJsonObject{{"Authorization", QStringLiteral("Bearer tök\"\\")},
                                                          {"Content-Type", "application/json"}}));
    EXPECT_EQ(QByteArray::fromBase64(o.value("body").toString().toLatin1()), body);

    const QJsonObject empty =
        QJsonDocument::fromJson(encodeRequestEnvelope("n", 0, "GET", "/", {}, {})).object();
    EXPECT_EQ(empty.value("body").toString(), QString());
    EXPECT_EQ(empty.value("headers").toObject(), QJsonObject());
}

TEST(RelayEnvelopeTest, AnswersDecodeTheSameWhereverTheBodyStands)
{
    struct Case
    {
        const char* name;
        const char* json;
        std::optional<qint64> status; // none: the answer does not decode
        QByteArray body;
        bool headers;
    };
    const Case cases[] = {
        {"plain", R"({"status":200,"headers":{"A":"b"},"body":"aGk="})", 200, "hi", true},
        {"body first", R"({"body":"aGk=","status":404})", 404, "hi", false},
        {"spaced", "{ \"status\" : 201 ,\n \"body\" : \"aGk=\" , \"headers\" : { \"A\" : \"b\" } }\n", 201,
         "hi", true},
        {"escaped body", R"({"status":200,"body":"aG\u0073="})", 200, "hk", false},
        {"escaped key", R"({"status":200,"bo\u0064y":"aGk="})", 200, "hi", false},
        {"body not base64", R"({"status":200,"body":"%%%"})", 200, "", false},
        {"body without fill", R"({"status":200,"body":"aGk"})", 200, "", false},
        {"body a number", R"({"status":200,"body":5})", 200, "", false},
        {"no body", R"({"status":204})", 204, "", false},
        {"strings with braces", R"({"headers":{"X":"}{\"body\":"},"status":200,"body":"aGk="})", 200, "hi",
         true},
        {"headers not all text", R"({"status":200,"headers":{"A":"b","N":1},"body":"aGk="})", 200, "hi",
         false},
        {"no status", R"({"body":"aGk="})", std::nullopt, "", false},
        {"status as text", R"({"status":"200","body":"aGk="})", std::nullopt, "", false},
        {"status with fraction", R"({"status":200.5})", std::nullopt, "", false},
        {"trailing comma", R"({"status":200,"body":"aGk=",})", std::nullopt, "", false},
        {"trailing text", R"({"status":200,"body":"aGk="} x)", std::nullopt, "", false},
        {"unterminated", R"({"status":200,"body":"aGk=)", std::nullopt, "", false},
        {"array", R"([{"status":200}])", std::nullopt, "", false},
        {"empty", "", std::nullopt, "", false},
    };
    for (const Case& c : cases) {
        const std::optional<RelayAnswer> a = decodeRelayAnswer(QByteArray(c.json));
        ASSERT_EQ(a.has_value(), c.status.has_value()) << c.name;
        if (!a)
            continue;
        EXPECT_EQ(a->status, *c.status) << c.name;
        EXPECT_EQ(a->body, c.body) << c.name;
        EXPECT_EQ(!a->headers.isEmpty(), c.headers) << c.name;
    }
}

TEST(RelayEnvelopeTest, ALargeBodyRoundTrips)
{
    QByteArray body(3 * 1024 * 1024 + 1, Qt::Uninitialized);
    for (qsizetype i = 0; i < body.size(); ++i)
        body[i] = char(i * 31 + 7);
    const QByteArray json =
        R"({"status":200,"headers":{"Content-Type":"application/pdf"},"body":")" + body.toBase64() + "\"}";
    const std::optional<RelayAnswer> a = decodeRelayAnswer(json);
    ASSERT_TRUE(a.has_value());
    EXPECT_EQ(a->body, body);
    EXPECT_EQ(a->headers.value("content-type"), "application/pdf");
}

} // namespace
