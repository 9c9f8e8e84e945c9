/*
 * Checks how connector bodies are decoded from JSON and written back. Decoding is strict about
 * required keys and their types but ignores unknown keys, and a single bad entry makes the whole
 * body unreadable.
 */
#include "mission/Connector.h"

#include "core/Json.h"

#include <gtest/gtest.h>

TEST(ConnectorTest, ListsDecodeWholeOrNotAtAll)
{
    // "error" may be absent, null or a string, but "servers" is required even when an error is
    // given.
    const struct
    {
        const char* body;
        bool readable;
    } cases[] = {
        {R"({"servers":[]})", true},
        {R"({"servers":[],"error":null})", true},
        {R"({"servers":[{"name":"github","enabled":true,"detail":"","extra":1}],"error":"One needs a sign-in"})",
         true},
        {R"({"servers":[{"name":"github","enabled":true}]})", false},
        {R"({"servers":[{"name":"github","enabled":"yes","detail":""}]})", false},
        {R"({"error":"Connectors are off"})", false},
        {R"({"servers":[],"error":3})", false},
        {"not json", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ConnectorList::decode(c.body).has_value(), c.readable) << c.body;

    const std::optional<ConnectorList> list =
        ConnectorList::decode(R"({"servers":[{"name":"a","enabled":false,"detail":"stdio"}],"error":null})");
    ASSERT_TRUE(list);
    EXPECT_FALSE(list->error);
    EXPECT_EQ(list->servers, (QList<Connector>{{QStringLiteral("a"), false, QStringLiteral("stdio")}}));
    // Writing the list and reading it again must give an equal value, including the missing error.
    EXPECT_EQ(ConnectorList::decode(Json::compact(list->toJson())), list);
}

TEST(ConnectorTest, HealthAndOtherBodies)
{
    EXPECT_TRUE(ConnectorHealth::decode(
        R"({"connected":2,"failing":1,"servers":[{"name":"a","ok":false,"why":"Sign in"}]})"));
    // "why" is required for a working server too; there it is simply empty.
    EXPECT_FALSE(
        ConnectorHealth::decode(R"({"connected":2,"failing":1,"servers":[{"name":"a","ok":true}]})"));
    // Counts must be whole numbers, so 2.5 rejects the body.
    EXPECT_FALSE(ConnectorHealth::decode(R"({"connected":2.5,"failing":1,"servers":[]})"));
    EXPECT_FALSE(ConnectorHealth::decode(R"({"connected":2,"servers":[]})"));

    EXPECT_EQ(ConnectorError::decode(R"({"error":"Not allowed"})")->error, QStringLiteral("Not allowed"));
    EXPECT_FALSE(ConnectorError::decode(R"({"message":"x"})"));
    EXPECT_EQ(Json::compact(ConnectorToggle{true}.toJson()), QByteArray(R"({"enabled":true})"));
}
