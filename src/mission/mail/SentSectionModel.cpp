#include "mission/mail/SentSectionModel.h"

#include "mission/MissionStore.h"
#include "mission/mail/MailRowsModel.h"

SentSectionModel::SentSectionModel(MissionStore& store, QObject* parent)
    : QObject(parent), m_store(store), m_items(new MailRowsModel(this))
{
    connect(&m_store, &MissionStore::sentChanged, this, &SentSectionModel::follow);
    follow();
}

QString SentSectionModel::headerText() const
{
    return QStringLiteral("SENT \u00b7 ") + QString::number(m_store.sent() ? m_store.sent()->size() : 0);
}

bool SentSectionModel::loading() const
{
    return m_store.loadingSent();
}

std::optional<QString> SentSectionModel::placeholder() const
{
    const std::optional<QList<Mission::Row>>& sent = m_store.sent();
    if (sent && !sent->isEmpty())
        return std::nullopt;
    if (m_store.loadingSent())
        return QStringLiteral("Checking sent mail\u2026");
    if (m_store.sentFailed())
        return QStringLiteral("Sent mail didn't load. Press F5 to try again.");
    if (sent)
        return QStringLiteral("No sent mail.");
    return QStringLiteral("Checking sent mail\u2026");
}

std::optional<QString> SentSectionModel::footer() const
{
    return m_store.sentNote();
}

void SentSectionModel::appeared()
{
    if (!m_store.sent())
        m_store.loadSent(false);
}

void SentSectionModel::follow()
{
    // In the store's order, without the hidden-row filter.
    m_items->setRows(m_store.sent().value_or(QList<Mission::Row>()));
    Q_EMIT changed();
}
