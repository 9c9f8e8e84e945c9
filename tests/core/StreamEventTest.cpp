#include "core/StreamEvent.h"

#include "core/TextPrefix.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

#include <functional>

namespace {
using Type = StreamEvent::Type;

std::optional<StreamEvent> read(const char* json, QString* error = nullptr)
{
    return StreamEvent::decode(QByteArray(json), error);
}
} // namespace

TEST(StreamEvent, WritesExactlyTheKeysOfEachCaseInOrder)
{
    struct Case
    {
        StreamEvent event;
        const char* expected;
    };
    const QString s = QStringLiteral("s1");
    const Case cases[] = {
        {StreamEvent::makeStdout(s, QStringLiteral("hi")),
         R"({"type":"stdout","sessionId":"s1","text":"hi"})"},
        {StreamEvent::makeStdout(s, QStringLiteral("hi"), {QStringLiteral("QQ==")}),
         R"({"type":"stdout","sessionId":"s1","text":"hi","images":["QQ=="]})"},
        {StreamEvent::makeStdin(s, QStringLiteral("go")), R"({"type":"stdin","sessionId":"s1","text":"go"})"},
        {StreamEvent::makeStdin(s, QStringLiteral("go"), {QStringLiteral("QQ==")}, 1'760'000'000'123, true),
         R"({"type":"stdin","sessionId":"s1","text":"go","images":["QQ=="],"at":1760000000123,"voice":true})"},
        {StreamEvent::makeCancel(s), R"({"type":"cancel","sessionId":"s1"})"},
        {StreamEvent::makeCancel(s, 42), R"({"type":"cancel","sessionId":"s1","at":42})"},
        {StreamEvent::makeResize(s, 80, 24), R"({"type":"resize","sessionId":"s1","cols":80,"rows":24})"},
        {StreamEvent::makeStatus(s, ConnectionState::connected),
         R"({"type":"status","sessionId":"s1","state":"connected"})"},
        {StreamEvent::makeStatus(s, ConnectionState::connected, QStringLiteral("idle")),
         R"({"type":"status","sessionId":"s1","state":"connected","detail":"idle"})"},
        {StreamEvent::makePermission(s, QStringLiteral("r"), QStringLiteral("Bash"), QString()),
         R"({"type":"permission","sessionId":"s1","requestId":"r","tool":"Bash","detail":""})"},
        {StreamEvent::makePermissionReply(s, QStringLiteral("r"), false),
         R"({"type":"permissionReply","sessionId":"s1","requestId":"r","allow":false})"},
        {StreamEvent::makePermissionDone(s, QStringLiteral("r")),
         R"({"type":"permissionDone","sessionId":"s1","requestId":"r"})"},
        {StreamEvent::makeDraft(s, QStringLiteral("d"), 7, QStringLiteral("dev")),
         R"({"type":"draft","sessionId":"s1","text":"d","at":7,"from":"dev"})"},
        {StreamEvent::makePing(), R"({"type":"ping"})"},
        {StreamEvent::makePong(), R"({"type":"pong"})"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.event.encode().toStdString(), std::string(c.expected));
        // What is written reads back as the same event.
        const auto back = StreamEvent::decode(c.event.encode());
        ASSERT_TRUE(back) << c.expected;
        EXPECT_EQ(*back, c.event) << c.expected;
        EXPECT_EQ(StreamEvent::fromJson(c.event.toJson()), c.event) << c.expected;
    }
}

TEST(StreamEvent, EscapesTextTheJsonWay)
{
    const StreamEvent e = StreamEvent::makeStdout(QStringLiteral("s"),
                                                  QStringLiteral("a \"quote\", a \\ and\na line ü \u0001"));
    const auto back = StreamEvent::decode(e.encode());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->text, e.text);
}

TEST(StreamEvent, ReadsOptionalKeysWithTheirDefaults)
{
    auto e = read(R"({"type":"stdout","sessionId":"s","text":"t"})");
    ASSERT_TRUE(e);
    EXPECT_TRUE(e->images.isEmpty());

    e = read(R"({"type":"permission","sessionId":"s","requestId":"r","tool":"Edit"})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->detail, QString());

    e = read(R"({"type":"status","sessionId":"s","state":"connected"})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->detail, std::nullopt);

    e = read(R"({"type":"status","sessionId":"s","state":"connected","detail":null})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->detail, std::nullopt);

    e = read(
        R"({"type":"stdin","sessionId":"s","text":"t","images":null,"at":null,"voice":true,"extra":[1]})");
    ASSERT_TRUE(e);
    EXPECT_EQ(*e, StreamEvent::makeStdin(QStringLiteral("s"), QStringLiteral("t"), {}, std::nullopt, true));

    e = read(R"({"type":"ping","sessionId":"x","text":5})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->type, Type::ping);

    // Whole milliseconds and ones with a fraction both read.
    e = read(R"({"type":"cancel","sessionId":"s","at":1760000000123})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->at, 1'760'000'000'123);
    e = read(R"({"type":"cancel","sessionId":"s","at":1760000000123.75})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->at, 1'760'000'000'123);
}

TEST(StreamEvent, RefusesWhatBreaksTheForm)
{
    const char* cases[] = {
        R"({"sessionId":"s"})",
        R"({"type":"hello"})",
        R"({"type":"Stdout","sessionId":"s","text":"t"})",
        R"({"type":7})",
        R"({"type":"status","sessionId":"s","state":"working"})",
        R"({"type":"status","sessionId":"s"})",
        R"({"type":"draft","sessionId":"s","text":"t","at":1})",
        R"({"type":"draft","sessionId":"s","text":"t","from":"d"})",
        R"({"type":"resize","sessionId":"s","cols":"80","rows":24})",
        R"({"type":"resize","sessionId":"s","cols":80.5,"rows":24})",
        R"({"type":"resize","sessionId":"s","cols":99999999999,"rows":24})",
        R"({"type":"permissionReply","sessionId":"s","requestId":"r","allow":"true"})",
        R"({"type":"stdout","sessionId":"s","text":"t","images":["a",1]})",
        R"({"type":"stdin","sessionId":"s","text":"t","at":"5"})",
        R"({"type":"stdout","sessionId":null,"text":"t"})",
        R"({"type":"stdout","sessionId":5,"text":"t"})",
        R"({"type":"permission","sessionId":"s","requestId":"r"})",
        R"(["type"])",
        R"({"type":"ping")",
        "",
    };
    for (const char* json : cases) {
        QString error;
        EXPECT_FALSE(read(json, &error)) << json;
        EXPECT_FALSE(error.isEmpty()) << json;
    }
}

TEST(StreamEvent, EqualityLooksOnlyAtTheFieldsOfTheCase)
{
    StreamEvent a = StreamEvent::makePermissionDone(QStringLiteral("s"), QStringLiteral("r"));
    StreamEvent b = a;
    b.text = QStringLiteral("ignored");
    b.allow = true;
    EXPECT_EQ(a, b);
    b.requestId = QStringLiteral("other");
    EXPECT_NE(a, b);
    EXPECT_NE(StreamEvent::makePing(), StreamEvent::makePong());
    EXPECT_NE(StreamEvent::makeStdin(QStringLiteral("s"), QStringLiteral("t")),
              StreamEvent::makeStdin(QStringLiteral("s"), QStringLiteral("t"), {}, std::nullopt, true));
}

namespace {

// The JSON of a string as a home base might write it: escapes of its own choosing for control
// characters, and at times non-ASCII characters escaped too.
QByteArray jsonString(const QString& text, bool escapeAll)
{
    QByteArray out = "\"";
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"')
            out += "\\\"";
        else if (u == u'\\')
            out += "\\\\";
        else if (u == u'\n')
            out += "\\n";
        else if (u == u'/' && escapeAll)
            out += "\\/";
        else if (u < 0x20 || (escapeAll && u >= 0x80))
            out += QStringLiteral("\\u%1").arg(int(u), 4, 16, QChar(u'0')).toUtf8();
        else
            out += QString(c).toUtf8();
    }
    // A lone surrogate cannot be written as UTF-8; its own escape stands for it.
    return out + "\"";
}

} // namespace

TEST(StreamEvent, AFrameReaderReadsEachFrameAsDecodingItWhole)
{
    // Pieces of a reply: prose, escapes, a quote, a backslash, accents, a pair of surrogates, an
    // escape sequence of a terminal, a line break.
    const QStringList pieces{"The build passes. ",
                             "a \"quoted\" word ",
                             "C:\\path ",
                             "café ",
                             "😀 ",
                             QString(QChar(27)) + "[1m",
                             "\n",
                             "\t",
                             "plain words and more ",
                             "/slash "};
    // Frames written in different ways: the encoder's, the text first, white space and images,
    // escaped non-ASCII, a session called "text", the text's key written with an escape beside a
    // nested "text" of the same length (after it and before it), and a second text under a key
    // written with an escape.
    const QList<std::function<QByteArray(const QString&)>> writers{
        [](const QString& t) -> QByteArray { return StreamEvent::makeStdout("s1", t).encode(); },
        [](const QString& t) -> QByteArray {
            return "{\"text\":" + jsonString(t, false) + ",\"type\":\"stdout\",\"sessionId\":\"s1\"}";
        },
        [](const QString& t) -> QByteArray {
            return "{ \"type\" : \"stdout\", \"sessionId\" : \"s1\", \"text\" :\n " + jsonString(t, false) +
                   " , \"images\" : [\"aGk=\"] }";
        },
        [](const QString& t) -> QByteArray {
            return "{\"type\":\"stdout\",\"sessionId\":\"s1\",\"text\":" + jsonString(t, true) + "}";
        },
        [](const QString& t) -> QByteArray {
            return "{\"type\":\"stdout\",\"sessionId\":\"text\",\"text\":" + jsonString(t, false) + "}";
        },
        [](const QString& t) -> QByteArray {
            return "{\"type\":\"stdout\",\"sessionId\":\"s1\",\"te\\u0078t\":" + jsonString(t, false) +
                   ",\"meta\":{\"text\":" + jsonString(QString(t.size(), u'n'), false) + "}}";
        },
        [](const QString& t) -> QByteArray {
            return "{\"type\":\"stdout\",\"sessionId\":\"s1\",\"meta\":{\"text\":" +
                   jsonString(QString(t.size(), u'n'), false) + "},\"te\\u0078t\":" + jsonString(t, false) +
                   "}";
        },
        [](const QString& t) -> QByteArray {
            return "{\"type\":\"stdout\",\"sessionId\":\"s1\",\"text\":" + jsonString(t, false) +
                   ",\"te\\u0078t\" : \"the other\"}";
        },
    };
    // Runs of frames where only a nested "text" changes, or a second text follows under a key
    // written with an escape.
    const QList<QByteArrayList> runs{
        {R"({"type":"stdout","sessionId":"s1","te\u0078t":"A","meta":{"text":"B"}})",
         R"({"type":"stdout","sessionId":"s1","te\u0078t":"A","meta":{"text":"BC"}})"},
        {R"({"type":"stdout","sessionId":"s1","text":"A"})",
         R"({"type":"stdout","sessionId":"s1","text":"AB","te\u0078t":"C"})"},
        {R"({"type":"stdout","sessionId":"s1","text":"A","meta":{"te\u0078t":"B"}})",
         R"({"type":"stdout","sessionId":"s1","text":"AB","meta":{"te\u0078t":"B"}})"},
    };
    for (const QByteArrayList& run : runs) {
        StreamFrameReader reader;
        for (const QByteArray& frame : run) {
            const std::optional<StreamEvent> whole = StreamEvent::decode(frame);
            const std::optional<StreamEvent> read = reader.read(QString::fromUtf8(frame));
            ASSERT_TRUE(whole && read) << frame.toStdString();
            EXPECT_EQ(whole->text, read->text) << frame.toStdString();
            EXPECT_EQ(*whole, *read) << frame.toStdString();
        }
    }
    int told = 0;
    for (qsizetype w = 0; w < writers.size(); ++w) {
        for (quint32 seed = 1; seed <= 12; ++seed) {
            QRandomGenerator random(seed);
            StreamFrameReader reader;
            QString text;
            // The event read from the frame before, which a stdout text read from where it differs
            // says it stands to.
            std::optional<StreamEvent> before;
            for (int i = 0; i < 250; ++i) {
                const int roll = random.bounded(100);
                QByteArray frame;
                if (roll < 5 && !text.isEmpty()) {
                    text.chop(random.bounded(int(std::min<qsizetype>(text.size(), 300))) + 1);
                } else if (roll < 7) {
                    frame = R"({"type":"status","sessionId":"s1","state":"connected","detail":"working"})";
                } else if (roll < 9) {
                    frame = writers[w](text + "x").chopped(3); // cut short: not JSON
                } else if (roll < 10) {
                    frame = R"({"type":"stdout","sessionId":"s1","text":"\ud83d\ude00 and \ud83d alone"})";
                }
                for (int k = random.bounded(6); k >= 0; --k)
                    text += pieces[random.bounded(int(pieces.size()))];
                if (frame.isEmpty())
                    frame = writers[w](text);
                QString wholeError;
                QString readError;
                const std::optional<StreamEvent> whole = StreamEvent::decode(frame, &wholeError);
                const std::optional<StreamEvent> read = reader.read(QString::fromUtf8(frame), &readError);
                ASSERT_EQ(bool(whole), bool(read)) << frame.toStdString();
                EXPECT_EQ(wholeError, readError);
                if (whole) {
                    ASSERT_EQ(*whole, *read) << frame.toStdString();
                    ASSERT_EQ(whole->text, read->text) << frame.toStdString();
                }
                if (read && read->type == StreamEvent::Type::stdout) {
                    const TextRevision& revision = read->textRevision;
                    if (revision.previous != 0) {
                        ++told;
                        ASSERT_TRUE(before && before->type == StreamEvent::Type::stdout)
                            << frame.toStdString();
                        EXPECT_EQ(revision.previous, before->textRevision.id);
                        EXPECT_EQ(revision.previousSize, before->text.size());
                        EXPECT_EQ(revision.kept, commonPrefix(read->text, before->text))
                            << frame.toStdString();
                    }
                }
                before = read;
            }
        }
    }
    // Most frames were read from where they differ.
    EXPECT_GT(told, 2000);
}

TEST(StreamEvent, AFrameReaderNeverChangesATextItHandedOutWhileItsHolderKeepsIt)
{
    // The reader builds each text in the room of the one before when no one else holds that. Receivers
    // that keep none of the texts, the last few or every one: each kept text stays what it was when
    // it was read, through frames that grow, rewrite the middle, shrink and grow past the room.
    const QString reply = QStringLiteral("A line of the reply, with \"quotes\" and a tab\t.\n").repeated(400);
    QStringList sent;
    for (qsizetype size = 40; size <= reply.size(); size += 40 + size / 3)
        sent << reply.first(size);
    sent << reply.first(200) + QStringLiteral("rewritten") + reply.sliced(209) << reply.first(100) << reply
         << reply + reply;
    for (const qsizetype kept : {qsizetype(0), qsizetype(1), qsizetype(3), sent.size()}) {
        StreamFrameReader reader;
        QList<QPair<QString, QString>> held; // the text read, and a copy of it made at once
        for (const QString& text : sent) {
            const std::optional<StreamEvent> read =
                reader.read(QString::fromUtf8(StreamEvent::makeStdout(QStringLiteral("s1"), text).encode()));
            ASSERT_TRUE(read);
            ASSERT_EQ(read->text, text);
            held.append({read->text, QString(read->text.constData(), read->text.size())});
            while (held.size() > kept)
                held.removeFirst();
            for (const auto& [given, copy] : held)
                ASSERT_EQ(given, copy) << "keeping " << kept;
        }
    }
}
