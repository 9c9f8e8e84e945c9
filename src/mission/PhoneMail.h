#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

// The mail actions this device can carry out itself over IMAP, with an app password kept on this
// device. The phone folder implements it and registers it at start (setShared); until then no
// account has an app password, so every mail action goes to a home base.
class PhoneMail
{
public:
    enum class Action
    {
        archive,
        // "delete" in the scripts' own words.
        deleteMessage,
        markRead,
    };

    // Why an action failed.
    struct MailError
    {
        enum class Kind
        {
            // The server said no; text holds its words.
            refused,
            // text names what did not stick.
            didNotStick,
            noPassword,
            notFound,
            closed,
            timeout,
            // A network failure of the platform; text holds its description.
            other,
        };
        Kind kind = Kind::other;
        QString text;

        // "server said: <at most 120 characters>", "<text> did not stick", "no app password on the
        // phone", "not found in the inbox", "the mail server hung up", "the mail server took too
        // long", or the platform's own description.
        QString description() const;
    };

    // The message references the action worked on, or why it failed.
    struct Result
    {
        QStringList refs;
        std::optional<MailError> error;

        bool ok() const { return !error.has_value(); }
    };
    using Callback = std::function<void(const Result&)>;

    virtual ~PhoneMail();

    static PhoneMail& shared();
    // Installs the process's mail; nullptr goes back to none.
    static void setShared(std::shared_ptr<PhoneMail> mail);

    // "brain-email-archive" and "brain-email-archive-thread" archive, "brain-email-delete" deletes,
    // "brain-email-mark-read" marks read; any other script (exact comparison) is no action.
    static std::optional<Action> action(const QString& script);
    // The verb the after-queue tells the mail Mac: "archive", "delete" or "read".
    static QString verb(Action action);

    // This device keeps a non-empty app password for the iCloud account (true) or the Gmail one.
    virtual bool hasAppPassword(bool icloud) const;
    // Carries the action out on the account the reference names (a reference starting "icloud:" is
    // iCloud Mail, anything else Gmail). done runs once on the main thread, while context lives.
    virtual void run(Action action, const QString& ref, QObject* context, Callback done);
};
