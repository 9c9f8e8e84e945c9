#include "mission/mail/ReplySettingsSection.h"

#include "mission/ConnectorStyle.h"
#include "mission/mail/MailSettings.h"
#include "ui/BlockText.h"
#include "ui/Theme.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

namespace {

QLineEdit* fieldRow(const QString& title, const QString& text, const QString& prompt, QWidget* parent,
                    QVBoxLayout* rows)
{
    QWidget* row = ConnectorStyle::row(parent, "ReplySettingRow");
    row->setMinimumHeight(40);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 4, 10, 4);
    QLabel* label = ConnectorStyle::label(title, Theme::font(13), Theme::foreground(), row);
    label->setMinimumWidth(150);
    layout->addWidget(label);
    auto* field = new QLineEdit(text, row);
    field->setPlaceholderText(prompt);
    field->setAccessibleName(title);
    layout->addWidget(field, 1);
    rows->addWidget(row);
    return field;
}

} // namespace

ReplySettingsSection::ReplySettingsSection(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("ReplySettings"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    column->addWidget(BlockText::sectionHeading(header(), this));
    for (const MailSettings::Account& account : MailSettings::accounts()) {
        QLineEdit* field = fieldRow(account.title + QStringLiteral(" address"), account.address,
                                    QStringLiteral("name@example.com"), this, column);
        field->setObjectName(account.id);
        connect(field, &QLineEdit::editingFinished, this,
                [field, id = account.id] { MailSettings::setAddress(id, field->text().trimmed()); });
        m_addresses.append(field);
    }
    m_initials = fieldRow(QStringLiteral("Sign-off initials"), MailSettings::initials(),
                          QStringLiteral("e.g. JD"), this, column);
    m_initials->setObjectName(QStringLiteral("initials"));
    connect(m_initials, &QLineEdit::editingFinished, this,
            [this] { MailSettings::setInitials(m_initials->text().trimmed()); });
    QLabel* note = ConnectorStyle::label(footer(), Theme::nsFont(11), Theme::secondaryColor(), this);
    note->setObjectName(QStringLiteral("sectionFooter"));
    note->setWordWrap(true);
    column->addWidget(note);
}

QLineEdit* ReplySettingsSection::addressField(const QString& id) const
{
    for (QLineEdit* field : m_addresses) {
        if (field->objectName() == id)
            return field;
    }
    return nullptr;
}
