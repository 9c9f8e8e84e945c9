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
// the "Go" menu with one item per Mission Control screen (the first nine) followed by "Search" and
// "Reload". The "Go" menu is rebuilt whenever the section labels change.
class MacAppCommands : public QObject
{
    Q_OBJECT
public:
    struct Item
    {
        QString title;
        QKeySequence shortcut;
        MacCommands::Action action;

        bool operator==(const Item&) const = default;
    };

    static constexpr int kMaxSections = 9;

    static Item newChatItem();
    static Item settingsItem();
    // One item per label among the first nine, with Ctrl+1 to Ctrl+9.
    static QList<Item> sectionItems(const QStringList& labels);
    // "Search" and "Reload", after a divider.
    static QList<Item> trailingGoItems();

    MacAppCommands(MacCommands& commands, QObject* parent = nullptr);

    // Adds "New Chat" and "Settings…" to a File menu.
    void addFileItems(QMenu* file);
    // Takes over the contents of the "Go" menu.
    void attachGoMenu(QMenu* go);

private:
    QAction* addItem(QMenu* menu, const Item& item);
    void rebuildGo();

    MacCommands& m_commands;
    QPointer<QMenu> m_go;
};
