/*
 * Turns a chat into a short title and checks each stage by itself, then the whole round trip.
 * transcript() makes the text that is sent, title() reads a name out of the raw answer bytes, and
 * nameChat() joins the two through a request to a fake messages API. The fixture tests queue an
 * answer first, ask for a name, then look at the requests the fake received. Whatever goes wrong
 * ends as an empty optional, not as an error.
 */
#include "phone/PhoneNaming.h"

#include "MessagesApiFixture.h"
#include "support/Wait.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace {

using History = PhoneNaming::History;

// Wraps any content array in an answer body, so that malformed blocks can be tried too.
QByteArray answerWith(const QJsonArray& content)
{
    return QJsonDocument(QJsonObject{{"id", "msg"}, {"content", content}}).toJson(QJsonDocument::Compact);
}

QByteArray namingAnswer(const QString& text)
{
    return answerWith({QJsonObject{{"type", "text"}, {"text", text}}});
}

class PhoneNamingTest : public MessagesApiFixture
{
protected:
    // The outer optional tells whether the callback ran, the inner one whether it brought a title.
    // Assigning an empty title still fills the outer one, so "no title" ends the wait. A timeout
    // also returns no title, but fails the expectation above it.
    std::optional<QString> name(const History& history)
    {
        std::optional<std::optional<QString>> got;
        QObject context;
        PhoneNaming::nameChat(history, &context,
                              [&got](const std::optional<QString>& title) { got = title; });
        EXPECT_TRUE(waitUntil([&got] { return got.has_value(); }));
        return got.value_or(std::nullopt);
    }
};

} // namespace

TEST(PhoneNaming, TranscriptTakesTheLastTwelveLinesCutTo600Characters)
{
    History history;
    for (int i = 0; i < 30; ++i)
        history.append(
            {i % 2 ? QStringLiteral("stdout") : QStringLiteral("stdin"), QStringLiteral("line %1").arg(i)});
    history.append({QStringLiteral("STDIN"), QString(2000, QLatin1Char('a'))});
    // The first letter is two QChars but one character, so the cut at 600 keeps it and 599 of the
    // 700 b's.
    history.append({QStringLiteral("status"), QStringLiteral("e\u0301") + QString(700, QLatin1Char('b'))});
    const QStringList lines = PhoneNaming::transcript(history).split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 12);
    EXPECT_EQ(lines[0], "User: line 20");
    EXPECT_EQ(lines[1], "Assistant: line 21");
    EXPECT_EQ(lines[9], "Assistant: line 29");
    // Only the exact role "stdin" is the user.
    EXPECT_EQ(lines[10], "Assistant: " + QString(600, QLatin1Char('a')));
    // A letter with its combining mark counts once.
    EXPECT_EQ(lines[11], "Assistant: e\u0301" + QString(599, QLatin1Char('b')));
    EXPECT_EQ(PhoneNaming::transcript({}), "");
}

TEST(PhoneNaming, TitleTable)
{
    // Outer quotes, spaces and a final period go before the length is measured: forty x's with a
    // period and two quotes are 43 characters, yet they pass, while 41 bare x's don't. Signs
    // inside the name stay. The first text block counts and other block types are passed over, but
    // a malformed block spoils the whole answer, even when a good one stands beside it.
    const struct
    {
        QByteArray answer;
        std::optional<QString> title;
    } cases[] = {
        {namingAnswer("Trip planning"), QStringLiteral("Trip planning")},
        {namingAnswer("\u201cTrip planning.\u201d\n"), QStringLiteral("Trip planning")},
        {namingAnswer("\"Q3 (draft): budget.\""), QStringLiteral("Q3 (draft): budget")},
        {namingAnswer("  ...  "), std::nullopt},
        {namingAnswer(""), std::nullopt},
        {namingAnswer(QString(40, QLatin1Char('x'))), QString(40, QLatin1Char('x'))},
        {namingAnswer(QString(41, QLatin1Char('x'))), std::nullopt},
        {namingAnswer("\"" + QString(40, QLatin1Char('x')) + ".\""), QString(40, QLatin1Char('x'))},
        // Forty letters with combining marks are forty characters.
        {namingAnswer(QString("e\u0301").repeated(40)), QString("e\u0301").repeated(40)},
        {namingAnswer("$5 budget $"), QStringLiteral("$5 budget $")},
        {answerWith({QJsonObject{{"type", "thinking"}, {"thinking", "hm"}},
                     QJsonObject{{"type", "text"}, {"text", "Second block"}}}),
         QStringLiteral("Second block")},
        {answerWith(
             {QJsonObject{{"type", "text"}, {"text", 5}}, QJsonObject{{"type", "text"}, {"text", "x"}}}),
         std::nullopt},
        {answerWith({QJsonObject{{"type", "tool_use"}}}), std::nullopt},
        {answerWith({QJsonObject{{"type", "text"}, {"text", "x"}}, 3}), std::nullopt},
        {answerWith({}), std::nullopt},
        {R"({"content":"Trip"})", std::nullopt},
        {"Trip", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PhoneNaming::title(c.answer), c.title) << c.answer.toStdString();
}

TEST_F(PhoneNamingTest, AsksTheSmallModelWithTheKeyAndGivesTheTitle)
{
    // The stored key ends in a newline; the header checked below must carry it without one.
    storeKey("sk-name\n");
    api.enqueue(FakeMessagesAnswer::json(namingAnswer("\"Garden plans.\"")));
    const History history{{QStringLiteral("stdin"), QStringLiteral("What do I plant?")},
                          {QStringLiteral("stdout"), QStringLiteral("Tomatoes.")}};
    EXPECT_EQ(name(history), QStringLiteral("Garden plans"));

    ASSERT_EQ(api.requests().size(), 1);
    const FakeRequest seen = api.requests().first();
    EXPECT_EQ(seen.header("x-api-key"), "sk-name");
    EXPECT_EQ(seen.header("anthropic-version"), "2023-06-01");
    EXPECT_FALSE(seen.header("anthropic-beta"));
    const QJsonObject body = api.body(0);
    // Compared as parsed objects, so the order of keys doesn't matter but an extra or missing
    // field fails. The \n in the raw string is a JSON escape and becomes the line break between
    // the transcript's two lines.
    EXPECT_EQ(body, QJsonDocument::fromJson(R"({
        "model": "claude-haiku-4-5",
        "max_tokens": 24,
        "system": "Name the chat below in 1 to 3 plain words, like a folder name. Reply with the name only: no quotes, no period.",
        "messages": [{"role": "user", "content": "User: What do I plant?\nAssistant: Tomatoes."}]
    })")
                        .object());
}

TEST_F(PhoneNamingTest, EveryFailureGivesNoTitle)
{
    const History history{{QStringLiteral("stdin"), QStringLiteral("Hello")}};
    // No key: nothing is asked.
    EXPECT_EQ(name(history), std::nullopt);
    // A key of blanks counts as no key, so this call sends no request either.
    storeKey("   ");
    EXPECT_EQ(name(history), std::nullopt);
    EXPECT_TRUE(api.requests().isEmpty());

    // From here on there is a usable key, so the failures below come from the answers.
    keychain.insert({QString::fromLatin1(kPhoneSecretService),
                     QString::fromLatin1(PhoneClaude::kApiKeyAccount),
                     false,
                     {}},
                    "sk-x");
    // The body alone would give the valid title "Server error", so the status has to be what
    // rejects it.
    api.enqueue(FakeMessagesAnswer::failure(500, namingAnswer("Server error")));
    EXPECT_EQ(name(history), std::nullopt);
    api.enqueue(FakeMessagesAnswer::json("not json"));
    EXPECT_EQ(name(history), std::nullopt);
    // One character over the limit of forty.
    api.enqueue(FakeMessagesAnswer::json(namingAnswer(QString(41, QLatin1Char('n')))));
    EXPECT_EQ(name(history), std::nullopt);
    // Three calls, three requests: none of these failures is tried again.
    EXPECT_EQ(api.requests().size(), 3);
    // The dropped answer holds a usable title as well. It comes after the count, so the test
    // doesn't fix how many requests a lost connection costs.
    api.enqueue(FakeMessagesAnswer(FakeMessagesAnswer::json(namingAnswer("Dropped"))).drop());
    EXPECT_EQ(name(history), std::nullopt);
}
