#pragma once

#include <QMainWindow>
#include <QPointer>

class AboutWindow;
class EditMenu;
class MacAppCommands;
class MacCommands;
class MacWindowRoot;
class QMenu;
class MenuPanelModel;
class ShortcutsWindow;
class TerminalTargets;

// The app's main window ("main"): titled "Dunmere", 1120 × 760 when it opens, never smaller than
// 760 × 480, its content styled by the theme. It carries the menu bar: File ("New Chat",
// "Settings…", "Close Window", "Quit Dunmere"), Edit (on the focused field), "Go" (every Mission
// Control screen, "Back", "Search", "Refresh", "Reload"), where the desktop has no tray "Home Base"
// with the tray panel's actions, and Help ("Keyboard Shortcuts", "About Dunmere"); every menu and
// item has an access key. The window deletes itself when closed; the app makes a fresh one when
// asked for "main" again.
class MainWindow : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 1120;
    static constexpr int kDefaultHeight = 760;
    static constexpr int kMinWidth = 760;
    static constexpr int kMinHeight = 480;

    // homeBase, when given, adds the "Home Base" menu over it.
    explicit MainWindow(MenuPanelModel* homeBase = nullptr, QWidget* parent = nullptr);
    MainWindow(MacCommands& commands, MenuPanelModel* homeBase, QWidget* parent = nullptr);
    ~MainWindow() override;

    MacWindowRoot* root() const { return m_root; }
    // The window's content: the main screens' root view.
    QWidget* content() const { return m_content; }
    // Replaces the content, deleting the one before.
    void setContent(QWidget* content);
    TerminalTargets& terminalTargets() const { return *m_terminalTargets; }
    // Adds the "Home Base" menu over homeBase, last in the menu bar, or takes it away (nullptr).
    void setHomeBaseMenu(MenuPanelModel* homeBase);
    EditMenu* editMenu() const { return m_edit; }
    // Help's windows, opened or raised (one of each).
    ShortcutsWindow* showShortcuts();
    AboutWindow* showAbout();

Q_SIGNALS:
    void quitRequested();

private:
    void buildMenus(MacCommands& commands, MenuPanelModel* homeBase);

    MacWindowRoot* m_root = nullptr;
    QPointer<QWidget> m_content;
    MacAppCommands* m_commands = nullptr;
    QPointer<QMenu> m_homeBaseMenu;
    QPointer<QMenu> m_helpMenu;
    EditMenu* m_edit = nullptr;
    QPointer<ShortcutsWindow> m_shortcuts;
    QPointer<AboutWindow> m_about;
    TerminalTargets* m_terminalTargets = nullptr;
};
