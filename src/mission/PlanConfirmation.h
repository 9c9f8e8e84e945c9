#pragma once

#include "mission/Mission.h"
#include "mission/TriagePlan.h"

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
// Takes the screen's confirmation requests and keeps the chip under confirmation and its plan; the
// alert goes through the dialog facade.
class PlanConfirmation : public QObject
{
    Q_OBJECT
public:
    PlanConfirmation(MissionStore& store, MissionAgents& agents, MissionScreenState& state,
                     MissionChipFlow& chips, QObject* parent = nullptr);

    // The plan the Mac gave for one chip; no plan when it gave none.
    struct PlanFor
    {
        Mission::Chip chip;
        std::optional<TriagePlan> plan;
        bool operator==(const PlanFor&) const = default;
    };

    // The chip waiting for the user's confirmation (asking again for it while it waits does
    // nothing), and the plan that came for it.
    const std::optional<Mission::Chip>& billed() const { return m_billed; }
    const std::optional<PlanFor>& planFor() const { return m_planFor; }

    // "brain-email-triage", "brain-imessage-triage-item", "brain-triage-note".
    static const QSet<QString>& planScripts();

    // A plan is needed for the chip under confirmation and has not come yet: the waiting card shows.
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
    void setBilled(const std::optional<Mission::Chip>& chip);
    void setPlanFor(const std::optional<PlanFor>& plan);
    void fetchPlan();
    void presentIfReady();
    static bool needsPlan(const Mission::Chip& chip);

    MissionStore& m_store;
    MissionAgents& m_agents;
    MissionScreenState& m_state;
    MissionChipFlow& m_chips;
    std::optional<Mission::Chip> m_billed;
    std::optional<PlanFor> m_planFor;
    bool m_alertShown = false;
    bool m_waiting = false;
};
