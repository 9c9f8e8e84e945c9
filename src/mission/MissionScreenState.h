#pragma once

#include "mission/Mission.h"

#include <QObject>
#include <QString>

#include <optional>

// The fields and requests of the Mission Control screen. Section views never run a job or start an
// agent themselves: they send one of the requests (a confirmation, an agent start, the scan alert,
// the triage-all alert) up to the handler the screen attached, or set one of the fields a sheet
// shows. Each setter announces only a real change, so a handler never runs for a value that was
// already there. Main thread.
class MissionScreenState : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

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
    // Requests up to the screen: a billed chip or a calendar add to confirm before it runs (plan
    // confirmation); a next action (or card: its note), a capture-folder note, a mail or text row
    // handed to an agent; a capture-folder row to file (the scan alert); the whole capture folder to
    // triage (its alert).
    void confirmRequested(const Mission::Chip& chip);
    void agentForRequested(const Mission::Next& next);
    void agentIngestRequested(const Mission::IngestRow& row);
    void agentMessageRequested(const Mission::Row& row);
    void scanFileRequested(const Mission::IngestRow& row);
    void triageAllRequested();

    void scanViewChanged();
    void draftingChanged();
    void quickNoteChanged();
    void pickingVaultChanged();
    void emailSentChanged();

private:
    QString m_scanName;
    std::optional<Mission::IngestRow> m_scanView;
    std::optional<Mission::Chip> m_drafting;
    bool m_quickNote = false;
    bool m_pickingVault = false;
    bool m_emailSent = false;
};
