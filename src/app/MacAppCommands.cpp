#include "app/MacAppCommands.h"

#include "ui/Mnemonics.h"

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
    for (int i = 0; i < labels.size(); ++i)
        items.append({labels[i], i < kMaxSections ? ctrl(Qt::Key_1 + i) : QKeySequence(),
                      MacCommands::Action::goToSection(i)});
    return items;
}

QList<MacAppCommands::Item> MacAppCommands::trailingGoItems()
{
    using Kind = MacCommands::Action::Kind;
    return {
        {QStringLiteral("Back"), QKeySequence(QKeyCombination(Qt::AltModifier, Qt::Key_Left)),
         MacCommands::Action::of(Kind::back)},
        {QStringLiteral("Search"), ctrl(Qt::Key_K), MacCommands::Action::of(Kind::search)},
        {QStringLiteral("Refresh"), QKeySequence(Qt::Key_F5), MacCommands::Action::of(Kind::refresh), true},
        {QStringLiteral("Reload"), ctrl(Qt::Key_R), MacCommands::Action::of(Kind::reload)}};
}

QStringList MacAppCommands::goTexts(const QStringList& labels)
{
    // The fixed commands choose first, so their keys stay the same whatever screens are listed.
    QStringList titles;
    for (const Item& item : trailingGoItems())
        titles.append(item.title);
    const qsizetype fixed = titles.size();
    titles += labels;
    const QStringList marked = withMnemonics(titles);
    return marked.mid(fixed) + marked.first(fixed);
}

MacAppCommands::MacAppCommands(MacCommands& commands, QObject* parent) : QObject(parent), m_commands(commands)
{
    connect(&m_commands, &MacCommands::sectionLabelsChanged, this, &MacAppCommands::rebuildGo);
}

QAction* MacAppCommands::addItem(QMenu* menu, const Item& item, const QString& text)
{
    QAction* action = menu->addAction(text);
    action->setShortcut(item.shortcut);
    if (item.keyOfScreen)
        action->setShortcutContext(Qt::WidgetShortcut);
    const MacCommands::Action sent = item.action;
    connect(action, &QAction::triggered, this, [this, sent] { m_commands.send(sent); });
    return action;
}

void MacAppCommands::addFileItems(QMenu* file)
{
    addItem(file, newChatItem(), QStringLiteral("&New Chat"));
    addItem(file, settingsItem(), QStringLiteral("&Settings…"));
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
    const QStringList labels = m_commands.sectionLabels();
    const QStringList texts = goTexts(labels);
    qsizetype next = 0;
    for (const Item& item : sectionItems(labels))
        addItem(m_go, item, texts.at(next++));
    m_go->addSeparator();
    for (const Item& item : trailingGoItems())
        addItem(m_go, item, texts.at(next++));
}
