#pragma once

#include "mission/Mission.h"
#include "mission/TriagePlan.h"

#include <QObject>
#include <QString>

#include <optional>

// The one-shot fields and requests of the Mission Control screen. Section views never run a job or
// start an agent themselves: they set one of these fields, and the handler the screen attached (plan
// confirmation, a sheet) takes it and clears it; or they send one of the requests (an agent start,
// the scan alert, the triage-all alert) up to the handler the screen attached. Each setter announces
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

    // The folder/name typed for the capture-folder row being filed, the row whose scan shows.
    const QString& scanName() const { return m_scanName; }
    void setScanName(const QString& name);
    const std::optional<Mission::IngestRow>& scanView() const { return m_scanView; }
    void setScanView(const std::optional<Mission::IngestRow>& row);

    // The reply chip whose draft sheet is open.
    const std::optional<Mission::Chip>& drafting() const { return m_drafting; }
    void setDrafting(const std::optional<Mission::Chip>& chip);
    // The quick-note sheet shows; the vault folder chooser is open; the Email section shows sent
    // mail instead of the inbox.
    bool quickNote() const { return m_quickNote; }
    void setQuickNote(bool shown);
    bool pickingVault() const { return m_pickingVault; }
    void setPickingVault(bool open);
    bool emailSent() const { return m_emailSent; }
    void setEmailSent(bool sent);

Q_SIGNALS:
    // Requests up to the screen: a next action (or card: its note), a capture-folder note, a mail or
    // text row handed to an agent; a capture-folder row to file (the scan alert); the whole capture
    // folder to triage (its alert).
    void agentForRequested(const Mission::Next& next);
    void agentIngestRequested(const Mission::IngestRow& row);
    void agentMessageRequested(const Mission::Row& row);
    void scanFileRequested(const Mission::IngestRow& row);
    void triageAllRequested();

    void billedChanged();
    void planForChanged();
    void scanViewChanged();
    void draftingChanged();
    void quickNoteChanged();
    void pickingVaultChanged();
    void emailSentChanged();

private:
    std::optional<Mission::Chip> m_billed;
    std::optional<PlanFor> m_planFor;
    QString m_scanName;
    std::optional<Mission::IngestRow> m_scanView;
    std::optional<Mission::Chip> m_drafting;
    bool m_quickNote = false;
    bool m_pickingVault = false;
    bool m_emailSent = false;
};
