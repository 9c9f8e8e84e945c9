#include "session/TranscriptCleanup.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

namespace {
const QString ESC = QString(QChar(27));
} // namespace

TEST(TranscriptCleanupTest, ProseBecomesParagraphs)
{
    struct Case
    {
        QString raw;
        QString clean;
    } cases[] = {
        {"", ""},
        {"\n\n  \n", ""},
        {"Hello\nworld", "Hello world"},
        {"Done.\nNow run it", "Done.\n\nNow run it"},
        {"Fixed the test.Now run it", "Fixed the test.\n\nNow run it"},
        {"- one\n- two", "- one\n\n- two"},
        {"## Title\nbody text", "## Title\n\nbody text"},
        {"1. first\n2) second", "1. first\n\n2) second"},
        {"Working on it\nI am working on it", "I am working on it"},
        {"Status: auto mode on here\nkept", "kept"},
        {"Run claude code now", "Run claude code now"},
        {"Reading files (using Read…)", "Reading files"},
        {"Reading files (using a tool...) done", "Reading files done"},
        {"Reading (using Read) files", "Reading (using Read) files"},
        {"| A | B |\n|---|---|\n| 1 | 2 |", "| A | B |"},
        {"| a | b |\nnext", "| a | b |\n\nnext"},
        {"50%\r100% done\n", "100% done"},
        {"ab\bc", "ac"},
        {ESC + "[1mBold" + ESC + "[0m text", "Bold text"},
        {ESC + "]0;title\x07visible", "visible"},
        {ESC + "]8;;x" + ESC + "\\link", "link"},
        {"a" + ESC + "[31", "a"},
        {"tab\there  and   spaces", "tab\there and spaces"},
        {"────────\n42%\n⠋", ""},
        {"You: hello\nesc to interrupt\n? for help", ""},
        {"using /home/x/.claude/settings", ""},
        {QString::fromUtf8("no\u00a0break"), "no break"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(cleanTranscript(c.raw), c.clean) << c.raw.toStdString();
}

TEST(TranscriptCleanupTest, FencesPassThroughUntouched)
{
    EXPECT_EQ(cleanTranscript("Look:\n  ```python\n  x  =  1\n\n```trailing\nafter"),
              "Look:\n\n```python\n  x  =  1\n\n```\n\nafter");
    // No closing line: everything after the opening line is kept as the last block.
    EXPECT_EQ(cleanTranscript("```\nWorking on it\n  raw"), "```\nWorking on it\n  raw");
    // A second opening line inside a fence closes it.
    EXPECT_EQ(cleanTranscript("```sh\nls\n```bash\nmore"), "```sh\nls\n```\n\nmore");
    EXPECT_EQ(cleanTranscript("a\r\nb"), "a b");
}

TEST(TranscriptCleanupTest, NoiseLinesAreTerminalChrome)
{
    EXPECT_TRUE(isNoiseLine(u"Claude Code v2"));
    EXPECT_TRUE(isNoiseLine(u"Thinking…"));
    EXPECT_TRUE(isNoiseLine(u"fable something"));
    EXPECT_FALSE(isNoiseLine(u"fables are old"));
    EXPECT_TRUE(isNoiseLine(u"/Users/me/project"));
    EXPECT_TRUE(isNoiseLine(u"12:04"));
    EXPECT_FALSE(isNoiseLine(u"é"));
    EXPECT_FALSE(isNoiseLine(u"日本"));
}

TEST(TranscriptCleanupTest, RunsOfSpacesCostLinearTime)
{
    // A megabyte of spaces ahead of a note that never closes, and another inside the note.
    const QString spaces(1 << 20, u' ');
    const QString text = "x" + spaces + "(using " + spaces + "y";
    EXPECT_EQ(cleanTranscript(text), "x (using y");
}
