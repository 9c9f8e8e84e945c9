#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

class MenuPanelModel;
class QAction;
class QCheckBox;
class QLabel;
class QMenu;
class QPushButton;

// The tray panel: one column, 280 points wide, showing the home base's state and offering its
// actions as text rows. Keeps the desktop's own look in both themes. Renders MenuPanelModel and
// forwards clicks to it; it never closes itself (the window hosting it decides).
class MenuPanel : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kWidth = 280;
    static constexpr int kInset = 14;
    static constexpr int kSpacing = 10;

    explicit MenuPanel(MenuPanelModel& model, QWidget* parent = nullptr);

    MenuPanelModel& model() const { return m_model; }
    // Reads the model again (also done on every change and whenever the panel is shown, since the
    // pairing link is asked afresh each time the panel is drawn).
    void refresh();

Q_SIGNALS:
    // A row other than the toggle was clicked; sent before its action runs, so that a popup host
    // can step aside before a window or an alert opens.
    void aboutToAct();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QPushButton* addButton(const QString& title, bool semibold, void (MenuPanelModel::*action)());
    QLabel* addCaption(QWidget* parent);

    MenuPanelModel& m_model;
    QLabel* m_dot = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_statusWord = nullptr;
    QLabel* m_relay = nullptr;
    QLabel* m_chats = nullptr;
    QList<QLabel*> m_chatLines;
    QPushButton* m_setUp = nullptr;
    QPushButton* m_pair = nullptr;
    QPushButton* m_restart = nullptr;
    QPushButton* m_changeVault = nullptr;
    QCheckBox* m_openAtLogin = nullptr;
    QLabel* m_loginProblem = nullptr;
    QLabel* m_quitNote = nullptr;
};

// The same actions as a menu: the tray icon's context menu (for trays that only offer a menu),
// and the main window's "Home Base" menu where the desktop has no tray. Filled afresh each time
// the menu opens, so it always shows the current state.
class MenuPanelMenu : public QObject
{
    Q_OBJECT
public:
    enum class Variant
    {
        // "Show Status…", "Open Dunmere", the actions, "Quit Dunmere".
        tray,
        // The state as a line, then the actions (the window has its own quit command).
        mainWindow,
    };

    MenuPanelMenu(MenuPanelModel& model, QMenu* menu, Variant variant);

    void rebuild();

Q_SIGNALS:
    void panelRequested();

private:
    MenuPanelModel& m_model;
    QPointer<QMenu> m_menu;
    Variant m_variant;
};
