/*
 * Takes one chip at a time from a confirmation request to a running job. setBilled stores the
 * chip, fetchPlan asks the agents for a plan where one is needed, and presentIfReady shows the
 * alert once nothing is awaited. Both setters end in presentIfReady, so chip and plan may change
 * in either order. The plan is stored together with its chip and is used only while the two match.
 * When the alert closes, confirmBilled runs first if the user agreed, then the chip and the plan
 * are cleared.
 */
#include "mission/PlanConfirmation.h"

#include "mission/MissionAgents.h"
#include "mission/MissionChipFlow.h"
#include "mission/MissionJob.h"
#include "mission/MissionScreenState.h"
#include "mission/MissionStore.h"
#include "ui/DialogFacade.h"

#include <QRegularExpression>

namespace {

const QString kCalendar = QStringLiteral("brain-calendar-add");
const QString kEmailTriage = QStringLiteral("brain-email-triage");
const QString kTextTriage = QStringLiteral("brain-imessage-triage-item");
const QString kNoteTriage = QStringLiteral("brain-triage-note");

} // namespace

PlanConfirmation::PlanConfirmation(MissionStore& store, MissionAgents& agents, MissionScreenState& state,
                                   MissionChipFlow& chips, QObject* parent)
    : QObject(parent), m_store(store), m_agents(agents), m_state(state), m_chips(chips)
{
    connect(&m_state, &MissionScreenState::confirmRequested, this,
            [this](const Mission::Chip& chip) { setBilled(chip); });
}

void PlanConfirmation::setBilled(const std::optional<Mission::Chip>& chip)
{
    if (m_billed == chip)
        return;
    m_billed = chip;
    // For a chip that needs no plan fetchPlan returns at once, and presentIfReady shows the alert
    // in this same call.
    fetchPlan();
    presentIfReady();
}

void PlanConfirmation::setPlanFor(const std::optional<PlanFor>& plan)
{
    if (m_planFor == plan)
        return;
    m_planFor = plan;
    presentIfReady();
}

const QSet<QString>& PlanConfirmation::planScripts()
{
    static const QSet<QString> scripts{kEmailTriage, kTextTriage, kNoteTriage};
    return scripts;
}

bool PlanConfirmation::needsPlan(const Mission::Chip& chip)
{
    // The calendar add needs a plan too but stays out of planScripts(), because its title, message
    // and way of running differ from the triage scripts.
    return planScripts().contains(chip.script) || chip.script == kCalendar;
}

bool PlanConfirmation::waitingForPlan() const
{
    if (!m_billed || !needsPlan(*m_billed))
        return false;
    // Only the chip is compared: an answer that brought no plan also ends the wait, while a plan
    // kept for another chip does not.
    return !(m_planFor && m_planFor->chip == *m_billed);
}

QString PlanConfirmation::waitText() const
{
    if (m_billed && m_billed->script == kCalendar)
        return QStringLiteral("Reading it for the event\u2026");
    return QStringLiteral("Reading it to plan the triage\u2026");
}

void PlanConfirmation::stopWaiting()
{
    // The chip goes first. Clearing the plan while the chip was still set could make
    // waitingForPlan() true again.
    setBilled(std::nullopt);
    setPlanFor(std::nullopt);
}

void PlanConfirmation::fetchPlan()
{
    const std::optional<Mission::Chip> chip = m_billed;
    if (!chip || !needsPlan(*chip) || (m_planFor && m_planFor->chip == *chip))
        return;
    // The chip is captured by value, since m_billed may hold another chip, or none, by the time
    // the answer comes.
    m_agents.plan(*chip, [this, chip = *chip](const std::optional<TriagePlan>& plan) {
        // An answer for a chip the user cancelled or moved on from is dropped.
        if (m_billed == chip)
            setPlanFor(PlanFor{chip, plan});
    });
}

void PlanConfirmation::presentIfReady()
{
    const bool waiting = waitingForPlan();
    // Signals only a real change, and does so before the alert opens, so listeners learn that the
    // wait is over first.
    if (waiting != m_waiting) {
        m_waiting = waiting;
        Q_EMIT waitingChanged();
    }
    const std::optional<Mission::Chip> chip = m_billed;
    // m_alertShown keeps a second alert from opening when a setter runs while one is up.
    if (!chip || waiting || m_alertShown)
        return;
    // Set before the call, so that the reset in the callback comes last even if the answer arrives
    // during showAlert.
    m_alertShown = true;
    DialogFacade::Alert alert{planTitle(*chip),
                              planMessage(*chip),
                              {{capitalizedWords(chip->label), DialogFacade::Role::normal},
                               {QStringLiteral("Cancel"), DialogFacade::Role::cancel}}};
    DialogFacade::shared().showAlert(alert, this, [this, chip = *chip](int index) {
        // Confirming starts the job before the alert's state goes.
        if (index == 0)
            confirmBilled(chip);
        // Lowered before the setters below, which call presentIfReady. The chip is cleared before
        // the plan, as in stopWaiting, so the wait does not start again for a moment.
        m_alertShown = false;
        setBilled(std::nullopt);
        setPlanFor(std::nullopt);
    });
}

QString PlanConfirmation::planTitle(const Mission::Chip& chip) const
{
    if (chip.script == kCalendar)
        return QStringLiteral("Add to Calendar?");
    if (planScripts().contains(chip.script)) {
        // Without a plan for exactly this chip the title falls back to asking whether to triage
        // anyway.
        if (m_planFor && m_planFor->chip == chip && m_planFor->plan)
            return m_planFor->plan->title + QLatin1Char('?');
        return QStringLiteral("Triage it anyway?");
    }
    return capitalizedWords(chip.label) + QLatin1Char('?');
}

QString PlanConfirmation::planMessage(const Mission::Chip& chip) const
{
    const std::optional<TriagePlan> plan =
        m_planFor && m_planFor->chip == chip ? m_planFor->plan : std::nullopt;
    if (chip.script == kCalendar) {
        // A plan without a payload counts as an event that could not be read, so the message shows
        // the chip's own text instead.
        if (plan && plan->payload)
            return plan->what;
        QStringList pieces;
        const QStringList all = chip.text.split(u'|');
        // The limit of four counts the empty pieces too: "Lunch|Friday||Cafe|x" gives Lunch,
        // Friday and Cafe on three lines, and x is left out.
        for (qsizetype i = 0; i < all.size() && i < 4; ++i) {
            if (!all[i].isEmpty())
                pieces.append(all[i]);
        }
        return QStringLiteral("The home base could not read the event. Adding the rules' guess:\n\n") +
               pieces.join(u'\n');
    }
    if (!planScripts().contains(chip.script)) {
        // A billed chip outside the plan scripts is described by its row; if the feed no longer
        // holds that row, the message is empty.
        const std::optional<Mission::Row> r = row(chip);
        return r ? rowSummary(*r) : QString();
    }
    QString head;
    QString closing;
    if (chip.script == kEmailTriage) {
        const std::optional<Mission::Row> r = row(chip);
        head = QStringLiteral("Email from ") + (r ? r->title : QStringLiteral("this sender"));
        // The prefix of the chip's text tells the account, and with it which closing sentence is
        // true for this email.
        closing = chip.text.startsWith(QLatin1StringView("icloud:"))
                      ? QStringLiteral("The email moves to In Brain in iCloud Mail, marked read.")
                      : QStringLiteral("The email is labeled In Brain in Gmail, archived, marked read.");
    } else if (chip.script == kTextTriage) {
        const std::optional<Mission::Row> r = row(chip);
        head = QStringLiteral("Texts with ") + (r ? r->title : QStringLiteral("this thread"));
        closing = QStringLiteral("The thread is marked read.");
    } else {
        std::optional<QString> name;
        // A note's chip carries a path. The ingest row with the same path gives the display name,
        // if the feed has one.
        if (const std::optional<Mission>& m = m_store.mission()) {
            for (const Mission::IngestRow& item : m->today.ingest.rows) {
                if (item.path == chip.text) {
                    name = item.name;
                    break;
                }
            }
        }
        // Otherwise the name comes from the last non-empty piece of the path: "0 Ingest/idea.md"
        // becomes "idea", and a trailing slash does not matter.
        if (!name) {
            QString last;
            for (const QString& piece : chip.text.split(u'/')) {
                if (!piece.isEmpty())
                    last = piece;
            }
            name = last.remove(QStringLiteral(".md"));
        }
        head = *name;
        closing = QStringLiteral("The note leaves 0 Ingest.");
    }
    if (plan)
        return head + QStringLiteral("\n\n") + plan->what + QStringLiteral("\n\n") + closing;
    return head + QStringLiteral(
                      "\n\nThe home base could not work out a plan. Claude will pick a home when it runs.");
}

std::optional<Mission::Row> PlanConfirmation::row(const Mission::Chip& chip) const
{
    const std::optional<Mission>& m = m_store.mission();
    if (!m)
        return std::nullopt;
    // Email rows are searched before messages, and the first row holding an equal chip wins. It is
    // returned as a copy, so it does not depend on the feed staying loaded.
    for (const QList<Mission::Row>* rows : {&m->email, &m->messages}) {
        for (const Mission::Row& r : *rows) {
            if (r.buttons.contains(chip))
                return r;
        }
    }
    return std::nullopt;
}

QString PlanConfirmation::rowSummary(const Mission::Row& row)
{
    return row.title + QStringLiteral(": ") + planRowExcerpt(row);
}

QString PlanConfirmation::planRowExcerpt(const std::optional<Mission::Row>& row)
{
    if (!row)
        return QString();
    QString first;
    for (const QString& line : row->text.split(QRegularExpression(QStringLiteral("\\r\\n|\\r|\\n")))) {
        // Only a line of no characters is skipped; one made of spaces counts as text and is taken.
        if (!line.isEmpty()) {
            first = line;
            break;
        }
    }
    // Counted in characters as the reader sees them, so a cut never splits one.
    if (first.size() > 120) {
        // Sizes here are UTF-16 units. A line of 120 stays whole; one of 121 becomes 119 plus the
        // ellipsis. If the last kept unit is the first half of a surrogate pair, the cut moves
        // back to 118 so no half remains.
        qsizetype cut = 119;
        if (first.at(cut - 1).isHighSurrogate())
            --cut;
        first = first.left(cut) + QStringLiteral("\u2026");
    }
    QStringList parts;
    if (!row->when.isEmpty())
        parts.append(row->when);
    if (!first.isEmpty())
        parts.append(first);
    return parts.join(u'\n');
}

void PlanConfirmation::confirmBilled(const Mission::Chip& chip)
{
    // Reads m_planFor, so this has to run before the plan is cleared. A plan stored for another
    // chip is ignored.
    const std::optional<TriagePlan> plan =
        m_planFor && m_planFor->chip == chip ? m_planFor->plan : std::nullopt;
    if (chip.script == kCalendar) {
        // A calendar add runs with the chip unchanged; what the plan found travels beside it in
        // the extras, which stay at their defaults without a plan.
        MissionJobs::ActionExtras extras;
        if (plan) {
            extras.home = plan->homePath;
            extras.plan = plan->what;
        }
        m_chips.runChip(chip, extras);
        return;
    }
    Mission::Chip run = chip;
    // The payload replaces the text in a copy, because the chip itself is what the stored plan and
    // the feed rows are matched by. Without a payload the original text runs.
    if (plan && plan->payload)
        run.text = *plan->payload;
    m_chips.runChip(run);
}
