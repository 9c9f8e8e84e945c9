#pragma once

#include "app/MacCommands.h"

#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

class QAction;
class QMenu;

// The menu items that send MacCommands actions: "New Chat" and "Settings…" in the File menu, and
// the "Go" menu with one item per Mission Control screen (the first nine on Ctrl+1 to Ctrl+9)
// followed by "Back", "Search", "Refresh" and "Reload". Every item has an access key. The "Go" menu
// is rebuilt whenever the section labels change.
class MacAppCommands : public QObject
{
    Q_OBJECT
public:
    struct Item
    {
        QString title;
        QKeySequence shortcut;
        MacCommands::Action action;
        // The key is the focused screen's own (F5 on a list): the item shows it, and the key goes
        // to the screen rather than to the menu.
        bool keyOfScreen = false;

        bool operator==(const Item&) const = default;
    };

    static constexpr int kMaxSections = 9;

    static Item newChatItem();
    static Item settingsItem();
    // One item per label, the first nine with Ctrl+1 to Ctrl+9.
    static QList<Item> sectionItems(const QStringList& labels);
    // "Back" (Alt+Left), "Search", "Refresh" (F5) and "Reload", after a divider.
    static QList<Item> trailingGoItems();
    // The texts the "Go" menu shows for the screens and the trailing items, in that order, each with
    // its access key.
    static QStringList goTexts(const QStringList& labels);

    MacAppCommands(MacCommands& commands, QObject* parent = nullptr);

    // Adds "New Chat" and "Settings…" to a File menu.
    void addFileItems(QMenu* file);
    // Takes over the contents of the "Go" menu.
    void attachGoMenu(QMenu* go);

private:
    QAction* addItem(QMenu* menu, const Item& item, const QString& text);
    void rebuildGo();

    MacCommands& m_commands;
    QPointer<QMenu> m_go;
};
