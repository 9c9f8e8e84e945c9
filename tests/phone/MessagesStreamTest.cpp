#include "phone/MessagesStream.h"

#include "support/FakeMessagesApi.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <gtest/gtest.h>

namespace {

using namespace FakeSse;

struct Reading
{
    std::optional<MessagesStream::Result> result;
    std::optional<QString> error;
    QStringList replies;
};

// Feeds the events through a stream in chunks of chunkSize bytes (0: one chunk per event).
Reading read(const QList<QByteArray>& events, const QString& soFar = {}, qsizetype chunkSize = 0)
{
    Reading run;
    qint64 now = 0;
    MessagesStream stream(
        soFar, [&run](const QString& whole) { run.replies.append(whole); }, [&now] { return now; });
    QByteArray all;
    for (const QByteArray& e : events) {
        if (chunkSize == 0)
            stream.feed(e);
        all += e;
    }
    for (qsizetype at = 0; chunkSize > 0 && at < all.size(); at += chunkSize)
        stream.feed(QByteArrayView(all).sliced(at, std::min(chunkSize, all.size() - at)));
    run.result = stream.finish();
    run.error = stream.error();
    return run;
}

QJsonObject streamParsed(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

} // namespace

TEST(MessagesStream, AssemblesTextAndToolCallsInStartOrder)
{
    const QList<QByteArray> events{
        messageStart(),
        textStart(0),
        textDelta(0, "Let me "),
        textDelta(0, "look."),
        blockStop(0),
        toolStart(1, "toolu_1", "search_notes"),
        inputDelta(1, R"({"query":)"),
        inputDelta(1, R"("alpha"})"),
        blockStop(1),
        textStart(2, "Found "),
        textDelta(2, "it."),
        blockStop(2),
        messageDelta("end_turn"),
        messageDelta("tool_use"),
        messageStop(),
    };
    for (const qsizetype chunk : {qsizetype(0), qsizetype(1), qsizetype(7), qsizetype(4096)}) {
        const Reading run = read(events, {}, chunk);
        ASSERT_TRUE(run.result) << chunk;
        EXPECT_EQ(run.result->text, "Let me look.\n\nFound it.") << chunk;
        EXPECT_EQ(run.result->stopReason, "tool_use") << chunk;
        ASSERT_EQ(run.result->content.size(), 3) << chunk;
        EXPECT_EQ(run.result->content[0].toObject(),
                  streamParsed(R"({"type":"text","text":"Let me look."})"));
        EXPECT_EQ(
            run.result->content[1].toObject(),
            streamParsed(
                R"({"type":"tool_use","id":"toolu_1","name":"search_notes","input":{"query":"alpha"}})"));
        EXPECT_EQ(run.result->content[2].toObject(), streamParsed(R"({"type":"text","text":"Found it."})"));
    }
}

TEST(MessagesStream, ToolInputThatIsEmptyBrokenOrNotAnObjectBecomesEmpty)
{
    const struct
    {
        QList<QByteArray> pieces;
        const char* input;
    } cases[] = {
        {{}, "{}"},
        {{"", ""}, "{}"},
        {{R"({"path":"a.md")"}, "{}"},
        {{"[1,2]"}, "{}"},
        {{"nul", "l"}, "{}"},
        {{R"({"path":)", R"("a.md","line":"- [ ] x"})"}, R"({"path":"a.md","line":"- [ ] x"})"},
    };
    for (const auto& c : cases) {
        QList<QByteArray> events{toolStart(0, "t", "mark_done")};
        for (const QByteArray& piece : c.pieces)
            events << inputDelta(0, QString::fromUtf8(piece));
        events << blockStop(0) << messageDelta("tool_use");
        const Reading run = read(events);
        ASSERT_TRUE(run.result);
        EXPECT_EQ(run.result->content[0].toObject().value("input").toObject(), streamParsed(c.input))
            << c.input;
        EXPECT_EQ(run.result->text, "");
    }
}

TEST(MessagesStream, ThinkingKeepsItsSignatureAndUnknownKeysSurvive)
{
    const QList<QByteArray> events{
        thinkingStart(0),
        thinkingDelta(0, "First "),
        thinkingDelta(0, "this."),
        signatureDelta(0, "sig"),
        signatureDelta(0, "NATURE"),
        blockStop(0),
        event({{"type", "content_block_start"},
               {"index", 1},
               {"content_block",
                QJsonObject{{"type", "server_tool_use"}, {"id", "s1"}, {"extra", QJsonArray{1, "two"}}}}}),
        blockStop(1),
        event({{"type", "content_block_start"},
               {"index", 2},
               {"content_block", QJsonObject{{"type", "text"}, {"text", ""}, {"citations", QJsonArray{}}}}}),
        textDelta(2, "Done."),
        blockStop(2),
        event({{"type", "ping"}}),
    };
    const Reading run = read(events);
    ASSERT_TRUE(run.result);
    ASSERT_EQ(run.result->content.size(), 3);
    EXPECT_EQ(run.result->content[0].toObject(),
              streamParsed(R"({"type":"thinking","thinking":"First this.","signature":"sigNATURE"})"));
    EXPECT_EQ(run.result->content[1].toObject(),
              streamParsed(R"({"type":"server_tool_use","id":"s1","extra":[1,"two"]})"));
    EXPECT_EQ(run.result->content[2].toObject(),
              streamParsed(R"({"type":"text","text":"Done.","citations":[]})"));
    EXPECT_EQ(run.result->stopReason, "");
}

TEST(MessagesStream, SkipsWhatItCannotUse)
{
    const QList<QByteArray> events{
        "event: content_block_delta\n",
        "\n",
        R"(data:{"type":"content_block_start","index":0,"content_block":{"type":"text"}})"
        "\n",
        R"(data: {"type":"content_block_start","index":0,"content_block":{"type":"text"}})"
        "\n",
        "data: not json\n",
        "data: [1,2]\n",
        R"(data: {"type":7})"
        "\n",
        R"(data: {"index":0,"delta":{"type":"text_delta","text":"no type"}})"
        "\n",
        R"(data: {"type":"content_block_delta","index":0.5,"delta":{"type":"text_delta","text":"x"}})"
        "\n",
        R"(data: {"type":"content_block_delta","index":"0","delta":{"type":"text_delta","text":"x"}})"
        "\n",
        R"(data: {"type":"content_block_delta","index":0,"delta":"text"})"
        "\n",
        R"(data: {"type":"content_block_delta","index":0,"delta":{"text":"untyped"}})"
        "\n",
        R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"citations_delta"}})"
        "\n",
        R"(data: {"type":"content_block_delta","index":0,"delta":{"type":"text_delta","text":"kept"}})"
        "\n",
        // A delta for a block never started: its text counts, but no block appears.
        R"(data: {"type":"content_block_delta","index":9,"delta":{"type":"text_delta","text":"orphan"}})"
        "\n",
        R"(data: {"type":"content_block_delta","index":8,"delta":{"type":"thinking_delta","thinking":"x"}})"
        "\n",
        R"(data: {"type":"content_block_stop","index":5})"
        "\n",
        R"(data: {"type":"message_delta","delta":{"stop_reason":null}})"
        "\n",
        R"(data: {"type":"message_delta","delta":{"stop_reason":"max_tokens"}})"
        "\n",
        R"(data: {"type":"message_delta","delta":{"stop_reason":3}})",
    };
    const Reading run = read(events, {}, 3);
    ASSERT_TRUE(run.result);
    ASSERT_EQ(run.result->content.size(), 1);
    EXPECT_EQ(run.result->content[0].toObject(), streamParsed(R"({"type":"text","text":"kept"})"));
    EXPECT_EQ(run.result->text, "kept");
    EXPECT_EQ(run.result->stopReason, "max_tokens");
}

TEST(MessagesStream, SplitsLinesAtEveryKindOfBreak)
{
    const QByteArray body =
        "data: " +
        QJsonDocument(streamParsed(R"({"type":"content_block_start","index":0,
        "content_block":{"type":"text","text":"a"}})"))
            .toJson(QJsonDocument::Compact) +
        "\r\n\r\ndata: " +
        QJsonDocument(streamParsed(R"({"type":"content_block_delta","index":0,
        "delta":{"type":"text_delta","text":"b"}})"))
            .toJson(QJsonDocument::Compact) +
        "\r\rdata: " +
        QJsonDocument(streamParsed(R"({"type":"content_block_delta","index":0,
        "delta":{"type":"text_delta","text":"c"}})"))
            .toJson(QJsonDocument::Compact) +
        "\n\ndata: " +
        QJsonDocument(streamParsed(R"({"type":"message_delta","delta":{"stop_reason":"end_turn"}})"))
            .toJson(QJsonDocument::Compact); // the last line has no break
    for (const qsizetype chunk : {qsizetype(1), qsizetype(2), qsizetype(5), body.size()}) {
        const Reading run = read({body}, {}, chunk);
        ASSERT_TRUE(run.result) << chunk;
        EXPECT_EQ(run.result->text, "abc") << chunk;
        EXPECT_EQ(run.result->stopReason, "end_turn") << chunk;
    }
}

TEST(MessagesStream, AnErrorEventEndsTheStream)
{
    const struct
    {
        QByteArray event;
        const char* text;
    } cases[] = {
        {error("Overloaded"), "Overloaded"},
        {event({{"type", "error"}}), "The stream failed."},
        {event({{"type", "error"}, {"error", "busy"}}), "The stream failed."},
        {event({{"type", "error"}, {"error", QJsonObject{{"message", 529}}}}), "The stream failed."},
        {event({{"type", "error"}, {"error", QJsonObject{{"message", ""}}}}), ""},
    };
    for (const auto& c : cases) {
        const Reading run = read({textStart(0), textDelta(0, "Part"), c.event, textDelta(0, " more")});
        EXPECT_FALSE(run.result) << c.text;
        EXPECT_EQ(run.error, QString::fromUtf8(c.text));
        // The live text was shown before the error; nothing after it.
        EXPECT_EQ(run.replies, QStringList{"Part"});
    }
}

TEST(MessagesStream, LiveRepliesAreThrottledAndForcedAtTheEnd)
{
    qint64 now = 0;
    QStringList replies;
    MessagesStream stream(
        {}, [&replies](const QString& whole) { replies.append(whole); }, [&now] { return now; });
    stream.feed(textStart(0));
    QString text;
    // A delta every 10 ms for one second.
    for (int i = 0; i < 100; ++i) {
        now = i * 10;
        const QString piece = QString::number(i) + QLatin1Char(' ');
        text += piece;
        stream.feed(textDelta(0, piece));
    }
    // The first delta, then each one more than 0.12 s after the last update.
    ASSERT_EQ(replies.size(), 8);
    const int expectedAt[] = {0, 13, 26, 39, 52, 65, 78, 91};
    QString soFar;
    for (int i = 0, k = 0; i < 100; ++i) {
        soFar += QString::number(i) + QLatin1Char(' ');
        if (k < 8 && i == expectedAt[k]) {
            EXPECT_EQ(replies[k], soFar) << k;
            ++k;
        }
    }
    ASSERT_TRUE(stream.finish());
    ASSERT_EQ(replies.size(), 9);
    EXPECT_EQ(replies.last(), text);
}

TEST(MessagesStream, EarlierRoundsComeFirstInEveryReply)
{
    const Reading withText = read({textStart(0), textDelta(0, "Two"), messageDelta("end_turn")}, "One");
    EXPECT_EQ(withText.replies, (QStringList{"One\n\nTwo", "One\n\nTwo"}));

    // Without text of its own, the exchange shows the earlier reply once, at the end.
    const Reading silent =
        read({toolStart(0, "t", "due_today"), blockStop(0), messageDelta("tool_use")}, "One");
    EXPECT_EQ(silent.replies, QStringList{"One"});

    // With nothing at all, nothing is shown.
    const Reading empty = read({messageDelta("end_turn")});
    EXPECT_TRUE(empty.replies.isEmpty());
    ASSERT_TRUE(empty.result);
    EXPECT_TRUE(empty.result->content.isEmpty());
}

TEST(MessagesStream, OnlyMessageStopMakesTheAnswerWhole)
{
    qint64 now = 0;
    MessagesStream cut({}, {}, [&now] { return now; });
    cut.feed(QByteArray(textStart(0) + textDelta(0, "Half") + messageDelta("end_turn")));
    cut.endOfBody();
    EXPECT_FALSE(cut.complete());

    MessagesStream whole({}, {}, [&now] { return now; });
    // The last event may even lack its closing blank line.
    whole.feed(QByteArray(textStart(0) + textDelta(0, "All") + "data: {\"type\":\"message_stop\"}"));
    whole.endOfBody();
    EXPECT_TRUE(whole.complete());
    ASSERT_TRUE(whole.finish());
}

TEST(MessagesStream, StopEndsEverything)
{
    qint64 now = 0;
    QStringList replies;
    MessagesStream stream(
        {}, [&](const QString& whole) { replies.append(whole); }, [&now] { return now; });
    stream.feed(QByteArray(textStart(0) + textDelta(0, "a")));
    stream.stop();
    now = 1000;
    stream.feed(textDelta(0, "b"));
    EXPECT_FALSE(stream.finish());
    EXPECT_EQ(replies, QStringList{"a"});
}
