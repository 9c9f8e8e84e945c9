/*
 * Carries out the two ways to choose a vault. pick() just raises a flag in the screen state; the
 * flag's change signal opens the folder chooser, whose answer lowers the flag and goes to
 * Vault::keep(). Both ways end alike: choiceChanged() first, then the store is told.
 */
#include "mission/VaultPicker.h"

#include "mission/MissionScreenState.h"
#include "mission/MissionStore.h"
#include "mission/Vault.h"
#include "platform/KeyValueStore.h"
#include "ui/DialogFacade.h"

#include <QDir>

VaultPicker::VaultPicker(MissionStore& store, MissionScreenState& state, QObject* parent)
    : QObject(parent), m_store(store), m_state(state)
{
    connect(&m_state, &MissionScreenState::pickingVaultChanged, this, &VaultPicker::pickingChanged);
}

bool VaultPicker::showsPicker() const
{
    return !Vault::shared().isChosen();
}

void VaultPicker::pick()
{
    m_state.setPickingVault(true);
}

void VaultPicker::pickingChanged()
{
    // The slot gets no value, so the flag tells a raise from the lowering in folderPicked(), which
    // must not open the chooser again.
    if (!m_state.pickingVault())
        return;
    DialogFacade::shared().chooseFolder(
        QStringLiteral("Vault folder"), QStringLiteral("Use this folder"), QDir::homePath(), this,
        [this](const std::optional<QString>& folder) { folderPicked(folder); });
}

void VaultPicker::folderPicked(const std::optional<QString>& folder)
{
    m_state.setPickingVault(false);
    // Cancelling leaves the block as it was.
    if (!folder)
        return;
    if (const std::optional<QString> refusal = Vault::shared().keep(*folder)) {
        m_store.setError(*refusal);
        return;
    }
    Q_EMIT choiceChanged();
    m_store.vaultPicked();
}

void VaultPicker::useSampleVault()
{
    const std::optional<QString> sample = makeSampleVault();
    if (!sample)
        return;
    // Comes after the sample is written, so a failed write leaves the earlier choice alone, and
    // before setCachedRoot(), because forget() drops the cached folder.
    Vault::shared().forget();
    KeyValueStore::standard().setValue(QStringLiteral("vaultIsSample"), true);
    Vault::shared().setCachedRoot(*sample);
    Q_EMIT choiceChanged();
    m_store.vaultPicked();
}
