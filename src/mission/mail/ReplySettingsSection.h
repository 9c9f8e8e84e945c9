#pragma once

#include <QWidget>

class QLineEdit;

// The settings window's section for replies: the addresses of the three sending accounts and the
// initials under a reply from a personal account. Each field is kept when its editing ends.
class ReplySettingsSection : public QWidget
{
    Q_OBJECT
public:
    explicit ReplySettingsSection(QWidget* parent = nullptr);

    static QString header() { return QStringLiteral("Replies"); }
    static QString footer()
    {
        return QStringLiteral(
            "The From addresses of mail replies. The initials close replies from Gmail and iCloud; "
            "Kestrow mail has its own footer.");
    }

    // The field of an account id ("gmail", "icloud", "kestrow"), or of the initials.
    QLineEdit* addressField(const QString& id) const;
    QLineEdit* initialsField() const { return m_initials; }

private:
    QList<QLineEdit*> m_addresses;
    QLineEdit* m_initials = nullptr;
};
