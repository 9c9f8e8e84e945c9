#pragma once

#include "mission/Mission.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

class MissionAgents;
class MissionChipFlow;
class MissionScreenState;
class MissionStore;

// Billed chips and calendar adds are confirmed before they run. For the three triage scripts and
// the calendar add the Mac is first asked what it would do (a plan); while that answer is out the
// screen shows a waiting card, then the alert describes the plan. Any other billed chip is
// described by its row at once. Confirming runs the chip through the chip flow (for a triage chip
// with the plan's payload as its text; for a calendar add with the plan's home and text).
// Watches the screen's `billed` and `planFor`; the alert goes through the dialog facade.
class PlanConfirmation : public QObject
{
    Q_OBJECT
public:
    PlanConfirmation(MissionStore& store, MissionAgents& agents, MissionScreenState& state,
                     MissionChipFlow& chips, QObject* parent = nullptr);

    // "brain-email-triage", "brain-imessage-triage-item", "brain-triage-note".
    static const QSet<QString>& planScripts();

    // A plan is needed for the chip in `billed` and has not come yet: the waiting card shows.
    bool waitingForPlan() const;
    // The card's line: "Reading it for the event…" for a calendar add, else "Reading it to plan the
    // triage…".
    QString waitText() const;
    // The card's Cancel: nothing waits any more (the request's answer is dropped when it comes).
    void stopWaiting();

    QString planTitle(const Mission::Chip& chip) const;
    QString planMessage(const Mission::Chip& chip) const;
    // The feed's mail or message row that holds the chip (all four fields equal).
    std::optional<Mission::Row> row(const Mission::Chip& chip) const;
    // The row's title, ": ", then its excerpt.
    static QString rowSummary(const Mission::Row& row);
    // The row's `when` and the first non-empty line of its text (cut to 119 characters and "…"
    // past 120), the non-empty ones on two lines; empty without a row.
    static QString planRowExcerpt(const std::optional<Mission::Row>& row);

    // The confirm button's action.
    void confirmBilled(const Mission::Chip& chip);

Q_SIGNALS:
    void waitingChanged();

private:
    void fetchPlan();
    void presentIfReady();
    static bool needsPlan(const Mission::Chip& chip);

    MissionStore& m_store;
    MissionAgents& m_agents;
    MissionScreenState& m_state;
    MissionChipFlow& m_chips;
    bool m_alertShown = false;
    bool m_waiting = false;
};
