#include "mission/mail/SentSectionModel.h"

#include "mission/MissionMail.h"
#include "mission/mail/MailRowsModel.h"

SentSectionModel::SentSectionModel(MissionMail& mail, QObject* parent)
    : QObject(parent), m_mail(mail), m_items(new MailRowsModel(this))
{
    connect(&m_mail, &MissionMail::sentChanged, this, &SentSectionModel::follow);
    follow();
}

QString SentSectionModel::headerText() const
{
    return QStringLiteral("SENT \u00b7 ") + QString::number(m_mail.sent() ? m_mail.sent()->size() : 0);
}

bool SentSectionModel::loading() const
{
    return m_mail.loadingSent();
}

std::optional<QString> SentSectionModel::placeholder() const
{
    const std::optional<QList<Mission::Row>>& sent = m_mail.sent();
    if (sent && !sent->isEmpty())
        return std::nullopt;
    if (m_mail.loadingSent())
        return QStringLiteral("Checking sent mail\u2026");
    if (m_mail.sentFailed())
        return QStringLiteral("Sent mail didn't load. Press F5 to try again.");
    if (sent)
        return QStringLiteral("No sent mail.");
    return QStringLiteral("Checking sent mail\u2026");
}

std::optional<QString> SentSectionModel::footer() const
{
    return m_mail.sentNote();
}

void SentSectionModel::appeared()
{
    if (!m_mail.sent())
        m_mail.loadSent(false);
}

void SentSectionModel::follow()
{
    // In the Mac's order, without the hidden-row filter.
    m_items->setRows(m_mail.sent().value_or(QList<Mission::Row>()));
    Q_EMIT changed();
}
