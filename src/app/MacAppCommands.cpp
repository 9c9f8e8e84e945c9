#include "app/MacAppCommands.h"

#include <QAction>
#include <QMenu>

namespace {

QKeySequence ctrl(int key)
{
    return QKeySequence(QKeyCombination(Qt::ControlModifier, Qt::Key(key)));
}

} // namespace

MacAppCommands::Item MacAppCommands::newChatItem()
{
    return {QStringLiteral("New Chat"), ctrl(Qt::Key_N),
            MacCommands::Action::of(MacCommands::Action::Kind::newChat)};
}

MacAppCommands::Item MacAppCommands::settingsItem()
{
    return {QStringLiteral("Settings…"), ctrl(Qt::Key_Comma),
            MacCommands::Action::of(MacCommands::Action::Kind::settings)};
}

QList<MacAppCommands::Item> MacAppCommands::sectionItems(const QStringList& labels)
{
    QList<Item> items;
    for (int i = 0; i < labels.size() && i < kMaxSections; ++i)
        items.append({labels[i], ctrl(Qt::Key_1 + i), MacCommands::Action::goToSection(i)});
    return items;
}

QList<MacAppCommands::Item> MacAppCommands::trailingGoItems()
{
    return {{QStringLiteral("Search"), ctrl(Qt::Key_K),
             MacCommands::Action::of(MacCommands::Action::Kind::search)},
            {QStringLiteral("Reload"), ctrl(Qt::Key_R),
             MacCommands::Action::of(MacCommands::Action::Kind::reload)}};
}

MacAppCommands::MacAppCommands(MacCommands& commands, QObject* parent) : QObject(parent), m_commands(commands)
{
    connect(&m_commands, &MacCommands::sectionLabelsChanged, this, &MacAppCommands::rebuildGo);
}

QAction* MacAppCommands::addItem(QMenu* menu, const Item& item)
{
    // Screen titles are shown as written: "&" is not a mnemonic marker here.
    QString text = item.title;
    text.replace(u'&', QStringLiteral("&&"));
    QAction* action = menu->addAction(text);
    action->setShortcut(item.shortcut);
    const MacCommands::Action sent = item.action;
    connect(action, &QAction::triggered, this, [this, sent] { m_commands.send(sent); });
    return action;
}

void MacAppCommands::addFileItems(QMenu* file)
{
    addItem(file, newChatItem());
    addItem(file, settingsItem());
}

void MacAppCommands::attachGoMenu(QMenu* go)
{
    m_go = go;
    rebuildGo();
}

void MacAppCommands::rebuildGo()
{
    if (!m_go)
        return;
    m_go->clear();
    for (const Item& item : sectionItems(m_commands.sectionLabels()))
        addItem(m_go, item);
    m_go->addSeparator();
    for (const Item& item : trailingGoItems())
        addItem(m_go, item);
}
