/*
 * Checks that UsageReply reads whole-number percentages from JSON and joins the meters it finds
 * into one line. Missing meters are left out, while a meter that is there but has no usable
 * percent makes fromJson fail.
 */
#include "widget/UsageReply.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

TEST(UsageReplyTest, LineJoinsTheMetersThatAreThere)
{
    struct Case
    {
        const char* json;
        // nullopt means the reply was read but holds no meter, which is not the same as a failed
        // read.
        std::optional<QString> line;
    };
    // Claude's 5h and wk share one label and are joined by a dot; Fable and Grok follow as groups
    // of their own, three spaces apart. Percentages are not clamped, so -3 is printed as it is.
    const Case cases[] = {
        {R"({"claude":{"fiveHour":{"percent":42},"week":{"percent":61}}})",
         QStringLiteral("Claude 5h 42% · wk 61%")},
        {R"({"claude":{"fiveHour":{"percent":42},"week":{"percent":61},"fable":{"percent":7}},"grok":{"percent":12}})",
         QStringLiteral("Claude 5h 42% · wk 61%   Fable 7%   Grok 12%")},
        {R"({"claude":{"fable":{"percent":7}}})", QStringLiteral("Fable 7%")},
        {R"({"claude":{"week":{"percent":-3}},"other":1})", QStringLiteral("Claude wk -3%")},
        {R"({"grok":{"percent":100}})", QStringLiteral("Grok 100%")},
        {R"({"claude":{}})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const Case& c : cases) {
        const std::optional<UsageReply> reply =
            UsageReply::fromJson(QJsonDocument::fromJson(c.json).object());
        ASSERT_TRUE(reply) << c.json;
        EXPECT_EQ(reply->line(), c.line) << c.json;
    }
}

TEST(UsageReplyTest, AnyUnreadablePercentFailsTheReply)
{
    // A fraction, null, a missing percent, a number in quotes and a list in place of an object
    // each fail the whole reply.
    for (const char* json :
         {R"({"claude":{"fiveHour":{"percent":42.5}}})", R"({"grok":{"percent":null}})", R"({"grok":{}})",
          R"({"claude":{"week":{"percent":"61"}}})", R"({"claude":[]})"}) {
        EXPECT_FALSE(UsageReply::fromJson(QJsonDocument::fromJson(json).object())) << json;
    }
}
