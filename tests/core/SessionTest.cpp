#include "core/Session.h"

#include "core/ChatEnums.h"
#include "core/ModelOption.h"

#include <gtest/gtest.h>

namespace {
Session session(const QString& baseId, const QString& remoteId)
{
    Session s;
    s.baseId = baseId;
    s.remoteId = remoteId;
    return s;
}

ModelOption option(const char* id, std::optional<bool> effort)
{
    return ModelOption{
        QString::fromLatin1(id), QStringLiteral("label"), std::nullopt, effort, std::nullopt, std::nullopt};
}
} // namespace

TEST(Session, ChatKeyOmitsOnlyTheLegacyBase)
{
    EXPECT_EQ(session(QStringLiteral("mac"), QStringLiteral("r1")).chatKey(), QStringLiteral("r1"));
    EXPECT_EQ(session(QStringLiteral("b1"), QStringLiteral("r1")).chatKey(), QStringLiteral("b1/r1"));
    EXPECT_EQ(session(QStringLiteral("Mac"), QStringLiteral("r1")).chatKey(), QStringLiteral("Mac/r1"));
    EXPECT_EQ(session(QStringLiteral("phone"), QStringLiteral("p/2")).chatKey(), QStringLiteral("phone/p/2"));
}

TEST(Session, AttentionFollowsActivityThenOpen)
{
    struct Case
    {
        std::optional<QString> activity;
        bool open;
        Attention expected;
    };
    const Case cases[] = {
        {QStringLiteral("permission"), true, Attention::allow},
        {QStringLiteral("permission"), false, Attention::allow},
        {QStringLiteral("working"), true, Attention::working},
        {QStringLiteral("idle"), false, Attention::none},
        {QStringLiteral("idle"), true, Attention::open},
        {std::nullopt, true, Attention::open},
        {std::nullopt, false, Attention::none},
        {QStringLiteral("Permission"), false, Attention::none},
        {QStringLiteral("WORKING"), true, Attention::open},
    };
    for (const Case& c : cases) {
        Session s;
        s.activity = c.activity;
        s.open = c.open;
        EXPECT_EQ(s.attention(), c.expected) << c.activity.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST(Session, SupportsEffort)
{
    struct Case
    {
        std::optional<QString> model;
        QList<ModelOption> models;
        bool expected;
    };
    const Case cases[] = {
        {std::nullopt, {}, false},
        {QStringLiteral("claude-haiku-4-5"), {option("claude-haiku-4-5", true)}, false},
        {QStringLiteral("absent-model"), {option("other", false)}, true},
        {QStringLiteral("opus"), {option("opus", false)}, false},
        {QStringLiteral("opus"), {option("opus", std::nullopt)}, true},
        {QStringLiteral("opus"), {option("opus", true), option("opus", false)}, true},
        // The haiku test is case-sensitive.
        {QStringLiteral("Claude-Haiku"), {}, true},
    };
    for (const Case& c : cases) {
        Session s;
        s.model = c.model;
        s.models = c.models;
        EXPECT_EQ(s.supportsEffort(), c.expected) << c.model.value_or(QStringLiteral("<none>")).toStdString();
    }
}

TEST(Session, EqualityComparesEveryField)
{
    Session a = session(QStringLiteral("b"), QStringLiteral("r"));
    Session b = a;
    EXPECT_EQ(a, b);
    b.followUp = FollowUp{QDateTime::fromMSecsSinceEpoch(5, Qt::UTC), QStringLiteral("later")};
    EXPECT_NE(a, b);
    b = a;
    b.messages.append(StreamMessage::make(MessageRole::stdin, QStringLiteral("hi")));
    EXPECT_NE(a, b);
    b = a;
    b.approval = ApprovalMode::auto_;
    EXPECT_NE(a, b);
}

TEST(ChatEnums, TextsAreCaseNames)
{
    EXPECT_EQ(toString(ApprovalMode::auto_), QStringLiteral("auto"));
    EXPECT_EQ(fromString<ApprovalMode>(u"auto"), ApprovalMode::auto_);
    EXPECT_EQ(fromString<MessageRole>(u"stdout"), MessageRole::stdout);
    EXPECT_EQ(fromString<ConnectionState>(u"reconnecting"), ConnectionState::reconnecting);
    EXPECT_EQ(fromString<ConnectionState>(u"working"), std::nullopt);
    EXPECT_EQ(fromString<SessionKind>(u"Grok"), std::nullopt);
    EXPECT_EQ(allCases<EffortLevel>(),
              (QList<EffortLevel>{EffortLevel::low, EffortLevel::medium, EffortLevel::high}));
    EXPECT_EQ(allCases<ApprovalMode>(), (QList<ApprovalMode>{ApprovalMode::ask, ApprovalMode::auto_}));
    EXPECT_EQ(allCases<SessionKind>(), (QList<SessionKind>{SessionKind::claude, SessionKind::grok}));
}

TEST(ChatEnums, EffortChangeNotice)
{
    EXPECT_EQ(changeNotice(EffortLevel::high), QStringLiteral("Effort: High. The next message uses it."));
    EXPECT_EQ(changeNotice(EffortLevel::low), QStringLiteral("Effort: Low. The next message uses it."));
    EXPECT_EQ(changeNotice(EffortLevel::medium), QStringLiteral("Effort: Medium. The next message uses it."));
}

TEST(ModelOption, BlurbPicksTheFirstMatchingWord)
{
    struct Case
    {
        const char* id;
        const char* label;
        const char* expectedStart;
    };
    const Case cases[] = {
        {"x", "Opus Fable", "Top of the line."},
        {"mythos-1", "", "Top of the line."},
        {"claude-opus", "Opus", "Deep work:"},
        {"", "SONNET", "The everyday pick:"},
        {"claude-haiku-4-5", "Haiku", "Fast and cheap:"},
        {"gemma-3", "", "Google's open model"},
        {"glm-4", "Flash", "Z.ai's fast open model"},
        {"GLM-4", "Big", "Z.ai's open model:"},
        {"grok-code-fast", "", "Grok tuned for speed"},
        {"x", "Grok", "xAI's model:"},
        {"mystery", "Model", "A model this home base offers."},
    };
    for (const Case& c : cases) {
        const QString blurb = modelBlurb(QString::fromLatin1(c.id), QString::fromLatin1(c.label));
        EXPECT_TRUE(blurb.startsWith(QLatin1StringView(c.expectedStart))) << c.id << " " << c.label;
    }
    EXPECT_EQ(
        modelBlurb(QStringLiteral("x"), QStringLiteral("Grok")),
        QStringLiteral("xAI's model: coding and chat with web search. A second opinion beside Claude."));
    EXPECT_EQ(modelBlurb(QStringLiteral("a"), QStringLiteral("b")),
              QStringLiteral("A model this home base offers. No notes on it yet."));
}

TEST(ModelOption, ReadsRequiredAndOptionalKeys)
{
    const auto full =
        ModelOption::fromJson(QJsonObject{{QStringLiteral("id"), QStringLiteral("m")},
                                          {QStringLiteral("label"), QStringLiteral("M")},
                                          {QStringLiteral("kind"), QStringLiteral("grok")},
                                          {QStringLiteral("effort"), false},
                                          {QStringLiteral("effortDefault"), QStringLiteral("low")},
                                          {QStringLiteral("blurb"), QStringLiteral("b")}});
    ASSERT_TRUE(full);
    EXPECT_EQ(full->kind, QStringLiteral("grok"));
    EXPECT_EQ(full->effort, false);
    EXPECT_EQ(full->blurb, QStringLiteral("b"));

    const auto bare = ModelOption::fromJson(QJsonObject{{QStringLiteral("id"), QStringLiteral("m")},
                                                        {QStringLiteral("label"), QStringLiteral("M")}});
    ASSERT_TRUE(bare);
    EXPECT_EQ(bare->effort, std::nullopt);
    EXPECT_FALSE(ModelOption::fromJson(QJsonObject{{QStringLiteral("id"), QStringLiteral("m")}}));
    EXPECT_FALSE(ModelOption::fromJson(
        QJsonObject{{QStringLiteral("id"), QStringLiteral("m")}, {QStringLiteral("label"), 3}}));
    EXPECT_FALSE(ModelOption::fromJson(QJsonObject{{QStringLiteral("id"), QStringLiteral("m")},
                                                   {QStringLiteral("label"), QStringLiteral("M")},
                                                   {QStringLiteral("effort"), QStringLiteral("yes")}}));
}
