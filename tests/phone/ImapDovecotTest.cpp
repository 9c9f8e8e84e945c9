/*
 * Runs the mail actions from settings to mailbox against a dovecot server started for each test.
 * SetUp() puts in-memory settings and keychain in place of the shared ones and fills them with the
 * server's address and login. A test then delivers messages to disk, runs an action on a message
 * reference, and looks at the maildir to see where the message went and whether it is seen. Trust
 * in the test authority is granted per test, so one can leave it out.
 */
#include "phone/ImapMail.h"

#include "DovecotServer.h"
#include "MailTestSupport.h"
#include "TestAuthority.h"
#include "phone/MailAccount.h"
#include "phone/PhoneSecret.h"
#include "platform/KeyValueStore.h"
#include "platform/MemoryKeyValueStore.h"
#include "platform/MemoryKeychainBackend.h"
#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using Action = ImapMail::Action;

// The iCloud Mail flows against a real IMAP server: the mailbox on disk shows what they changed.
class ImapDovecotTest : public ::testing::Test
{
protected:
    // Both stores are replaced before anything is written, so the entries go to the fixture's own
    // objects. The port is known only once the server has started, so its setting comes after the
    // check that it runs.
    void SetUp() override
    {
        KeyValueStore::setStandard(&settings);
        KeychainBackend::setShared(&keychain);
        server = std::make_unique<DovecotServer>(TestAuthority::named("dovecot"));
        ASSERT_TRUE(server->isRunning()) << server->problem().toStdString();
        settings.setValue(MailAccount::hostKey(true), QStringLiteral("127.0.0.1"));
        settings.setValue(MailAccount::portKey(true), qint64(server->port()));
        settings.setValue(MailAccount::loginKey(true), DovecotServer::kUser);
        keychain.insert(
            {QString::fromLatin1(kPhoneSecretService), QStringLiteral("phone-mail-icloud"), false, {}},
            DovecotServer::kPassword.toUtf8());
    }
    void TearDown() override
    {
        // Stops the server first, then withdraws the shared pointers, which would otherwise
        // outlive the fixture members they point to.
        server.reset();
        KeychainBackend::setShared(nullptr);
        KeyValueStore::setStandard(nullptr);
    }

    MailResult<QStringList> run(Action action, const QString& ref)
    {
        // When finish() brings no result, a closed error takes its place, so callers can use the
        // return value without a check.
        std::optional<MailResult<QStringList>> result = finish(ImapMail::run(action, ref));
        return result ? *result : MailResult<QStringList>(MailError::closed());
    }

    ScopedManualScheduler scheduler;
    MemoryKeyValueStore settings;
    MemoryKeychainBackend keychain;
    std::unique_ptr<DovecotServer> server;
};

// Gives text such as "In Brain seen", with further copies after a comma. Comparing the whole
// string therefore also proves that no second copy stayed in the old mailbox; a message found
// nowhere gives an empty string.
QString where(const QList<DovecotServer::Copy>& copies)
{
    QStringList out;
    for (const DovecotServer::Copy& copy : copies)
        out.append(copy.mailbox + (copy.seen ? QStringLiteral(" seen") : QStringLiteral(" unseen")));
    return out.join(QStringLiteral(", "));
}

TEST_F(ImapDovecotTest, ArchiveCreatesInBrainMovesTheMessageThereAndChecksTheInbox)
{
    // Must live until the last action in the test, as each run has to accept the server's
    // certificate.
    ScopedTrust trust(TestAuthority::named("dovecot"));
    server->deliver(QStringLiteral("a1@example.com"), QStringLiteral("Receipt"));
    server->deliver(QStringLiteral("other@example.com"), QStringLiteral("Keep me"));
    const MailResult<QStringList> result = run(Action::archive, QStringLiteral("icloud:a1@example.com"));
    ASSERT_TRUE(result.ok()) << describe(result.failure()).toStdString() << server->log().toStdString();
    EXPECT_EQ(result.value(), QStringList{QStringLiteral("icloud:a1@example.com")});
    // Archiving also marks the message as read, although it was delivered unseen. The second
    // message shows that the rest of the inbox is left untouched.
    EXPECT_EQ(where(server->find(QStringLiteral("a1@example.com"))), QStringLiteral("In Brain seen"));
    EXPECT_EQ(where(server->find(QStringLiteral("other@example.com"))), QStringLiteral("INBOX unseen"));

    // "In Brain" exists now; archiving another message goes past the refused CREATE.
    server->deliver(QStringLiteral("a2@example.com"), QStringLiteral("Second"));
    // The reference may carry the Message-ID with its angle brackets; both forms find the same
    // message.
    ASSERT_TRUE(run(Action::archive, QStringLiteral("icloud:<a2@example.com>")).ok());
    EXPECT_EQ(where(server->find(QStringLiteral("a2@example.com"))), QStringLiteral("In Brain seen"));
}

TEST_F(ImapDovecotTest, DeleteAndMarkReadChangeTheMailbox)
{
    ScopedTrust trust(TestAuthority::named("dovecot"));
    server->deliver(QStringLiteral("d1@example.com"), QStringLiteral("Spam"));
    server->deliver(QStringLiteral("r1@example.com"), QStringLiteral("Read me"));
    ASSERT_TRUE(run(Action::deleteMessage, QStringLiteral("icloud:d1@example.com")).ok());
    // Deleting moves the message to another folder and marks it as seen instead of erasing it.
    EXPECT_EQ(where(server->find(QStringLiteral("d1@example.com"))), QStringLiteral("Deleted Messages seen"));
    ASSERT_TRUE(run(Action::markRead, QStringLiteral("icloud:r1@example.com")).ok());
    EXPECT_EQ(where(server->find(QStringLiteral("r1@example.com"))), QStringLiteral("INBOX seen"));
    // An id that matches no message is reported as notFound rather than passing as a success with
    // nothing done.
    EXPECT_EQ(run(Action::markRead, QStringLiteral("icloud:missing@example.com")).mailError()->code,
              MailError::Code::notFound);
}

TEST_F(ImapDovecotTest, AWrongPasswordIsRefused)
{
    ScopedTrust trust(TestAuthority::named("dovecot"));
    // Uses the same keychain entry as SetUp() with another password, so the login is the only
    // thing that differs.
    keychain.insert(
        {QString::fromLatin1(kPhoneSecretService), QStringLiteral("phone-mail-icloud"), false, {}}, "not it");
    server->deliver(QStringLiteral("w1@example.com"), QStringLiteral("Hi"));
    const MailResult<QStringList> result = run(Action::markRead, QStringLiteral("icloud:w1@example.com"));
    ASSERT_NE(result.mailError(), nullptr);
    EXPECT_EQ(result.mailError()->code, MailError::Code::refused);
    // The payload is the server's completion without the tag, which shows that the refusal came
    // from dovecot and not from the client.
    EXPECT_TRUE(result.mailError()->payload.startsWith(QLatin1String("NO ")));
    EXPECT_EQ(where(server->find(QStringLiteral("w1@example.com"))), QStringLiteral("INBOX unseen"));
}

TEST_F(ImapDovecotTest, AnUntrustedCertificateFailsBeforeTheLogin)
{
    // No trust in the authority that signed the server's certificate.
    server->deliver(QStringLiteral("u1@example.com"), QStringLiteral("Hi"));
    const MailResult<QStringList> result = run(Action::markRead, QStringLiteral("icloud:u1@example.com"));
    ASSERT_FALSE(result.ok());
    ASSERT_TRUE(std::holds_alternative<NetError>(result.failure()));
    // The failure is a network error, not a mail error, since the session never got as far as IMAP
    // commands.
    EXPECT_EQ(std::get<NetError>(result.failure()).code, NetError::Code::secureConnectionFailed);
    // The server's own log confirms that no login took place, so the password was not accepted
    // over the untrusted connection.
    EXPECT_FALSE(server->log().contains(QStringLiteral("Login: user=")));
    EXPECT_EQ(where(server->find(QStringLiteral("u1@example.com"))), QStringLiteral("INBOX unseen"));
}

} // namespace
