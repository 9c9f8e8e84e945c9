#include "mission/sections/ScanSheetModel.h"

#include "mission/MissionMail.h"
#include "mission/ScanDocument.h"

#include <QPointer>

ScanSheetModel::ScanSheetModel(QString path, MissionMail& mail, QObject* parent)
    : QObject(parent), m_path(std::move(path)), m_mail(mail)
{}

ScanSheetModel::~ScanSheetModel() = default;

void ScanSheetModel::load()
{
    if (m_started)
        return;
    m_started = true;
    m_mail.scan(m_path, [self = QPointer(this)](const MissionMail::Outcome<QByteArray>& outcome) {
        if (!self)
            return;
        if (outcome.value) {
            // The mail requests checked that it opens with pages; it opens here again, for showing.
            self->m_document = ScanDocument::open(*outcome.value);
        }
        if (self->m_document) {
            self->m_state = State::shown;
        } else {
            self->m_state = State::failed;
            self->m_failure = outcome.error.text.isEmpty() ? QStringLiteral("Could not open that scan.")
                                                           : outcome.error.text;
        }
        Q_EMIT self->stateChanged();
    });
}
