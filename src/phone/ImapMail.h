#pragma once

#include "phone/MailError.h"
#include "phone/MailTask.h"

#include <QString>
#include <QStringList>

#include <optional>

class IMAP;
struct MailAccount;

// Archives, deletes or marks read one mail conversation on Gmail or iCloud Mail from this device,
// over one IMAP session per action, with the app password from the phone secrets. Keeps nothing
// between calls: every action looks the message up again.
class ImapMail
{
public:
    enum class Action
    {
        archive,
        deleteMessage,
        markRead,
    };

    // The account's app password is there and not empty (blanks count as content).
    static bool hasAppPassword(bool icloud);

    // Runs the action on the account the reference names. The result names what was acted on: the
    // reference, and for Gmail the thread id in lower-case hexadecimal after it.
    static MailTask<MailResult<QStringList>> run(Action action, QString ref);
    // The same with the account given, for the session alone.
    static MailTask<MailResult<QStringList>> run(Action action, QString ref, MailAccount account);

    // The steps of one action on an open, logged-in session.
    static MailTask<MailResult<QStringList>> gmail(IMAP& imap, Action action, QString ref);
    static MailTask<MailResult<QStringList>> icloud(IMAP& imap, Action action, QString ref);
    // The Gmail thread id of a reference, with "[Gmail]/All Mail" selected.
    static MailTask<MailResult<quint64>> gmailThread(IMAP& imap, QString ref);

    // A reference as a Message-ID in angle brackets, quoted for a command; nothing when it is not
    // a Message-ID or could not be sent safely.
    static std::optional<QString> quotedMessageId(const QString& text);
    // The thread id a Gmail reference names directly (8 to 20 hexadecimal digits that fit).
    static std::optional<quint64> hexThreadId(const QString& ref);
};
