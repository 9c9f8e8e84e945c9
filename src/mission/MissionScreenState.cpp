/*
 * Stores the screen's fields and, for all but the scan name, emits the field's signal once the new
 * value is in place, so a handler that reads the getter sees it.
 */
#include "mission/MissionScreenState.h"

void MissionScreenState::setScanName(const QString& name)
{
    // No signal follows, so whoever needs the name has to read scanName() at that moment.
    m_scanName = name;
}

void MissionScreenState::setScanView(const std::optional<Mission::IngestRow>& row)
{
    if (m_scanView == row)
        return;
    m_scanView = row;
    Q_EMIT scanViewChanged();
}

void MissionScreenState::setDrafting(const std::optional<Mission::Chip>& chip)
{
    if (m_drafting == chip)
        return;
    m_drafting = chip;
    Q_EMIT draftingChanged();
}

void MissionScreenState::setQuickNote(bool shown)
{
    if (m_quickNote == shown)
        return;
    m_quickNote = shown;
    Q_EMIT quickNoteChanged();
}

void MissionScreenState::setPickingVault(bool open)
{
    if (m_pickingVault == open)
        return;
    m_pickingVault = open;
    Q_EMIT pickingVaultChanged();
}

void MissionScreenState::setEmailSent(bool sent)
{
    if (m_emailSent == sent)
        return;
    m_emailSent = sent;
    Q_EMIT emailSentChanged();
}
