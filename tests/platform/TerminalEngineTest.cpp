#include "platform/TerminalEngine.h"

#include "platform/BracketedPaste.h"
#include "platform/TerminalSequenceFilter.h"

#include "support/ProcessMaps.h"

#include <QRandomGenerator>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <optional>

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
    // Each escape reaches the emulator, and CAN ends it where a string sequence would start.
    EXPECT_EQ(passed, QByteArray("\x1b\x18ok\x1b\x18"));
}

TEST(TerminalEngine, LongCsiSequencesAreCutToTheParametersTheEmulatorHolds)
{
    // Truecolour foreground, background and underline colour, bold, underline: 17 parameters.
    const QByteArray generous = "\x1b[38;2;1;2;3;48;2;4;5;6;58;2;7;8;9;1;4mX\x1b[0m";
    QByteArray thousand = "\x1b[";
    for (int i = 0; i < 999; ++i)
        thousand += "1;";
    thousand += "1mY\x1b[0m";
    QByteArray subParameters = "\x1b[38:2";
    for (int i = 0; i < 999; ++i)
        subParameters += ":9";
    subParameters += "mZ\x1b[0m";
    const QByteArray all = generous + thousand + subParameters;

    // Whole, and in pieces that split the sequences everywhere.
    for (const qsizetype piece : {all.size(), qsizetype(1), qsizetype(7)}) {
        TerminalEngine engine(2, 20);
        for (qsizetype i = 0; i < all.size(); i += piece)
            engine.write(all.mid(i, piece));
        EXPECT_EQ(engine.lineText(0), QStringLiteral("XYZ")) << "pieces of " << piece;
        // The first sixteen parameters still count.
        const TerminalCell x = engine.cell(0, 0);
        EXPECT_EQ(x.foreground, QColor(1, 2, 3));
        EXPECT_EQ(x.background, QColor(4, 5, 6));
        EXPECT_TRUE(x.bold);
        EXPECT_FALSE(x.underline);
        EXPECT_TRUE(engine.cell(0, 1).bold);
    }

    // What the emulator is given: the first sixteen, the intermediates bounded, the final byte.
    QByteArray passed;
    TerminalSequenceFilter filter([&](QByteArrayView b) { passed += b.toByteArray(); }, {});
    filter.feed("\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17;18m");
    EXPECT_EQ(passed, QByteArray("\x1b[1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16m"));
    passed.clear();
    // The emulator reads ESC, intermediates and "[" as a CSI too.
    filter.feed("\x1b\"\x07[;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;;H");
    EXPECT_EQ(passed, QByteArray("\x1b\"\x07[;;;;;;;;;;;;;;;H"));
    passed.clear();
    filter.feed(QByteArray("\x1b[?1;2" + QByteArray(100, ' ') + "q\x1b" + QByteArray(100, '(') + "B\x1b[" +
                           QByteArray(40, ';') + "H"));
    EXPECT_EQ(passed,
              QByteArray("\x1b[?1;2" + QByteArray(TerminalSequenceFilter::kMaxIntermediates, ' ') + "q\x1b" +
                         QByteArray(TerminalSequenceFilter::kMaxIntermediates, '(') + "B\x1b[" +
                         QByteArray(TerminalSequenceFilter::kMaxCsiParameters - 1, ';') + "H"));
}

TEST(TerminalEngine, ControlsInsideAnEscapeDoNotHideAStringSequence)
{
    // The emulator carries out a C0 control inside an escape (skips NUL and DEL) and goes on with
    // the escape: each of these is a status request that must go unanswered and unshown.
    const QList<QByteArray> requests = {
        QByteArrayLiteral("\x1b\x03P$qm\x1b\\"),
        QByteArrayLiteral("\x1b\x00P$qm\x1b\\"),
        QByteArrayLiteral("\x1b\x7fP$qm\x1b\\"),
        QByteArrayLiteral("\x1b\x07P$qm\x1b\\"),
        QByteArrayLiteral("\x1b\x1bP$qm\x1b\\"),
        QByteArrayLiteral("\x1b\xc3\x03P$qm\x1b\\"),
        QByteArrayLiteral("\x1b\x03\x05\x00\x7fP$qm\x1b\\"),
        QByteArrayLiteral("\x1b\x03]2;t\x07"),
        QByteArrayLiteral("\x1b\x03_x\x1b\\"),
        QByteArrayLiteral("\x1b\x03^x\x1b\\"),
        QByteArrayLiteral("\x1b\x03Xx\x1b\\"),
        // Intermediate bytes before the introducer do not stop it either.
        QByteArrayLiteral("\x1b(P$qm\x1b\\"),
        QByteArrayLiteral("\x1b \x03\"P$qm\x1b\\"),
        QByteArrayLiteral("\x1b!]2;t\x07"),
        // Inside a string, an escape with a control in it still ends the string.
        QByteArrayLiteral("\x1bPx\x1b\x07\\\x1bP$qm\x1b\\"),
    };
    for (const QByteArray& request : requests) {
        for (qsizetype split = 0; split <= request.size(); ++split) {
            TerminalEngine engine(3, 20);
            Outputs outputs(engine);
            engine.write(QByteArray(QByteArray("a") + request.left(split)));
            engine.write(QByteArray(request.mid(split) + "b"));
            EXPECT_EQ(outputs.take(), QByteArray()) << request.toHex().constData() << " split at " << split;
            EXPECT_EQ(engine.lineText(0) + engine.lineText(1), QStringLiteral("ab"))
                << request.toHex().constData() << " split at " << split;
        }
    }

    // The same rule ends a string: ESC, a control, "\\" is its terminator.
    TerminalEngine engine(2, 20);
    QSignalSpy clipboard(&engine, &TerminalEngine::clipboardWrite);
    engine.write(QByteArray("\x1b]52;c;" + QByteArray("hi").toBase64() + "\x1b\x03\\after"));
    ASSERT_EQ(clipboard.count(), 1);
    EXPECT_EQ(clipboard.takeFirst().at(0).toByteArray(), QByteArray("hi"));
    EXPECT_EQ(engine.lineText(0), QStringLiteral("after"));
}

TEST(TerminalEngine, AnyByteStreamLeavesTheEmulatorWhole)
{
    // Pieces that start, continue and end sequences, parameters and separators in long runs, in
    // writes of any size.
    const QList<QByteArray> pieces = {
        "\x1b",
        "[",
        "]",
        "P",
        "_",
        "^",
        "X",
        "?",
        ">",
        "$",
        " ",
        "\"",
        "(",
        "\\",
        "m",
        "H",
        "q",
        "p",
        "J",
        "\x07",
        "\x18",
        "\x1a",
        "\x03",
        "\n",
        "\r",
        QByteArray(1, '\0'),
        "\x7f",
        "\xc3\xa9",
        "\xe4\xb8\xad",
        "ab",
    };
    const QList<QByteArray> repeated = {";", ":", "1", "38", "0;"};
    QRandomGenerator random(39);
    TerminalEngine engine(4, 12);
    QByteArray write;
    for (int round = 0; round < 3000; ++round) {
        write.clear();
        const int count = random.bounded(1, 40);
        for (int i = 0; i < count; ++i) {
            if (random.bounded(3) == 0)
                write += repeated.at(random.bounded(int(repeated.size()))).repeated(random.bounded(1, 40));
            else
                write += pieces.at(random.bounded(int(pieces.size())));
        }
        engine.write(write);
    }
    // Cancel whatever is half-read, reset the terminal, and it draws as new.
    engine.write("\x18\x1b"
                 "cok");
    EXPECT_EQ(engine.lineText(0), QStringLiteral("ok"));
}

TEST(TerminalEngine, AScreenIsAtLeastTwoColumnsWide)
{
    // A wide character needs two cells; the emulator writes its second half past a one-column row.
    TerminalEngine engine(1, 1);
    EXPECT_EQ(engine.cols(), 2);
    engine.write("\xe4\xb8\xad\r\n\xe4\xb8\xad");
    EXPECT_EQ(engine.cell(0, 0).width, 2);
    engine.resize(3, 0);
    EXPECT_EQ(engine.rows(), 3);
    EXPECT_EQ(engine.cols(), 2);
    engine.write("\xe4\xb8\xad\xe4\xb8\xad");
    EXPECT_EQ(engine.lineText(2), QStringLiteral("中"));
}

// The one line that starts with an x, on the screen or in the scrollback.
std::optional<int> rowOfTheXLine(const TerminalEngine& engine)
{
    for (int row = -engine.scrollbackCount(); row < engine.rows(); ++row) {
        if (engine.cell(row, 0).text == QStringLiteral("x"))
            return row;
    }
    return std::nullopt;
}

TEST(TerminalEngine, AWideCharacterThatNoLongerFitsTheRowIsCutToABlank)
{
    const QString rocket = QStringLiteral("\U0001F680");
    const int before = 39; // narrow characters ahead of the wide one
    const QByteArray line = QByteArray(before, 'x') + rocket.toUtf8();
    // Widths around the wide character: it fits, its right half falls off, its left half falls off.
    for (const int narrow : {38, 39, 40, 41, 42, 80}) {
        SCOPED_TRACE(narrow);
        const bool fits = before + 2 <= narrow;
        const QString whole = QString(std::min(before, narrow), u'x') + (fits ? rocket : QString());
        const auto expectCut = [&](const TerminalEngine& engine, int row) {
            EXPECT_EQ(engine.lineText(row), whole);
            if (before >= engine.cols())
                return;
            const TerminalCell cell = engine.cell(row, before);
            EXPECT_EQ(cell.text, fits ? rocket : QString());
            EXPECT_EQ(cell.width, fits ? 2 : 1);
        };

        // The line goes to the scrollback whole, and comes back into a narrower row: at once, and
        // narrowed first, then taller and shorter by turns.
        TerminalEngine atOnce(24, 80);
        atOnce.write(QByteArray(line + QByteArray("\r\n").repeated(24)));
        atOnce.resize(30, narrow);
        ASSERT_EQ(rowOfTheXLine(atOnce), 0);
        expectCut(atOnce, 0);
        TerminalEngine engine(24, 80);
        engine.write(QByteArray(line + QByteArray("\r\n").repeated(24)));
        ASSERT_EQ(rowOfTheXLine(engine), -1);
        engine.resize(24, narrow);
        expectCut(engine, -1);
        for (const int rows : {30, 20, 26, 12}) {
            SCOPED_TRACE(rows);
            engine.resize(rows, narrow);
            const std::optional<int> row = rowOfTheXLine(engine);
            ASSERT_TRUE(row);
            expectCut(engine, *row);
        }
        // Once cut, the line stays cut when it goes back and forth at the full width.
        engine.write(QByteArray("\r\n").repeated(40));
        for (const int rows : {24, 80, 10, 60}) {
            SCOPED_TRACE(rows);
            engine.resize(rows, 80);
            const std::optional<int> row = rowOfTheXLine(engine);
            ASSERT_TRUE(row);
            EXPECT_EQ(engine.lineText(*row), whole);
        }

        // The line is narrowed on the screen, goes to the scrollback at that width, and comes back
        // into a wider row. The emulator itself keeps a left half in the last column as one cell.
        TerminalEngine screen(24, 80);
        screen.write(QByteArray(line + "\r\n"));
        screen.resize(24, narrow);
        screen.write(QByteArray("\r\n").repeated(24));
        for (const int rows : {30, 20, 40}) {
            SCOPED_TRACE(rows);
            screen.resize(rows, 80);
            const std::optional<int> row = rowOfTheXLine(screen);
            ASSERT_TRUE(row);
            EXPECT_EQ(screen.lineText(*row),
                      before + 1 == narrow ? QString(before, u'x') + rocket : QString(whole));
            EXPECT_EQ(screen.cell(*row, before).width, fits ? 2 : 1);
        }
    }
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
