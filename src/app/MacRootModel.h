#pragma once

#include "app/MacCommands.h"
#include "core/MissionSection.h"
#include "main/ShellBindings.h"
#include "mission/Connector.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>

#include <optional>

class ConnectorHealthStore;
class KeyValueStore;

// The main window's root: the sidebar of Mission Control screens beside the window's content.
// Holds the selected screen, the sidebar's badge counts and the settings flag (shared with the
// content through bindings()), works out the sidebar's order from the pinned screens and the
// missing sources, keeps the "Go" menu's labels in step, and answers the menu commands that pick a
// screen, open the settings or start a search. Starts afresh with each main window. Main thread.
class MacRootModel : public QObject
{
    Q_OBJECT
public:
    // The delay before the search field of the screen shown takes the focus.
    static constexpr std::chrono::milliseconds kFocusSearchDelay{400};

    MacRootModel(MacCommands& commands, ConnectorHealthStore& health, QObject* parent = nullptr);
    // Over the app's shared hub and connector health.
    explicit MacRootModel(QObject* parent = nullptr);

    ShellBindings& bindings() const { return *m_bindings; }

    MissionSection selection() const { return m_bindings->selection(); }
    // Choosing a row; a deselection (nothing) is ignored, so one screen is always selected.
    void select(std::optional<MissionSection> section);
    bool settingsOpen() const { return m_bindings->settingsOpen(); }
    void openSettings() { m_bindings->setSettingsOpen(true); }
    // The badge of a row: the count when it is 1 or more.
    std::optional<int> badge(MissionSection section) const;

    // "missionBarTiles" through the synced preferences ("" when absent or not text), and
    // "missionMissing" from the standard defaults only ("" when absent).
    static QString pinnedRaw();
    static QString missingRaw();
    // The sidebar's rows: the pinned screens that are visible, in pinned order, then the other
    // visible screens in their own order.
    QList<MissionSection> sections() const { return m_sections; }
    static QList<MissionSection> sectionsFor(const QString& pinned, const QString& missing);

    // The connectors' pills: how many are connected and failing, once there is a report.
    const std::optional<ConnectorHealth>& connectorHealth() const;
    // "<connected> connected, <failing> failing": the pills' help text and accessible name.
    static QString connectorSummary(const ConnectorHealth& health);

    // The view came on screen: the "Go" menu gets the sidebar's titles.
    void viewShown();
    void handle(const MacCommands::Action& action);

Q_SIGNALS:
    void selectionChanged(MissionSection section);
    void badgesChanged();
    void settingsOpenChanged(bool open);
    void sectionsChanged();
    void connectorHealthChanged();

private:
    void recompute();
    void publishLabels();

    MacCommands& m_commands;
    ConnectorHealthStore& m_health;
    ShellBindings* m_bindings = nullptr;
    QList<MissionSection> m_sections;
    bool m_shown = false;
};
