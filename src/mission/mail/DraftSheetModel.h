#pragma once

#include "mission/Mission.h"
#include "mission/MissionDraft.h"

#include <QList>
#include <QObject>
#include <QString>

#include <optional>

class MissionMail;
class ReplyAttachments;
struct MessagesAddress;

// The reply draft sheet of one reply chip, as a model. A Mac drafts the reply; the user edits it,
// picks the sending account of a mail (which rewrites the closing), asks for another draft with a
// note, attaches files, and sends: a mail goes out through the Mac that gathers the mail, a text is
// handed to Messages (the view opens the address this model works out).
//
// The sheet opens working, on its first fetch, unless the user closed an edited reply to the same chip
// unsent: it then opens on that reply as it was left. Redraft and send outlive the sheet: the mail
// requests carry the request and its effects (the row hidden, "Sent to …"), and what would change this
// model is dropped once the sheet has closed. The draft's warning and the Mac's sentences are plain
// text.
// Main thread.
class DraftSheetModel : public QObject
{
    Q_OBJECT
public:
    // One entry of the From picker.
    struct Account
    {
        QString id;
        // The address, or the account's name while no address is set.
        QString label;
    };

    DraftSheetModel(const Mission::Chip& chip, MissionMail& mail, QObject* parent = nullptr);
    ~DraftSheetModel() override;

    const Mission::Chip& chip() const { return m_chip; }
    // A text reply ("brain-imessage-reply"); anything else is a mail reply.
    bool isText() const;
    // "Reply by text" or "Reply by email".
    QString title() const;

    const std::optional<MissionDraft>& draft() const { return m_draft; }
    bool working() const { return m_working; }
    bool redrafting() const { return m_redrafting; }
    // "Claude is drafting on the Mac…" before the first draft, "Working…" after.
    QString workingText() const;
    const std::optional<QString>& failure() const { return m_failure; }

    // The fields as typed.
    const QString& to() const { return m_to; }
    void setTo(const QString& to);
    const QString& subject() const { return m_subject; }
    void setSubject(const QString& subject);
    const QString& message() const { return m_message; }
    void setMessage(const QString& message);
    const QString& guide() const { return m_guide; }
    void setGuide(const QString& guide);

    // The From picker: gmail, icloud, kestrow. Picking another account rewrites the closing.
    static QList<Account> accounts();
    const QString& from() const { return m_from; }
    void setFrom(const QString& id);
    // The picker's entry for `from`: that account, or Gmail for any other id (the empty one and
    // the base's own names included), which is where such a mail goes out from.
    QString pickedAccount() const;
    // What the sheet calls the sending account: its address, or its name while no address is set.
    QString sender() const;

    // A text reply's recipient: the draft's handle, else its To.
    QString textRecipient() const;
    std::optional<QString> warning() const;
    // "On the thread: a, b" for the files already on the thread; none without any.
    std::optional<QString> onThread() const;
    // The line under the redraft button.
    QString caption() const;
    ReplyAttachments& attachments() const { return *m_attachments; }
    // "Add file" (any files, several at once) and "Add photo" (pictures, from the Pictures folder,
    // the first 10), asked through the dialog facade; not while working.
    void addFiles();
    void addPhotos();

    // The sheet came on screen: it shows the reply the user left unsent for this chip, else it
    // fetches the first draft.
    void open();
    // Whether the sheet opened on a reply kept from an earlier one.
    bool reopened() const { return m_reopened; }
    // Fetches a draft (the sheet's first, or a redraft with the note).
    void load(const QString& guide);
    void redraft() { load(m_guide); }
    // Send (mail) and Messages (text).
    bool canSend() const;
    bool canOpenMessages() const;
    // The mail confirmation's title: "Send to <to>?", with " with n file(s)" before the "?".
    QString confirmTitle() const;
    // Asks the confirmation through the dialog facade; "Send" sends.
    void requestSend();
    void send();
    // The Messages address for the reply; the sheet closes once the view has handed it over.
    MessagesAddress messagesAddress() const;
    // The view handed the reply to Messages: it is no longer kept for the sheet's next opening.
    void handedToMessages();

Q_SIGNALS:
    void changed();
    // The sheet should close (sent, handed to Messages).
    void closeRequested();

private:
    void setFailure(const std::optional<QString>& failure);
    // Keeps the reply with the screen's mail while it differs from the draft as received, so that
    // closing the sheet loses nothing; forgets it once it does not.
    void keepUnsent();

    Mission::Chip m_chip;
    MissionMail& m_mail;
    ReplyAttachments* m_attachments;
    std::optional<MissionDraft> m_draft;
    QString m_to;
    QString m_subject;
    QString m_message;
    QString m_guide;
    QString m_from;
    std::optional<QString> m_failure;
    bool m_working = true;
    bool m_redrafting = false;
    bool m_reopened = false;
    bool m_sent = false;
};
