#include "session/ChatRequest.h"

#include "SessionTestSupport.h"

#include <gtest/gtest.h>

namespace {

class ChatRequestTest : public ::testing::Test, public ChatScreenFixture
{
protected:
    BaseAnswer send(const QString& baseId, const QString& remoteId, const QString& suffix,
                    BaseRequest request)
    {
        Captured<BaseAnswer> got;
        QObject context;
        ChatRequest::send(bases, baseId, remoteId, suffix, request, &context, got.callback());
        EXPECT_TRUE(got.wait());
        return got.value();
    }
};

} // namespace

TEST(ChatRequestPathTest, ChatIdsGoInAsOneSegmentOrNotAtAll)
{
    struct Case
    {
        QString id;
        std::optional<QString> path;
    } cases[] = {
        {"abc-123", "/sessions/abc-123/title"},
        {"a b", "/sessions/a%20b/title"},
        {"a/b", "/sessions/a%2Fb/title"},
        {"ü", "/sessions/%C3%BC/title"},
        {"..", std::nullopt},
        {"a/../b", std::nullopt},
        {".", std::nullopt},
        {"", std::nullopt},
        {"a\nb", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ChatRequest::path(c.id, QStringLiteral("/title")), c.path) << c.id.toStdString();
}

TEST_F(ChatRequestTest, CarriesTheTokenOnlyWhenThereIsOneAndJsonOnlyWithABody)
{
    server.reply("*", "/sessions/c1/branch", FakeReply::ok("{}"));
    BaseRequest get;
    send(base.id, QStringLiteral("c1"), QStringLiteral("/branch"), get);
    BaseRequest post;
    post.method = "POST";
    post.body = QJsonObject{{QStringLiteral("action"), QStringLiteral("merge")}};
    send(base.id, QStringLiteral("c1"), QStringLiteral("/branch"), post);

    bases.first().token.clear();
    send(base.id, QStringLiteral("c1"), QStringLiteral("/branch"), get);

    const QList<FakeRequest> sent = server.requests("/sessions/c1/branch");
    ASSERT_EQ(sent.size(), 3);
    EXPECT_EQ(sent[0].header("Authorization"), QByteArray("Bearer tok"));
    EXPECT_FALSE(sent[0].header("Content-Type").has_value());
    EXPECT_EQ(sent[1].header("Content-Type"), QByteArray("application/json"));
    EXPECT_FALSE(sent[2].header("Authorization").has_value());
}

TEST_F(ChatRequestTest, FailuresBecomeTheFourSentences)
{
    server.reply("POST", "/sessions/c1/title", FakeReply::withStatus(500, R"({"error":"Disk full"})"));
    BaseRequest post;
    post.method = "POST";
    const BaseAnswer refused = send(base.id, QStringLiteral("c1"), QStringLiteral("/title"), post);
    EXPECT_EQ(ChatRequest::failureSentence(refused, QStringLiteral("Disk full")), "Disk full");
    EXPECT_EQ(ChatRequest::failureSentence(refused, std::nullopt), "The home base said no.");

    const BaseAnswer missing =
        send(QStringLiteral("gone"), QStringLiteral("c1"), QStringLiteral("/title"), post);
    EXPECT_EQ(ChatRequest::failureSentence(missing, std::nullopt),
              "Set the home base's address in Settings first.");
    const BaseAnswer unsafe = send(base.id, QStringLiteral(".."), QStringLiteral("/title"), post);
    EXPECT_EQ(unsafe.kind, BaseAnswer::Kind::noAddress);

    bases.first().port = QString::number(FakeHomeBase::refusingPort());
    const BaseAnswer unreachable = send(base.id, QStringLiteral("c1"), QStringLiteral("/title"), post);
    EXPECT_TRUE(
        ChatRequest::failureSentence(unreachable, std::nullopt).startsWith("Can't reach the home base: "));
    EXPECT_EQ(server.requests().size(), 1); // nothing left for the missing base or the unsafe id
}
