#pragma once

#include "core/MissionSection.h"

#include <QObject>

#include <optional>

// What the main window asks the Mission Control screen to do next: show a section, or open its
// quick-note sheet. The value is set first and the signal sent after, so a screen that is not up
// yet takes the value when it comes on screen, and one that is up takes it on the signal. Taking
// a value resets it. One for the process; main thread only.
class MissionControlHandOff : public QObject
{
    Q_OBJECT
public:
    static MissionControlHandOff& shared();

    std::optional<MissionSection> pendingSection() const { return m_pendingSection; }
    bool pendingQuickNote() const { return m_pendingQuickNote; }

    // Sets the section, then sends missionOpenSection().
    void openSection(MissionSection section);
    // Sets the quick-note flag, then sends missionQuickNote().
    void openQuickNote();

    // The screen's side: the value, reset to none / false.
    std::optional<MissionSection> takePendingSection();
    bool takePendingQuickNote();

    // Back to nothing pending, so a test starts clean.
    void resetForTesting();

Q_SIGNALS:
    void missionOpenSection();
    void missionQuickNote();

private:
    MissionControlHandOff() = default;

    std::optional<MissionSection> m_pendingSection;
    bool m_pendingQuickNote = false;
};
