#pragma once

#include <QIcon>
#include <QObject>
#include <QPointer>
#include <QString>

class MenuPanel;
class MenuPanelModel;
class MenuPanelMenu;
class QMenu;
class QSystemTrayIcon;
class QWidget;

// The app's icon in the desktop's tray, for the app's whole life. Its symbol follows the home
// base: slashed antenna while unreachable, antenna in a filled circle while chats are working,
// plain antenna otherwise. A click pops up the panel beside the icon; the context menu offers the
// same actions for trays that only show menus.
class TrayIcon : public QObject
{
    Q_OBJECT
public:
    explicit TrayIcon(MenuPanelModel& model, QObject* parent = nullptr);
    ~TrayIcon() override;

    static QString symbolName(bool reachable, bool hasActiveChats);
    // The picture for the tray: the symbol on a small dark tile, so it reads on light and dark
    // panels alike. Each size is drawn when first asked for, so making the icon costs nothing at
    // start (trays that receive the picture over D-Bus ask for these concrete sizes).
    static QIcon iconFor(const QString& symbol);
    // The app's own picture for its windows: the antenna on the same tile, offered in two sizes
    // (window managers scale), since a window hands every offered size over when it is made.
    static QIcon appIcon();
    // Whether the desktop shows tray icons at all.
    static bool isSystemTrayAvailable();

    QString symbol() const { return m_symbol; }
    QSystemTrayIcon* systemTrayIcon() const { return m_tray; }

    // Pops the panel up near the tray icon (or the pointer when the tray says nothing of where
    // its icon is), or hides it when it is already up.
    void togglePanel();
    void showPanel();
    void hidePanel();
    bool isPanelVisible() const;
    // The panel, made on first use.
    MenuPanel* panel();

private:
    void update();

    MenuPanelModel& m_model;
    QSystemTrayIcon* m_tray = nullptr;
    QMenu* m_menu = nullptr;
    QPointer<QWidget> m_popup;
    MenuPanel* m_panel = nullptr;
    QString m_symbol;
};
