#pragma once

#include "core/ChatEnums.h"
#include "core/HomeBase.h"
#include "core/ModelOption.h"

#include <QObject>
#include <QString>

#include <optional>

class ContentModel;

// The start of the New chat flow, as the flags of its pickers: with two bases or more the base
// dialog (choosingBase), then the model sheet for the chosen base (choosingKind, pendingBase),
// then the folder sheet of a chat (pendingAdd) or of a shell (pendingTerminal). Each sheet waits
// for the one before it to close. Without a base the window's error says how to get one. Each
// close…() clears exactly the state that showed it; only a change is announced. Main thread.
class NewChatPickers : public QObject
{
    Q_OBJECT
public:
    // A new chat waiting for its folder.
    struct PendingAdd
    {
        HomeBase base;
        SessionKind kind = SessionKind::claude;
        std::optional<QString> model;
        bool operator==(const PendingAdd&) const = default;
    };

    static QString baseDialogTitle() { return QStringLiteral("New chat on"); }
    static QString noBaseSentence()
    {
        return QStringLiteral(
            "Set up a home base (Home Base \u2192 Set up this computer\u2026) or keep a Claude "
            "API key in the keyring first.");
    }

    explicit NewChatPickers(ContentModel& model, QObject* parent = nullptr);

    // The New chat command.
    void startNewChat();
    bool choosingBase() const { return m_choosingBase; }
    void chooseBase(const HomeBase& base);
    void closeBaseDialog();
    bool choosingKind() const { return m_choosingKind; }
    void closeModelPicker();
    // The model sheet's choices. Each waits for the sheet to close, then opens the folder sheet for
    // the base the model sheet was shown for.
    void modelChosen(const ModelOption& option);
    void terminalChosen();
    const std::optional<HomeBase>& pendingBase() const { return m_pendingBase; }
    const std::optional<PendingAdd>& pendingAdd() const { return m_pendingAdd; }
    void setPendingAdd(const std::optional<PendingAdd>& add);
    void closeChatFolderPicker() { setPendingAdd(std::nullopt); }
    const std::optional<HomeBase>& pendingTerminal() const { return m_pendingTerminal; }
    void setPendingTerminal(const std::optional<HomeBase>& base);
    void closeTerminalFolderPicker() { setPendingTerminal(std::nullopt); }

Q_SIGNALS:
    void choosingBaseChanged(bool choosing);
    void choosingKindChanged(bool choosing);
    void pendingAddChanged();
    void pendingTerminalChanged();

private:
    void setChoosingBase(bool choosing);
    void setChoosingKind(bool choosing);

    ContentModel& m_model;
    bool m_choosingBase = false;
    bool m_choosingKind = false;
    std::optional<HomeBase> m_pendingBase;
    std::optional<PendingAdd> m_pendingAdd;
    std::optional<HomeBase> m_pendingTerminal;
};
