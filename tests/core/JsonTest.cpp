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

namespace {

struct ReadRecord
{
    QString id;
    bool on = false;
    double at = 0;
    qint64 n = 0;
    QList<QString> tags;
    std::optional<QString> note;
    std::optional<bool> flag;
    std::optional<double> ratio;
    std::optional<qint64> count;
    std::optional<QList<QString>> refs;
    QString notRead = QStringLiteral("kept");
};

std::optional<ReadRecord> readRecord(const char* json)
{
    return Json::record(jsonObject(json), Json::field("id", &ReadRecord::id),
                        Json::field("on", &ReadRecord::on), Json::field("at", &ReadRecord::at),
                        Json::field("n", &ReadRecord::n), Json::field("tags", &ReadRecord::tags),
                        Json::field("note", &ReadRecord::note), Json::field("flag", &ReadRecord::flag),
                        Json::field("ratio", &ReadRecord::ratio), Json::field("count", &ReadRecord::count),
                        Json::field("refs", &ReadRecord::refs));
}

} // namespace

TEST(JsonRecord, ReadsEachMemberAsItsTypeAndFailsOnAnyBadKey)
{
    const std::optional<ReadRecord> whole = readRecord(
        R"({"id":"a","on":true,"at":1.5,"n":3,"tags":["x"],"note":"hi","flag":false,"ratio":0.5,"count":9,)"
        R"("refs":["r"],"notRead":"other"})");
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->id, QStringLiteral("a"));
    EXPECT_TRUE(whole->on);
    EXPECT_EQ(whole->at, 1.5);
    EXPECT_EQ(whole->n, 3);
    EXPECT_EQ(whole->tags, QList<QString>{QStringLiteral("x")});
    EXPECT_EQ(whole->note, QStringLiteral("hi"));
    EXPECT_EQ(whole->flag, false);
    EXPECT_EQ(whole->ratio, 0.5);
    EXPECT_EQ(whole->count, 9);
    EXPECT_EQ(whole->refs, QList<QString>{QStringLiteral("r")});
    EXPECT_EQ(whole->notRead, QStringLiteral("kept"));

    const std::optional<ReadRecord> least = readRecord(R"({"id":"a","on":false,"at":0,"n":0,"tags":[]})");
    ASSERT_TRUE(least);
    EXPECT_FALSE(least->note || least->flag || least->ratio || least->count || least->refs);

    for (const char* bad : {
             R"({"on":true,"at":1,"n":3,"tags":[]})",
             R"({"id":"a","on":"yes","at":1,"n":3,"tags":[]})",
             R"({"id":"a","on":true,"at":1,"n":3.5,"tags":[]})",
             R"({"id":"a","on":true,"at":1,"n":3,"tags":[1]})",
             R"({"id":"a","on":true,"at":1,"n":3,"tags":[],"count":"9"})",
             R"({"id":"a","on":true,"at":1,"n":3,"tags":[],"refs":"r"})",
         })
        EXPECT_FALSE(readRecord(bad)) << bad;
}
