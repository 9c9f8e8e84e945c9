#pragma once

#include <QObject>
#include <QString>

#include <optional>

class MissionScreenState;
class MissionStore;

// What the screen offers when it has no feed and the store reports a problem: as long as no vault
// is chosen on this device, a way to read the dashboard from a vault of Markdown notes instead,
// either a folder the user picks or the sample vault the app writes itself. Either way the store
// is then told to read the vault. A folder that cannot be kept puts its reason in the store's
// error; a sample vault that cannot be written changes nothing.
class VaultPicker : public QObject
{
    Q_OBJECT
public:
    VaultPicker(MissionStore& store, MissionScreenState& state, QObject* parent = nullptr);

    static QString pickTitle() { return QStringLiteral("Pick the vault folder on this computer"); }
    static QString pickHint()
    {
        return QStringLiteral(
            "The folder of your Obsidian vault, wherever your sync tool keeps it. Settings \u2192 Vault "
            "can change it later.");
    }
    static QString sampleTitle() { return QStringLiteral("Try the sample vault"); }

    // No vault is chosen on this device, so the block offers one.
    bool showsPicker() const;
    // Opens the folder chooser (through the screen's `pickingVault`).
    void pick();
    // The chooser's answer: a folder, or nothing when it was cancelled.
    void folderPicked(const std::optional<QString>& folder);
    void useSampleVault();

Q_SIGNALS:
    // A vault was chosen (or dropped): the block's rows may change.
    void choiceChanged();

private:
    void pickingChanged();

    MissionStore& m_store;
    MissionScreenState& m_state;
};
