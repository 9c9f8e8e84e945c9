#pragma once

#include <QList>
#include <QString>

// The two mail settings that have no built-in value, kept in the standard defaults: the addresses
// of the three sending accounts ("sendingAccounts", a dictionary from account id to address) and
// the initials line under a reply from a personal account ("signOffInitials"). Read afresh on every
// call, so a change in the settings window shows in the next sheet.
class MailSettings
{
public:
    MailSettings() = delete;

    // One account a reply can go out from.
    struct Account
    {
        // "gmail", "icloud" or "kestrow".
        QString id;
        // What the settings window calls it.
        QString title;
        // As the user typed it; empty until set.
        QString address;
    };

    static QString accountsKey() { return QStringLiteral("sendingAccounts"); }
    static QString initialsKey() { return QStringLiteral("signOffInitials"); }
    // The domain mailbox, whose mail carries its own footer and no initials.
    static QString domainAccount() { return QStringLiteral("kestrow"); }

    // gmail, icloud and kestrow, in that order.
    static QList<Account> accounts();
    // The address of the account; the Gmail address for any other id, the empty one included.
    static QString address(const QString& id);
    static void setAddress(const QString& id, const QString& address);

    static QString initials();
    static void setInitials(const QString& initials);
};
