#pragma once

#include "ui/DialogFacade.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

class HomeBaseStatus;
class LoginItem;

// What the tray panel shows and does: the state of this computer's home base at a glance, and
// every action that concerns it. Holds no timers and does no networking: everything comes from
// the observed HomeBaseStatus, and every action opens one of the app's windows or calls the status
// object, the login item or the app. The panel widget, the tray's menu and the main window's
// "Home Base" menu all render this one model.
class MenuPanelModel : public QObject
{
    Q_OBJECT
public:
    // The login item is read once, now, for the toggle's first state.
    explicit MenuPanelModel(HomeBaseStatus& status, QObject* parent = nullptr);
    MenuPanelModel(HomeBaseStatus& status, LoginItem& loginItem, QObject* parent = nullptr);

    HomeBaseStatus& status() const { return m_status; }

    // Header: the dot is green while reachable, gray otherwise.
    bool reachable() const;
    QString name() const;
    // "Running", else the last problem, else "Checking…".
    QString statusWord() const;
    // "Not set up", "Connected" or "Not connected".
    QString relayText() const;
    // "<a> working · <b> open" while reachable, else "—".
    QString chatsText() const;
    // "· <title>" for the first three active chats.
    QStringList activeChatLines() const;

    bool setUpVisible() const;
    bool pairEnabled() const;
    bool restartEnabled() const;
    bool changeVaultVisible() const;
    QString quitNote() const;

    bool launchAtLogin() const { return m_launchAtLogin; }
    std::optional<QString> loginProblem() const { return m_loginProblem; }

    // The restart confirmation for the chats active now.
    DialogFacade::Alert restartAlert() const;
    static QString restartMessage(int activeChats);

    // Opens the window of that id ("main", "pair" or "setup") and brings the app forward.
    void showWindow(const QString& id);
    void openMain() { showWindow(QStringLiteral("main")); }
    void openSetup() { showWindow(QStringLiteral("setup")); }
    void openPair() { showWindow(QStringLiteral("pair")); }
    void changeVault() { showWindow(QStringLiteral("setup")); }
    void openLog();
    // Asks first; restarts only when the user chooses "Restart".
    void requestRestart();
    // Registers or unregisters the login item. On failure the problem is kept and the toggle goes
    // back to what the system reports.
    void setOpenAtLogin(bool on);
    void quit();

    // Menu texts, shared by every rendering of the panel.
    static QString openTitle() { return QStringLiteral("Open Dunmere"); }
    static QString setUpTitle() { return QStringLiteral("Set up this computer…"); }
    static QString pairTitle() { return QStringLiteral("Pair a phone…"); }
    static QString logTitle() { return QStringLiteral("Open the log"); }
    static QString restartTitle() { return QStringLiteral("Restart the home base…"); }
    static QString changeVaultTitle() { return QStringLiteral("Change the vault…"); }
    static QString openAtLoginTitle() { return QStringLiteral("Open at login"); }
    static QString quitTitle() { return QStringLiteral("Quit Dunmere"); }

Q_SIGNALS:
    // Anything shown may have changed.
    void changed();
    void windowRequested(const QString& id);
    void quitRequested();

private:
    HomeBaseStatus& m_status;
    LoginItem& m_loginItem;
    bool m_launchAtLogin = false;
    std::optional<QString> m_loginProblem;
};
