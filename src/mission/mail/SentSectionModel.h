#pragma once

#include <QObject>
#include <QString>

#include <optional>

class MailRowsModel;
class MissionMail;

// The sent mail's list as a model. The rows, the note under them and the loading and failure flags
// live in the mail requests and persist between appearances; this model only words them: the header with
// the count, the spinner while a fetch runs, the one text shown in place of rows, and the footer.
// The list is fetched once when it first appears; a fresh one comes only from pull to refresh.
class SentSectionModel : public QObject
{
    Q_OBJECT
public:
    explicit SentSectionModel(MissionMail& mail, QObject* parent = nullptr);

    MailRowsModel* items() const { return m_items; }
    MissionMail& mail() const { return m_mail; }

    // "SENT · n" (0 before the first list).
    QString headerText() const;
    bool loading() const;
    // The text in place of rows when there are none to show: "Checking sent mail…", "Sent mail
    // didn't load. Press F5 to try again." or "No sent mail."; none while rows show.
    std::optional<QString> placeholder() const;
    // The mail Mac's note under the list.
    std::optional<QString> footer() const;

    // The list came on screen: fetched (not fresh) when there is none yet.
    void appeared();

Q_SIGNALS:
    void changed();

private:
    void follow();

    MissionMail& m_mail;
    MailRowsModel* m_items;
};
