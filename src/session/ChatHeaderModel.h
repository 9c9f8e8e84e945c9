#pragma once

#include <QObject>
#include <QString>

#include <chrono>
#include <functional>

class ChatAlert;
class ChatRef;

// The chat screen's title and its naming: the title button's text, the "Rename chat" alert with
// its three choices, a title typed by hand (set on the home base, which answers with the title to
// show) or made from the conversation ("Name from context"), and the desk caption shown while the
// chat is driven at the home base's own desk. A phone-alone chat is named on the device. Every
// failure ends in the "Couldn't rename" alert; the title changes only from a successful answer.
class ChatHeaderModel : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kNamingTimeout{40'000};
    static constexpr std::chrono::milliseconds kTitleTimeout{10'000};
    // Naming failures show after this pause, so the alert does not race the closing one.
    static constexpr std::chrono::milliseconds kErrorPause{400};
    static constexpr int kHistoryLines = 40;

    explicit ChatHeaderModel(ChatRef& chat, QObject* parent = nullptr);

    // The title button: "Naming…" while a naming runs, else the chat's title; disabled meanwhile.
    QString titleText() const;
    QString titleAccessibleName() const;
    bool isNaming() const { return m_naming; }

    // The "Rename chat" alert and its name field.
    enum class RenameChoice
    {
        nameFromContext,
        save,
        cancel,
    };
    bool isRenaming() const { return m_renaming; }
    QString renameDraft() const { return m_renameDraft; }
    void openRename();
    // A button of the alert, with the name as the field holds it then; every button closes it.
    void answerRename(RenameChoice choice, const QString& name);

    // Asks for a title made from the conversation.
    void nameFromContext();
    // Sets the title exactly as typed (spaces kept, an empty text too).
    void rename(const QString& title);
    // "Couldn't rename".
    ChatAlert& renameError() const { return *m_renameError; }

    // The desk caption: "AT THE DESK", with " · since <time>" when the chat says since when.
    bool atDesk() const;
    QString deskSinceText() const;

    static QString nothingToNameSentence() { return QStringLiteral("Nothing to name yet."); }
    static QString phoneFailedSentence()
    {
        return QStringLiteral(
            "Claude could not name it. Check the Claude API key in the keyring (account anthropic-api-key).");
    }

Q_SIGNALS:
    void changed();

private:
    void setNaming(bool naming);
    void setRenaming(bool renaming);
    void setTitle(const QString& title);
    // Shows text in "Couldn't rename" after the pause, then runs then.
    void showRenameErrorLater(const QString& text, std::function<void()> then = {});

    ChatRef& m_chat;
    ChatAlert* m_renameError = nullptr;
    bool m_naming = false;
    bool m_renaming = false;
    QString m_renameDraft;
};
