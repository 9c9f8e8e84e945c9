/*
 * Tests the IMAP session class against a scripted connection, without network or real time. A test
 * pushes bytes as the server, either up front or from an onSend handler that reacts to a command,
 * and checks the lines, results or errors that the session makes of them. Time moves only when a
 * test advances the manual scheduler, which makes the watchdog tests exact. Commands are tagged
 * A1, A2 and so on within a session, so scripted completions must carry the matching tag.
 */
#include "phone/IMAP.h"

#include "MailTestSupport.h"
#include "ScriptedConnection.h"
#include "support/ManualScheduler.h"
#include "support/NetLogCapture.h"

#include <gtest/gtest.h>

namespace {

class IMAPTest : public ::testing::Test
{
protected:
    // The session owns the connection, and server is only a borrowed pointer to it, valid as long
    // as imap lives.
    IMAPTest()
    {
        auto connection = std::make_unique<ScriptedConnection>();
        server = connection.get();
        imap = std::make_unique<IMAP>(std::move(connection));
    }

    // Opens without a watchdog; the tests that need one start it themselves.
    void openSession() { ASSERT_TRUE(finish(imap->open())->ok()); }

    // Declared first so that it is in place before the session is made and is destroyed after it.
    ScopedManualScheduler scheduler;
    ScriptedConnection* server = nullptr;
    std::unique_ptr<IMAP> imap;
};

MailError imapErrorOf(const MailFailure& failure)
{
    // A failure of another kind, such as a NetError, gives a default MailError, so a comparison
    // with the expected error fails instead of throwing.
    const auto* error = std::get_if<MailError>(&failure);
    return error ? *error : MailError{};
}

TEST_F(IMAPTest, TagsCountUpAndCompletionsEndCommands)
{
    openSession();
    // Covers three endings: an untagged line before OK, a bare "OK" with no text, and a refusal.
    server->onSend([this](const QByteArray& line) {
        if (line.startsWith("A1 "))
            server->push("* CAPABILITY IMAP4rev1 MOVE\r\nA1 OK done\r\n");
        else if (line.startsWith("A2 "))
            server->push("A2 OK\r\n");
        else if (line.startsWith("A3 "))
            server->push("A3 NO [NONEXISTENT] Unknown mailbox\r\n");
    });
    auto first = finish(imap->send(QStringLiteral("CAPABILITY")));
    ASSERT_TRUE(first->ok());
    // The value holds the untagged lines only; the completion is left out.
    EXPECT_EQ(first->value(), QStringList{QStringLiteral("* CAPABILITY IMAP4rev1 MOVE")});
    EXPECT_TRUE(finish(imap->send(QStringLiteral("NOOP")))->ok());
    auto third = finish(imap->send(QStringLiteral("SELECT \"Nope\"")));
    ASSERT_FALSE(third->ok());
    // The error keeps the completion without its tag.
    EXPECT_EQ(imapErrorOf(third->failure()),
              MailError::refused(QStringLiteral("NO [NONEXISTENT] Unknown mailbox")));
    EXPECT_EQ(describe(third->failure()), QStringLiteral("server said: NO [NONEXISTENT] Unknown mailbox"));
    EXPECT_EQ(server->sent(),
              (QList<QByteArray>{"A1 CAPABILITY\r\n", "A2 NOOP\r\n", "A3 SELECT \"Nope\"\r\n"}));
}

TEST_F(IMAPTest, RefusalShowsOnlyTheStartOfALongCompletion)
{
    openSession();
    // "BAD " and 196 letters make 200 characters. The error keeps them all, while its description
    // shows the first 120, that is "BAD " and 116 letters.
    const QString reason = QStringLiteral("BAD ") + QString(196, QLatin1Char('x'));
    server->onSend([this, reason](const QByteArray&) { server->push("A1 " + reason.toUtf8() + "\r\n"); });
    auto reply = finish(imap->send(QStringLiteral("NOOP")));
    ASSERT_FALSE(reply->ok());
    EXPECT_EQ(imapErrorOf(reply->failure()).payload, reason);
    EXPECT_EQ(describe(reply->failure()), QStringLiteral("server said: ") + reason.left(120));
}

TEST_F(IMAPTest, ALineOfAnotherTagIsNotTheCompletion)
{
    openSession();
    // "A10" begins with "A1", so comparing the start of the line without the blank after the tag
    // would end the command too early. The foreign line is handed back like an untagged one.
    server->onSend([this](const QByteArray&) { server->push("A10 OK not yours\r\nA1 OK yours\r\n"); });
    auto reply = finish(imap->send(QStringLiteral("NOOP")));
    ASSERT_TRUE(reply->ok());
    EXPECT_EQ(reply->value(), QStringList{QStringLiteral("A10 OK not yours")});
}

TEST_F(IMAPTest, LinesAreFoundAcrossChunksAndSeveralInOne)
{
    openSession();
    // The first line is cut in its text and again between CR and LF, so the reader has to remember
    // a CR that ended the previous chunk.
    server->push("* OK hel");
    server->push("lo\r");
    server->push("\n* second\r\n* third\r\n");
    EXPECT_EQ(finish(imap->readLine())->value(), QStringLiteral("* OK hello"));
    // The last chunk held two more whole lines. They must come from the buffer, so the number of
    // receives stays the same.
    const int receives = server->receives();
    EXPECT_EQ(finish(imap->readLine())->value(), QStringLiteral("* second"));
    EXPECT_EQ(finish(imap->readLine())->value(), QStringLiteral("* third"));
    EXPECT_EQ(server->receives(), receives);
}

TEST_F(IMAPTest, LiteralsAreFoldedIntoTheirLine)
{
    openSession();
    // The literal's bytes hold a line end of their own; they arrive split across chunks.
    server->push("* 1 FETCH (BODY[] {5}\r\nab");
    server->push("\r");
    server->push("\nc)\r\n* 2 FETCH (A {1}\r\nx B {2}\r\nyz)\r\n");
    // The line end after {5} is dropped and the next five bytes, "ab", CR, LF and "c", join the
    // line. The CR LF inside the literal is kept and does not end the line.
    EXPECT_EQ(finish(imap->readLine())->value(), QStringLiteral("* 1 FETCH (BODY[] {5}ab\r\nc)"));
    // One line may hold several literals: one byte after {1}, then two after {2}, and the line
    // goes on after each.
    EXPECT_EQ(finish(imap->readLine())->value(), QStringLiteral("* 2 FETCH (A {1}x B {2}yz)"));
}

TEST_F(IMAPTest, BracesThatAnnounceNoLiteralLeaveTheLineAlone)
{
    openSession();
    // Empty braces, a non-number and a number too large for 64 bits are plain text. Reading "* d"
    // last shows that none of them swallowed the bytes that follow.
    server->push("* a {}\r\n* b {x1}\r\n* c {99999999999999999999999}\r\n* d\r\n");
    EXPECT_EQ(finish(imap->readLine())->value(), QStringLiteral("* a {}"));
    EXPECT_EQ(finish(imap->readLine())->value(), QStringLiteral("* b {x1}"));
    EXPECT_EQ(finish(imap->readLine())->value(), QStringLiteral("* c {99999999999999999999999}"));
    EXPECT_EQ(finish(imap->readLine())->value(), QStringLiteral("* d"));
}

TEST_F(IMAPTest, InvalidUtf8BecomesReplacementCharacters)
{
    openSession();
    // The bytes FF and FE never occur in valid UTF-8. The line is still delivered, with its
    // readable part intact.
    server->push("* caf\xff\xfe\r\n");
    const QString line = finish(imap->readLine())->value();
    EXPECT_TRUE(line.startsWith(QStringLiteral("* caf")));
    EXPECT_TRUE(line.contains(QChar(QChar::ReplacementCharacter)));
}

TEST_F(IMAPTest, AServerThatHangsUpClosesTheSession)
{
    openSession();
    // The connection ends in the middle of a line. The fragment is not passed on as a line; the
    // command fails as closed.
    server->onSend([this](const QByteArray&) {
        server->push("* partial");
        server->finish();
    });
    auto reply = finish(imap->send(QStringLiteral("NOOP")));
    ASSERT_FALSE(reply->ok());
    EXPECT_EQ(imapErrorOf(reply->failure()), MailError::closed());
    EXPECT_EQ(describe(reply->failure()), QStringLiteral("the mail server hung up"));
}

TEST_F(IMAPTest, OverlongLinesAndLiteralsCloseTheSession)
{
    openSession();
    // No line end is sent: one byte over the limit is enough to fail, so a server cannot make the
    // buffer grow by never ending its line.
    server->push(QByteArray(IMAP::kMaximumLine + 1, 'a'));
    auto longLine = finish(imap->readLine());
    ASSERT_FALSE(longLine->ok());
    EXPECT_EQ(imapErrorOf(longLine->failure()), MailError::closed());

    // A second session is needed because the first has been closed by the overlong line.
    auto other = std::make_unique<ScriptedConnection>();
    ScriptedConnection* second = other.get();
    IMAP fresh(std::move(other));
    ASSERT_TRUE(finish(fresh.open())->ok());
    // Only the announced size is sent, none of the literal's bytes, so the refusal must come from
    // the number itself.
    second->push("* 1 FETCH (BODY[] {" + QByteArray::number(IMAP::kMaximumLine + 1) + "}\r\n");
    auto literal = finish(fresh.readLine());
    ASSERT_FALSE(literal->ok());
    EXPECT_EQ(imapErrorOf(literal->failure()), MailError::closed());
}

TEST_F(IMAPTest, AReplyOfEndlessUntaggedLinesClosesTheSession)
{
    openSession();
    // Lines of one MiB each, line ends included: sixteen fill a reply, a seventeenth is too many.
    const QByteArray line = "* " + QByteArray(1024 * 1024 - 4, 'x') + "\r\n";
    const int fit = int(IMAP::kMaximumReply / line.size());
    // The limit must be a whole number of lines; otherwise fit lines would not reach it exactly
    // and the first half would not test the boundary.
    ASSERT_EQ(IMAP::kMaximumReply % line.size(), 0);
    int lines = fit;
    // Captures lines by reference, so raising it below changes the next reply. The tag is taken
    // from the command because the second NOOP carries a new one.
    server->onSend([&](const QByteArray& sent) {
        QByteArray reply;
        for (int i = 0; i < lines; ++i)
            reply += line;
        server->push(reply + sent.left(sent.indexOf(' ')) + " OK done\r\n");
    });
    auto full = finish(imap->send(QStringLiteral("NOOP")));
    ASSERT_TRUE(full->ok());
    // A reply that fills the limit exactly still passes, and the completion line after it does not
    // push it over.
    EXPECT_EQ(full->value().size(), fit);
    lines = fit + 1;
    auto over = finish(imap->send(QStringLiteral("NOOP")));
    ASSERT_FALSE(over->ok());
    EXPECT_EQ(imapErrorOf(over->failure()), MailError::closed());
}

TEST_F(IMAPTest, ALineJustUnderTheLimitIsRead)
{
    openSession();
    // The limit applies to the text of the line: kMaximumLine characters pass, with the line end
    // coming on top.
    server->push(QByteArray(IMAP::kMaximumLine, 'a') + "\r\n");
    EXPECT_EQ(finish(imap->readLine())->value().size(), IMAP::kMaximumLine);
}

TEST_F(IMAPTest, WatchdogEndsAStalledReplyWithTimeout)
{
    openSession();
    imap->startWatchdog();
    Pending<MailResult<QString>> line(imap->readLine());
    server->push("* half a li");
    // Waits until the half line has been taken and the reader has asked for more, so the watchdog
    // meets a receive in progress.
    waitUntil([this] { return server->receives() >= 2; });
    // One millisecond short of the limit nothing may happen. Running the event loop gives a result
    // that came too early the chance to show up.
    scheduler->advance(IMAP::kWatchdog - Scheduler::Ms(1));
    QCoreApplication::processEvents();
    EXPECT_FALSE(line.value.has_value());
    scheduler->advance(Scheduler::Ms(1));
    ASSERT_TRUE(line.wait());
    ASSERT_FALSE(line.value->ok());
    EXPECT_TRUE(imap->isCancelled());
    EXPECT_TRUE(server->cancelled());
    // The cancelled receive reports its own error; the session turns it into timeout (mail actions).
    EXPECT_TRUE(std::holds_alternative<NetError>(line.value->failure()));

    // A reader that finds no whole line once the watchdog fired fails with timeout at once.
    auto after = finish(imap->readLine());
    // This read starts after the cancellation and has no receive to interrupt, so the session
    // reports the timeout itself.
    EXPECT_EQ(imapErrorOf(after->failure()), MailError::timeout());
}

TEST_F(IMAPTest, WatchdogEndsAConnectionThatNeverBecomesReadyWithClosed)
{
    // Must be set before open(). Here the watchdog starts before the connection is ready, and the
    // failure is closed rather than timeout.
    server->setOpenMode(ScriptedConnection::OpenMode::stall);
    imap->startWatchdog();
    Pending<MailDone> opened(imap->open());
    scheduler->advance(IMAP::kWatchdog);
    ASSERT_TRUE(opened.wait());
    EXPECT_EQ(imapErrorOf(opened.value->failure()), MailError::closed());
}

TEST_F(IMAPTest, EndingTheSessionStopsTheWatchdog)
{
    openSession();
    imap->startWatchdog();
    imap->end();
    // No timer may stay behind, or it would fire later for a session that has already ended.
    EXPECT_EQ(scheduler->pendingCount(), 0);
    EXPECT_TRUE(server->cancelled());
}

TEST_F(IMAPTest, SearchTakesTheNumbersOfSearchLinesInOrder)
{
    openSession();
    // An empty result is valid, and the server's order is kept without sorting. In the third case
    // the double blank and "x" are skipped, 2^64 - 1 is the largest number accepted, and 2^64 is
    // dropped. In the last case two SEARCH lines are joined, and the 5 in the OK line does not
    // count.
    const QList<std::pair<QByteArray, QList<quint64>>> cases{
        {"* SEARCH\r\n", {}},
        {"* SEARCH 4 17 9\r\n", {4, 17, 9}},
        {"* SEARCH 4  x 18446744073709551615 18446744073709551616\r\n", {4, 18446744073709551615ull}},
        {"* SEARCH 1\r\n* OK noise 5\r\n* SEARCH 2\r\n", {1, 2}},
    };
    for (const auto& [reply, ids] : cases) {
        // The handler is replaced in each round, and it copies the tag from the command because
        // the tags keep counting within the session.
        server->onSend([this, reply](const QByteArray& line) {
            server->push(reply + line.left(line.indexOf(' ')) + " OK SEARCH completed\r\n");
        });
        auto found = finish(imap->uidSearch(QStringLiteral("ALL")));
        ASSERT_TRUE(found->ok()) << reply.constData();
        EXPECT_EQ(found->value(), ids) << reply.constData();
    }
    EXPECT_TRUE(server->sent().first().endsWith(" UID SEARCH ALL\r\n"));
}

TEST(IMAPQuoted, EscapesBackslashesThenQuotesAndRefusesWhatCannotBeQuoted)
{
    EXPECT_EQ(IMAP::quoted(QStringLiteral("In Brain")), QStringLiteral("\"In Brain\""));
    // Backslashes are doubled before quotes are escaped; the other way round, the backslash added
    // for a quote would be doubled too. So a\b"c becomes "a\\b\"c" with its outer quotes.
    EXPECT_EQ(IMAP::quoted(QStringLiteral("a\\b\"c")), QStringLiteral("\"a\\\\b\\\"c\""));
    EXPECT_EQ(IMAP::quoted(QString()), QStringLiteral("\"\""));
    // Line ends, NUL and non-ASCII characters cannot stand in a quoted string. The last value
    // shows why they are refused: its line end would finish the command and start a second one.
    for (const QString& bad :
         QStringList{QStringLiteral("a\rb"), QStringLiteral("a\nb"), QString(QStringLiteral("a") + QChar(0)),
                     QStringLiteral("caf\u00e9"), QStringLiteral("x\" LOGOUT\r\nA9 DELETE INBOX")})
        EXPECT_FALSE(IMAP::quoted(bad).has_value()) << bad.toStdString();
}

// The connections' log names each command by its verb and how it ended, never its arguments (the
// password, mailbox names, search words) nor what the server said.
TEST_F(IMAPTest, TheLogNamesCommandsButNotTheirArgumentsOrReplies)
{
    // Checked before the capture exists, as capturing is meant to be off outside its scope.
    EXPECT_TRUE(NetLogCapture::isOff());
    NetLogCapture log;
    openSession();
    server->onSend([this](const QByteArray& line) {
        if (line.startsWith("A1 "))
            server->push("A1 NO [AUTHENTICATIONFAILED] user-secret unknown\r\n");
        else if (line.startsWith("A2 "))
            server->push("* SEARCH 4 9\r\nA2 OK reply-secret\r\n");
        else if (line.startsWith("A3 "))
            server->push("* 3 EXISTS\r\nA3 OK [READ-WRITE] reply-secret\r\n");
    });
    // A refused command leaves the session usable, so the next two run on the same connection.
    EXPECT_FALSE(finish(imap->send(QStringLiteral("LOGIN \"user-secret\" \"password-secret\"")))->ok());
    const auto found = finish(imap->uidSearch(QStringLiteral("TEXT \"search-secret\"")));
    ASSERT_TRUE(found && found->ok());
    EXPECT_EQ(found->value(), (QList<quint64>{4, 9}));
    EXPECT_TRUE(finish(imap->send(QStringLiteral("SELECT \"mailbox-secret\"")))->ok());

    const QString all = log.all();
    // The expected beginnings stop before the durations, which vary. A command is logged by its
    // verb, with UID SEARCH as two words, and a refusal by its kind, "NO", without the server's
    // text.
    const QStringList starts{
        QStringLiteral("imap connected in "), QStringLiteral("imap LOGIN failed: refused NO after "),
        QStringLiteral("imap UID SEARCH answered OK in "), QStringLiteral("imap SELECT answered OK in ")};
    // One entry for the connection and one for each command; the size must match before the loop
    // reads by index.
    ASSERT_EQ(log.logged().size(), starts.size()) << all.toStdString();
    for (qsizetype i = 0; i < starts.size(); ++i)
        EXPECT_TRUE(log.logged().at(i).startsWith(starts.at(i))) << all.toStdString();
    // Each marker was placed in an argument or a reply above, so finding one anywhere in the log
    // means that private text got through.
    for (const char* secret :
         {"user-secret", "password-secret", "search-secret", "mailbox-secret", "reply-secret"})
        EXPECT_FALSE(all.contains(QLatin1StringView(secret))) << secret;
}

} // namespace
