/*
 * Pins down how BaseInfo reads a base's JSON description of itself and how the app decides from it
 * what a base offers. The two helpers turn JSON text into a BaseInfo: readInfo keeps the optional
 * so a refusal can be checked, while withFeatures unwraps it for tests that vary only the
 * features. The later tests then ask features.missing() and baseOffers() about the parsed result.
 * No state is shared between the tests.
 */
#include "core/BaseInfo.h"

#include "core/Json.h"

#include <gtest/gtest.h>

namespace {
// The inner value() insists that the text is a JSON object, so an empty result can only come from
// BaseInfo::fromJson refusing the content.
std::optional<BaseInfo> readInfo(const char* json)
{
    return BaseInfo::fromJson(Json::parseObject(QByteArray(json)).value());
}

// Splices the features text into an otherwise minimal valid description and adds the closing
// brace. Both value() calls expect success, so pass only features that parse.
BaseInfo withFeatures(const char* features)
{
    const QByteArray json = QByteArray(R"({"name":"n","models":[],"features":)") + features + "}";
    return BaseInfo::fromJson(Json::parseObject(json).value()).value();
}

constexpr const char* kFeatures = R"({"mission":true,"grok":false,"browser":true,"usage":true})";
} // namespace

TEST(BaseInfo, ReadsAboutAnswers)
{
    const auto full = readInfo(R"({"name":"Studio","platform":"darwin","vault":"Notes","vaultPath":"/v",
        "mailAccounts":["a@b.c"],"unknown":1,
        "features":{"mission":true,"grok":true,"browser":false,"usage":true,"email":false,"terminal":true},
        "models":[{"id":"m","label":"M"}]})");
    ASSERT_TRUE(full);
    EXPECT_EQ(full->name, QStringLiteral("Studio"));
    EXPECT_EQ(full->platform, QStringLiteral("darwin"));
    EXPECT_EQ(full->mailAccounts, QStringList{QStringLiteral("a@b.c")});
    EXPECT_EQ(full->models.size(), 1);
    EXPECT_TRUE(full->features.grok);
    // An optional feature has three states. Comparing the optional itself tells "said false"
    // (email) from "not mentioned" (voice, nullopt), which a plain truth test would merge.
    EXPECT_EQ(full->features.email, false);
    EXPECT_EQ(full->features.terminal, true);
    EXPECT_EQ(full->features.voice, std::nullopt);

    const auto empty = readInfo(
        R"({"name":"n","models":[],"features":{"mission":true,"grok":false,"browser":true,"usage":true}})");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->models.isEmpty());
    EXPECT_EQ(empty->features.terminal, std::nullopt);
}

TEST(BaseInfo, RefusesIncompleteAnswers)
{
    // Each row breaks one thing: no models, no usage flag, a model without a label, a voice flag
    // that is text, no name, no features, and a mail account that is a number. Optional fields may
    // be left out, but a wrong type in one still refuses the whole answer.
    const char* cases[] = {
        R"({"name":"n","features":{"mission":true,"grok":false,"browser":true,"usage":true}})",
        R"({"name":"n","models":[],"features":{"mission":true,"grok":false,"browser":true}})",
        R"({"name":"n","models":[{"id":"m"}],"features":{"mission":true,"grok":false,"browser":true,"usage":true}})",
        R"({"name":"n","models":[],"features":{"mission":true,"grok":false,"browser":true,"usage":true,"voice":"yes"}})",
        R"({"models":[],"features":{"mission":true,"grok":false,"browser":true,"usage":true}})",
        R"({"name":"n","models":[]})",
        R"({"name":"n","models":[],"mailAccounts":[1],"features":{"mission":true,"grok":false,"browser":true,"usage":true}})",
    };
    for (const char* json : cases)
        EXPECT_FALSE(readInfo(json)) << json;
}

TEST(BaseInfo, MissingListsExplicitlyOffSourcesInOrder)
{
    // The input names ingest before email and the result has email first, so the order comes from
    // missing() and not from the JSON.
    EXPECT_EQ(withFeatures(
                  R"({"mission":true,"grok":false,"browser":true,"usage":true,"ingest":false,"email":false})")
                  .features.missing(),
              (QStringList{QStringLiteral("email"), QStringLiteral("ingest")}));
    EXPECT_TRUE(withFeatures(kFeatures).features.missing().isEmpty());
    // Voice is false here and yet not listed, and neither is grok, so missing() covers only some
    // of the flags.
    EXPECT_EQ(withFeatures(R"({"mission":true,"grok":false,"browser":true,"usage":true,"scripts":false,
        "email":true,"texts":false,"scans":false,"ingest":false,"voice":false})")
                  .features.missing(),
              (QStringList{QStringLiteral("scripts"), QStringLiteral("texts"), QStringLiteral("scans"),
                           QStringLiteral("ingest")}));
}

TEST(BaseInfo, BaseOffers)
{
    QHash<QString, BaseInfo> about;
    about.insert(QStringLiteral("on"),
                 withFeatures(R"({"mission":true,"grok":false,"browser":true,"usage":true,"email":false})"));
    about.insert(QStringLiteral("off"),
                 withFeatures(R"({"mission":false,"grok":false,"browser":true,"usage":true,"email":true})"));

    // Neither "mac" nor "other" is in the hash. The id "mac" is offered everything asked here
    // without a description, while another unknown id is refused.
    EXPECT_TRUE(baseOffers(QStringLiteral("mac"), about, &BaseInfo::Features::email));
    EXPECT_FALSE(baseOffers(QStringLiteral("other"), about, &BaseInfo::Features::email));
    EXPECT_FALSE(baseOffers(QStringLiteral("on"), about, &BaseInfo::Features::email));
    // The "on" base never mentions texts. Silence counts as offered; only an explicit false, like
    // its email, refuses.
    EXPECT_TRUE(baseOffers(QStringLiteral("on"), about, &BaseInfo::Features::texts));
    // This base says email is true, but its mission flag is false, and that alone turns the offer
    // down.
    EXPECT_FALSE(baseOffers(QStringLiteral("off"), about, &BaseInfo::Features::email));
}
