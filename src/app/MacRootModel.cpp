#include "app/MacRootModel.h"

#include "core/CloudPrefs.h"
#include "core/CloudStorage.h"
#include "mission/ConnectorHealthStore.h"
#include "platform/KeyValueStore.h"
#include "platform/Scheduler.h"

#include <QPointer>

namespace {

const QString kPinned = QStringLiteral("missionBarTiles");
const QString kMissing = QStringLiteral("missionMissing");

} // namespace

MacRootModel::MacRootModel(QObject* parent)
    : MacRootModel(MacCommands::shared(), ConnectorHealthStore::shared(), parent)
{}

MacRootModel::MacRootModel(MacCommands& commands, ConnectorHealthStore& health, QObject* parent)
    : QObject(parent), m_commands(commands), m_health(health)
{
    m_bindings = new ShellBindings(this);
    m_sections = sectionsFor(pinnedRaw(), missingRaw());

    connect(m_bindings, &ShellBindings::selectionChanged, this, &MacRootModel::selectionChanged);
    connect(m_bindings, &ShellBindings::badgesChanged, this, &MacRootModel::badgesChanged);
    connect(m_bindings, &ShellBindings::settingsOpenChanged, this, &MacRootModel::settingsOpenChanged);
    connect(&m_health, &ConnectorHealthStore::healthChanged, this, &MacRootModel::connectorHealthChanged);

    // The pinned list may change through the synced preferences or a local write; the missing list
    // is written into the standard defaults by the window's content.
    CloudStorage<QString>(kPinned, QString()).subscribe(this, [this] { recompute(); });
    connect(CloudPrefs::notifier(), &CloudPrefsNotifier::changed, this, [this] { recompute(); });
    connect(KeyValueStore::center(), &KeyValueStoreCenter::storeChanged, this,
            [this](KeyValueStore*, const QStringList& keys) {
                if (keys.contains(kPinned) || keys.contains(kMissing))
                    recompute();
            });
    connect(&m_commands, &MacCommands::actions, this, &MacRootModel::handle);
}

void MacRootModel::select(std::optional<MissionSection> section)
{
    if (section)
        m_bindings->setSelection(*section);
}

std::optional<int> MacRootModel::badge(MissionSection section) const
{
    const int count = m_bindings->badges().value(section, 0);
    if (count >= 1)
        return count;
    return std::nullopt;
}

QString MacRootModel::pinnedRaw()
{
    return CloudStorage<QString>(kPinned, QString()).value();
}

QString MacRootModel::missingRaw()
{
    return KeyValueStore::standard().string(kMissing).value_or(QString());
}

QList<MissionSection> MacRootModel::sectionsFor(const QString& pinned, const QString& missing)
{
    const QList<MissionSection> visible = visibleSections(missing);
    QList<MissionSection> result;
    for (MissionSection s : pinnedSections(pinned)) {
        if (visible.contains(s) && !result.contains(s))
            result.append(s);
    }
    for (MissionSection s : visible) {
        if (!result.contains(s))
            result.append(s);
    }
    return result;
}

const std::optional<ConnectorHealth>& MacRootModel::connectorHealth() const
{
    return m_health.health();
}

QString MacRootModel::connectorSummary(const ConnectorHealth& health)
{
    return tr("%1 connected, %2 failing").arg(health.connected).arg(health.failing);
}

void MacRootModel::viewShown()
{
    m_shown = true;
    publishLabels();
}

void MacRootModel::handle(const MacCommands::Action& action)
{
    switch (action.kind) {
    case MacCommands::Action::Kind::section:
        if (action.section >= 0 && action.section < m_sections.size())
            m_bindings->setSelection(m_sections.at(action.section));
        break;
    case MacCommands::Action::Kind::settings:
        m_bindings->setSettingsOpen(true);
        break;
    case MacCommands::Action::Kind::search: {
        const MissionSection shown = selection();
        if (shown != MissionSection::agents && shown != MissionSection::vault)
            m_bindings->setSelection(MissionSection::vault);
        // The screen now shown needs a moment to come up before its search field can take focus.
        QPointer<MacCommands> commands(&m_commands);
        Scheduler::shared().after(kFocusSearchDelay, this, [commands] {
            if (commands)
                commands->sendFocusSearch();
        });
        break;
    }
    case MacCommands::Action::Kind::newChat:
    case MacCommands::Action::Kind::reload:
    case MacCommands::Action::Kind::back:
    case MacCommands::Action::Kind::refresh:
        // The window's content answers these.
        break;
    }
}

void MacRootModel::recompute()
{
    const QList<MissionSection> next = sectionsFor(pinnedRaw(), missingRaw());
    if (next == m_sections)
        return;
    m_sections = next;
    Q_EMIT sectionsChanged();
    if (m_shown)
        publishLabels();
}

void MacRootModel::publishLabels()
{
    QStringList labels;
    for (MissionSection s : std::as_const(m_sections))
        labels.append(title(s));
    m_commands.setSectionLabels(labels);
}
