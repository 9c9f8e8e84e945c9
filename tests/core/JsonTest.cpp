#include "core/Json.h"
#include "support/JsonText.h"

#include <gtest/gtest.h>

TEST(JsonReader, ReadsRequiredAndOptionalFields)
{
    JsonReader r(jsonObject(R"({"id":"a","n":3,"on":true,"tags":["x","y"],"extra":{"k":1},"gone":null})"));
    EXPECT_EQ(r.string(QLatin1StringView("id")), QStringLiteral("a"));
    EXPECT_EQ(r.integer(QLatin1StringView("n")), 3);
    EXPECT_TRUE(r.boolean(QLatin1StringView("on")));
    EXPECT_EQ(r.strings(QLatin1StringView("tags")),
              (QList<QString>{QStringLiteral("x"), QStringLiteral("y")}));
    EXPECT_EQ(r.optString(QLatin1StringView("gone")), std::nullopt);
    EXPECT_EQ(r.optString(QLatin1StringView("absent")), std::nullopt);
    EXPECT_TRUE(r.ok()) << r.error().toStdString();
}

TEST(JsonReader, FailsTheRecordOnMissingNullOrWrongType)
{
    struct Case
    {
        const char* json;
        const char* expectedError;
    };
    const Case cases[] = {
        {R"({})", "missing key id"},
        {R"({"id":null})", "missing key id"},
        {R"({"id":7})", "key id is not text"},
        {R"({"id":"a","opt":"7"})", "key opt is not a whole number"},
        {R"({"id":"a","opt":1.5})", "key opt is not a whole number"},
        {R"({"id":"a","flag":"true"})", "key flag is not true or false"},
    };
    for (const Case& c : cases) {
        JsonReader r(jsonObject(c.json));
        r.string(QLatin1StringView("id"));
        r.optInteger(QLatin1StringView("opt"));
        r.optBoolean(QLatin1StringView("flag"));
        EXPECT_FALSE(r.ok()) << c.json;
        EXPECT_EQ(r.error().toStdString(), c.expectedError) << c.json;
    }
}

TEST(JsonReader, OneBadElementFailsTheWholeList)
{
    const std::function<std::optional<QString>(const QJsonObject&)> name =
        [](const QJsonObject& o) -> std::optional<QString> {
        JsonReader r(o);
        QString n = r.string(QLatin1StringView("name"));
        return r.ok() ? std::optional(n) : std::nullopt;
    };
    JsonReader good(jsonObject(R"({"items":[{"name":"a"},{"name":"b"}]})"));
    EXPECT_EQ(good.list<QString>(QLatin1StringView("items"), name).size(), 2);
    EXPECT_TRUE(good.ok());

    JsonReader bad(jsonObject(R"({"items":[{"name":"a"},{"name":2}]})"));
    EXPECT_TRUE(bad.list<QString>(QLatin1StringView("items"), name).isEmpty());
    EXPECT_FALSE(bad.ok());
}

TEST(JsonReader, LargeIntegersStayExact)
{
    JsonReader r(jsonObject(R"({"at":1734567890123,"big":9007199254740993})"));
    EXPECT_EQ(r.integer(QLatin1StringView("at")), 1734567890123);
    EXPECT_TRUE(r.ok());
}
