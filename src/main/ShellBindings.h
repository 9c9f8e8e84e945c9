#pragma once

#include "core/MissionSection.h"

#include <QMap>
#include <QObject>

// The state the app shell's sidebar shares with the main window's content: the Mission Control
// screen chosen in the sidebar, the badge counts the sidebar shows, and the shell's flag that its
// settings are open. The shell owns it; the content reads and writes it as two-way bindings. Each
// setter announces only real changes. Main thread only.
class ShellBindings : public QObject
{
    Q_OBJECT
public:
    using Badges = QMap<MissionSection, int>;

    explicit ShellBindings(QObject* parent = nullptr) : QObject(parent) {}

    MissionSection selection() const { return m_selection; }
    void setSelection(MissionSection section);

    const Badges& badges() const { return m_badges; }
    void setBadges(const Badges& badges);

    bool settingsOpen() const { return m_settingsOpen; }
    void setSettingsOpen(bool open);

Q_SIGNALS:
    void selectionChanged(MissionSection section);
    void badgesChanged();
    void settingsOpenChanged(bool open);

private:
    MissionSection m_selection = MissionSection::today;
    Badges m_badges;
    bool m_settingsOpen = false;
};
