/*
 * Sends requests through sendToBase to a local fake server and checks what goes over the wire,
 * then checks the sentences that failures are turned into for the user. Answers arrive through a
 * callback, so the networked steps wait on a Captured value before they read the answer or the
 * server's log. A base without an address is the exception: its answer comes back before
 * sendToBase returns.
 */
#include "main/BaseRequest.h"

#include "support/FakeHomeBase.h"
#include "support/TempHome.h"
#include "support/Wait.h"

#include <gtest/gtest.h>

namespace {

HomeBase baseOn(const FakeHomeBase& server, const QString& token = {})
{
    HomeBase b;
    b.id = QStringLiteral("req-") + HomeBase::newId();
    b.name = QStringLiteral("Studio");
    b.host = QStringLiteral("127.0.0.1");
    b.port = QString::number(server.port());
    b.token = token;
    return b;
}

} // namespace

TEST(BaseRequestTest, SendsTheTokenOnlyWhenThereIsOne)
{
    TempHome home;
    FakeHomeBase server;
    server.reply("POST", "/sessions", FakeReply::ok(R"({"ok":true})"));
    QObject context;

    Captured<BaseAnswer> got;
    BaseRequest post;
    post.method = "POST";
    post.path = QStringLiteral("/sessions");
    post.body = QJsonObject{{QStringLiteral("kind"), QStringLiteral("claude")}};
    sendToBase(baseOn(server, QStringLiteral("s3cret")), post, &context, got.callback());
    ASSERT_TRUE(got.wait());
    EXPECT_TRUE(got->answeredWith(200));

    // Clears the first answer, so that the next wait is for the second request.
    got.reset();
    BaseRequest get;
    get.path = QStringLiteral("/usage?fresh=1");
    sendToBase(baseOn(server), get, &context, got.callback());
    ASSERT_TRUE(got.wait());
    // No reply is registered for this path, so the fake server says 404. That still counts as an
    // answer, not as a failure to reach the base.
    EXPECT_TRUE(got->answeredWith(404));

    const QList<FakeRequest> log = server.requests();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].header("Authorization"), QByteArray("Bearer s3cret"));
    EXPECT_EQ(log[0].header("Content-Type"), QByteArray("application/json"));
    EXPECT_EQ(log[0].body, QByteArray(R"({"kind":"claude"})"));
    EXPECT_EQ(log[1].target, QByteArray("/usage?fresh=1"));
    EXPECT_FALSE(log[1].header("Authorization"));
}

TEST(BaseRequestTest, NoAddressAndFailuresBecomeSentences)
{
    TempHome home;
    QObject context;
    HomeBase nowhere;
    nowhere.name = QStringLiteral("Laptop");
    bool called = false;
    sendToBase(nowhere, BaseRequest{"GET", QStringLiteral("/sessions"), {}, std::chrono::seconds(10), {}},
               &context, [&](const BaseAnswer& answer) {
                   called = true;
                   EXPECT_EQ(answer.kind, BaseAnswer::Kind::noAddress);
                   EXPECT_EQ(failureSentence(nowhere, answer),
                             QStringLiteral("Set Laptop's address in Settings first."));
               });
    // There is no wait before this check: with no host set, the callback has to run inside
    // sendToBase itself.
    EXPECT_TRUE(called);

    HomeBase refused;
    // The %1 must come out unchanged. If the name were filled into a template and arg() then
    // called again for the reason, the reason would land inside the name.
    refused.name = QStringLiteral("Desk %1");
    refused.host = QStringLiteral("127.0.0.1");
    refused.port = QString::number(FakeHomeBase::refusingPort());
    Captured<BaseAnswer> got;
    sendToBase(refused, BaseRequest{"GET", QStringLiteral("/sessions"), {}, std::chrono::seconds(10), {}},
               &context, got.callback());
    ASSERT_TRUE(got.wait());
    EXPECT_EQ(got->kind, BaseAnswer::Kind::failed);
    EXPECT_TRUE(failureSentence(refused, got.value()).startsWith(QStringLiteral("Can't reach Desk %1: ")));

    BaseAnswer said;
    said.kind = BaseAnswer::Kind::answered;
    said.response.status = 409;
    said.response.body = R"({"error":"That folder is not a git repository."})";
    EXPECT_EQ(failureSentence(refused, said), QStringLiteral("That folder is not a git repository."));
    // Valid JSON without an "error" key falls back to the general sentence with the base's name.
    said.response.body = R"({"detail":"x"})";
    EXPECT_EQ(failureSentence(refused, said), QStringLiteral("Desk %1 said no."));

    HomeBase unnamed;
    // With no name set, the host takes its place in the sentence.
    unnamed.host = QStringLiteral("studio.local");
    EXPECT_EQ(noAddressSentence(unnamed), QStringLiteral("Set studio.local's address in Settings first."));
}
