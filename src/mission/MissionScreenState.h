#pragma once

#include "mission/Mission.h"
#include "mission/TriagePlan.h"

#include <QObject>
#include <QString>

#include <optional>

// The one-shot fields of the Mission Control screen. Section views never run a job or start an
// agent themselves: they set one of these, and the handler the screen attached (plan confirmation,
// agent start, scan alert, triage-all alert, a sheet) takes it and clears it. Each setter announces
// only a real change, so a handler never runs for a value that was already there. Main thread.
class MissionScreenState : public QObject
{
    Q_OBJECT
public:
    // The plan the Mac gave for one chip; no plan when it gave none.
    struct PlanFor
    {
        Mission::Chip chip;
        std::optional<TriagePlan> plan;
        bool operator==(const PlanFor&) const = default;
    };

    using QObject::QObject;

    // A chip waiting for the user's confirmation.
    const std::optional<Mission::Chip>& billed() const { return m_billed; }
    void setBilled(const std::optional<Mission::Chip>& chip);
    const std::optional<PlanFor>& planFor() const { return m_planFor; }
    void setPlanFor(const std::optional<PlanFor>& plan);

    // The capture-folder row being filed, the folder/name typed for it, the row whose scan shows.
    const std::optional<Mission::IngestRow>& scanFile() const { return m_scanFile; }
    void setScanFile(const std::optional<Mission::IngestRow>& row);
    const QString& scanName() const { return m_scanName; }
    void setScanName(const QString& name);
    const std::optional<Mission::IngestRow>& scanView() const { return m_scanView; }
    void setScanView(const std::optional<Mission::IngestRow>& row);

    // The reply chip whose draft sheet is open.
    const std::optional<Mission::Chip>& drafting() const { return m_drafting; }
    void setDrafting(const std::optional<Mission::Chip>& chip);
    // The triage-all alert shows.
    bool triageAll() const { return m_triageAll; }
    void setTriageAll(bool shown);

    // A next action (or card: its note), a capture-folder note, a mail or text row handed to an
    // agent.
    const std::optional<Mission::Next>& agentFor() const { return m_agentFor; }
    void setAgentFor(const std::optional<Mission::Next>& next);
    const std::optional<Mission::IngestRow>& agentIngest() const { return m_agentIngest; }
    void setAgentIngest(const std::optional<Mission::IngestRow>& row);
    const std::optional<Mission::Row>& agentMessage() const { return m_agentMessage; }
    void setAgentMessage(const std::optional<Mission::Row>& row);

    // The quick-note sheet shows; the vault folder chooser is open; the Email section shows sent
    // mail instead of the inbox.
    bool quickNote() const { return m_quickNote; }
    void setQuickNote(bool shown);
    bool pickingVault() const { return m_pickingVault; }
    void setPickingVault(bool open);
    bool emailSent() const { return m_emailSent; }
    void setEmailSent(bool sent);

Q_SIGNALS:
    void billedChanged();
    void planForChanged();
    void scanFileChanged();
    void scanNameChanged();
    void scanViewChanged();
    void draftingChanged();
    void triageAllChanged();
    void agentForChanged();
    void agentIngestChanged();
    void agentMessageChanged();
    void quickNoteChanged();
    void pickingVaultChanged();
    void emailSentChanged();

private:
    std::optional<Mission::Chip> m_billed;
    std::optional<PlanFor> m_planFor;
    std::optional<Mission::IngestRow> m_scanFile;
    QString m_scanName;
    std::optional<Mission::IngestRow> m_scanView;
    std::optional<Mission::Chip> m_drafting;
    bool m_triageAll = false;
    std::optional<Mission::Next> m_agentFor;
    std::optional<Mission::IngestRow> m_agentIngest;
    std::optional<Mission::Row> m_agentMessage;
    bool m_quickNote = false;
    bool m_pickingVault = false;
    bool m_emailSent = false;
};
