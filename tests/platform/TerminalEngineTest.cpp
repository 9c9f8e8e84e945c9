#include "platform/TerminalEngine.h"

#include "platform/BracketedPaste.h"
#include "platform/TerminalSequenceFilter.h"

#include "support/ProcessMaps.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// Everything the engine said to the program, joined.
class Outputs
{
public:
    explicit Outputs(TerminalEngine& engine)
    {
        QObject::connect(&engine, &TerminalEngine::output, &m_context,
                         [this](const QByteArray& bytes) { m_bytes += bytes; });
    }
    QByteArray take() { return std::exchange(m_bytes, QByteArray()); }

private:
    QObject m_context;
    QByteArray m_bytes;
};

QByteArray osc52(const QByteArray& payload, const char* terminator = "\x07")
{
    return "\x1b]52;c;" + payload.toBase64() + terminator;
}

} // namespace

TEST(TerminalEngine, TheEmulatorLoadsWithTheFirstEngine)
{
    EXPECT_FALSE(mappedHere("dunmere_terminal"));
    EXPECT_FALSE(mappedHere("libvterm"));
    TerminalEngine engine(2, 10);
    EXPECT_TRUE(mappedHere("dunmere_terminal"));
    // Two engines share the module but not their screens.
    TerminalEngine other(2, 10);
    engine.write("one");
    other.write("two");
    EXPECT_EQ(engine.lineText(0), QStringLiteral("one"));
    EXPECT_EQ(other.lineText(0), QStringLiteral("two"));
    EXPECT_EQ(engine.cursor(), QPoint(3, 0));
}

TEST(TerminalEngine, ReadsTextColoursAndAttributesAsCells)
{
    TerminalEngine engine(4, 20);
    engine.write("plain \x1b[1;31mred\x1b[0m \x1b[4;44mblue\x1b[0m\r\n\x1b[7mrev\x1b[0m \xe4\xb8\xad|");

    EXPECT_EQ(engine.lineText(0), QStringLiteral("plain red blue"));
    EXPECT_EQ(engine.cell(0, 0).text, QStringLiteral("p"));
    EXPECT_FALSE(engine.cell(0, 0).foreground.isValid()); // the view's own colour
    const TerminalCell red = engine.cell(0, 6);
    EXPECT_EQ(red.text, QStringLiteral("r"));
    EXPECT_TRUE(red.bold);
    ASSERT_TRUE(red.foreground.isValid());
    EXPECT_GT(red.foreground.red(), 150);
    EXPECT_LT(red.foreground.green(), 100);
    const TerminalCell blue = engine.cell(0, 10);
    EXPECT_TRUE(blue.underline);
    ASSERT_TRUE(blue.background.isValid());
    EXPECT_GT(blue.background.blue(), 100);
    EXPECT_TRUE(engine.cell(1, 0).reverse);

    // A wide character takes two cells; its right half is empty and counts nowhere in the text.
    EXPECT_EQ(engine.cell(1, 4).text, QStringLiteral("中"));
    EXPECT_EQ(engine.cell(1, 4).width, 2);
    EXPECT_EQ(engine.cell(1, 5).width, 0);
    EXPECT_EQ(engine.lineText(1), QStringLiteral("rev 中|"));
    EXPECT_EQ(engine.cursor(), QPoint(7, 1));
}

TEST(TerminalEngine, KeepsLinesThatScrollOffTheTopWithTheirLook)
{
    TerminalEngine engine(3, 10);
    engine.write("one\r\n\x1b[32mtwo\x1b[0m\r\nthree\r\nfour\r\nfive");
    EXPECT_EQ(engine.takeScrolledLines(), 2);
    ASSERT_EQ(engine.scrollbackCount(), 2);
    EXPECT_EQ(engine.lineText(-2), QStringLiteral("one"));
    EXPECT_EQ(engine.lineText(-1), QStringLiteral("two"));
    EXPECT_TRUE(engine.cell(-1, 0).foreground.isValid());
    EXPECT_FALSE(engine.cell(-2, 0).foreground.isValid());
    EXPECT_EQ(engine.lineText(0), QStringLiteral("three"));
    EXPECT_EQ(engine.cell(-1, 9), TerminalCell{}); // past the kept part of the line

    // A taller screen takes lines back from the scrollback.
    engine.resize(4, 10);
    EXPECT_EQ(engine.scrollbackCount(), 1);
    EXPECT_EQ(engine.lineText(0), QStringLiteral("two"));
    EXPECT_TRUE(engine.cell(0, 0).foreground.isValid());
}

TEST(TerminalEngine, ScrollbackIsBoundedAndKeepsTheNewestLines)
{
    TerminalEngine engine(2, 12);
    QByteArray out;
    const int lines = TerminalEngine::kScrollbackLines + 500;
    for (int i = 0; i < lines; ++i)
        out += "line " + QByteArray::number(i) + "\r\n";
    engine.write(out);
    EXPECT_EQ(engine.scrollbackCount(), TerminalEngine::kScrollbackLines);
    EXPECT_EQ(engine.lineText(-1), QStringLiteral("line %1").arg(lines - 2));
    EXPECT_EQ(engine.lineText(-TerminalEngine::kScrollbackLines),
              QStringLiteral("line %1").arg(lines - 1 - TerminalEngine::kScrollbackLines));
}

TEST(TerminalEngine, CollectsDamageOncePerWrite)
{
    TerminalEngine engine(5, 20);
    engine.takeDamage();
    QSignalSpy changed(&engine, &TerminalEngine::changed);
    engine.write("\x1b[3;5Hxy");
    EXPECT_EQ(changed.count(), 1);
    const QRect damage = engine.takeDamage();
    EXPECT_TRUE(damage.contains(QPoint(4, 2)));
    EXPECT_TRUE(damage.contains(QPoint(5, 2)));
    // The cursor's old place (the top left) changed too; the rows below did not.
    EXPECT_TRUE(damage.contains(QPoint(0, 0)));
    EXPECT_FALSE(damage.contains(QPoint(0, 3)));
    EXPECT_TRUE(engine.takeDamage().isEmpty());
}

TEST(TerminalEngine, AnswersOnlyQueriesThatEchoNothingOfTheProgramsChoosing)
{
    TerminalEngine engine(24, 80);
    Outputs outputs(engine);
    // Cursor position and device attributes are the terminal's own facts.
    engine.write("\x1b[2;3H\x1b[6n");
    EXPECT_EQ(outputs.take(), QByteArray("\x1b[2;3R"));
    engine.write("\x1b[c");
    EXPECT_FALSE(outputs.take().isEmpty());
    // A title, a title report, status-string requests (known or not): no answer at all.
    engine.write("\x1b]2;$(touch pwned)\x07\x1b[21t\x1b[20t");
    engine.write("\x1bP$qm\x1b\\\x1bP$q\"p;rm -rf ~\x1b\\\x1bP$q$(id)\x1b\\");
    EXPECT_EQ(outputs.take(), QByteArray());
    EXPECT_EQ(engine.lineText(0), QString());
    EXPECT_EQ(engine.lineText(1), QString());
}

TEST(TerminalEngine, ClipboardWritesArriveWholeAndQueriesGetNoData)
{
    TerminalEngine engine(24, 80);
    Outputs outputs(engine);
    QSignalSpy clipboard(&engine, &TerminalEngine::clipboardWrite);

    engine.write(osc52("h\xc3\xa9llo"));
    ASSERT_EQ(clipboard.count(), 1);
    EXPECT_EQ(clipboard.takeFirst().at(0).toByteArray(), QByteArray("h\xc3\xa9llo"));

    // A write split over many pieces, ending in ST, arrives whole; nothing of it is drawn.
    QByteArray big(200'000, 'x');
    const QByteArray sequence = "before" + osc52(big, "\x1b\\") + "after";
    for (qsizetype i = 0; i < sequence.size(); i += 16 * 1024)
        engine.write(sequence.mid(i, 16 * 1024));
    ASSERT_EQ(clipboard.count(), 1);
    EXPECT_EQ(clipboard.takeFirst().at(0).toByteArray(), big);
    EXPECT_EQ(engine.lineText(0), QStringLiteral("beforeafter"));

    // A query is not answered; too much text, or text that is not Base64, sets nothing.
    engine.write("\x1b]52;c;?\x07");
    engine.write(osc52(QByteArray(TerminalEngine::kMaxClipboardBytes + 1, 'y')));
    engine.write("\x1b]52;c;not base64!\x07");
    EXPECT_EQ(clipboard.count(), 0);
    EXPECT_EQ(outputs.take(), QByteArray());
}

TEST(TerminalEngine, StringSequencesSplitAnywhereNeverReachTheScreen)
{
    // Every split point of a text with an OSC, a DCS, an aborted OSC and a CSI.
    const QByteArray stream = "a\x1b]0;title\x07"
                              "b\x1bPxyz\x1b\\"
                              "c\x1b]8;;u\x1b[1md\x1b[0me";
    for (qsizetype split = 0; split <= stream.size(); ++split) {
        TerminalEngine engine(2, 40);
        engine.write(stream.left(split));
        engine.write(stream.mid(split));
        EXPECT_EQ(engine.lineText(0), QStringLiteral("abcde")) << "split at " << split;
        EXPECT_TRUE(engine.cell(0, 3).bold) << "split at " << split;
    }
    // An escape that starts a string ends a sequence left half-done, as it would on a terminal.
    TerminalEngine engine(2, 40);
    engine.write("\x1b[3\x1b]0;t\x07xyz");
    EXPECT_EQ(engine.lineText(0), QStringLiteral("xyz"));
}

TEST(TerminalEngine, FilterDropsOverlongOscButKeepsGoing)
{
    QByteArray passed;
    QList<QByteArray> bodies;
    TerminalSequenceFilter filter([&](QByteArrayView b) { passed += b.toByteArray(); },
                                  [&](QByteArrayView b) { bodies << b.toByteArray(); });
    filter.feed("\x1b]52;c;");
    filter.feed(QByteArray(TerminalSequenceFilter::kMaxOscBytes, 'A'));
    filter.feed("\x07ok\x1b]1;x\x1b\\");
    EXPECT_EQ(bodies, QList<QByteArray>{"1;x"});
    EXPECT_EQ(passed, QByteArray("\x18ok\x18"));
}

TEST(TerminalEngine, KeysAndPastesBecomeTheProgramsInput)
{
    TerminalEngine engine(24, 80);
    Outputs outputs(engine);
    engine.sendCharacter(U'a');
    engine.sendCharacter(U'c', {false, false, true});
    engine.sendCharacter(U'x', {false, true, false});
    engine.sendKey(TerminalKey::enter);
    engine.sendKey(TerminalKey::up);
    EXPECT_EQ(outputs.take(), QByteArray("a\x03\x1bx\r\x1b[A"));

    // Without bracketed paste the text goes as it is, cleaned.
    engine.paste(QStringLiteral("ls\x1b[201~\r\n\tx\x07\u0085"));
    EXPECT_EQ(outputs.take(), QByteArray("ls[201~\n\tx"));
    // With it, the markers come around the cleaned text, and the text cannot end the paste early.
    engine.write("\x1b[?2004h");
    engine.paste(QStringLiteral("echo hi\x1b[201~; rm -rf ~\n"));
    EXPECT_EQ(outputs.take(), QByteArray("\x1b[200~echo hi[201~; rm -rf ~\n\x1b[201~"));
}

TEST(BracketedPaste, CleansEveryControlButTabAndLineFeed)
{
    QString everything;
    for (char16_t c = 0; c < 0xa0; ++c)
        everything.append(QChar(c));
    QString expected = QStringLiteral("\t\n");
    for (char16_t c = 0x20; c < 0x80; ++c)
        expected.append(QChar(c));
    EXPECT_EQ(BracketedPaste::clean(everything), expected);
    EXPECT_EQ(BracketedPaste::wrap(QStringLiteral("git status\x1b[201~\r")),
              QStringLiteral("\x1b[200~git status[201~\x1b[201~"));
}
