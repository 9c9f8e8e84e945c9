/*
 * Builds the agent, plan and run requests of Mission Control and decodes their answers. Path,
 * ingest and query starts share startAgentWith() and go to the main base, while a message start
 * picks the Mac its row belongs to and reports which base took it. Requests go through the feed's
 * request object, except plan(), which sends directly. Results arrive in callbacks, with nullopt
 * standing for a failed start or plan.
 */
#include "mission/MissionAgents.h"

#include "core/CloudPrefs.h"
#include "core/Json.h"
#include "main/BaseRequest.h"
#include "mission/MissionStore.h"

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The synced setting that lets new agent chats run tools without asking.
QJsonObject withApproval(QJsonObject body)
{
    // With the setting off the key is left out altogether rather than sent with another value. The
    // body is a copy, so the caller's object stays as it was.
    if (CloudPrefs::boolean(QStringLiteral("defaultAutoMode"), false))
        body.insert(QStringLiteral("approval"), QStringLiteral("auto"));
    return body;
}

} // namespace

MissionAgents::MissionAgents(MissionStore& feed, QObject* parent) : QObject(parent), m_feed(feed) {}

std::optional<MissionAgents::AgentStart> MissionAgents::AgentStart::fromJson(const QJsonObject& object)
{
    // Two readers are needed because the id sits inside the nested "session" object: {"session":
    // {"id": "a1"}, "prompt": "Hi"} gives sessionId "a1" and prompt "Hi". A failure in either
    // reader rejects the whole reply, so no half-filled start gets out.
    JsonReader r(object);
    const QJsonObject session = r.object(QLatin1StringView("session"));
    AgentStart start;
    start.prompt = r.string(QLatin1StringView("prompt"));
    if (!r.ok())
        return std::nullopt;
    JsonReader s(session);
    start.sessionId = s.string(QLatin1StringView("id"));
    if (!s.ok())
        return std::nullopt;
    return start;
}

void MissionAgents::startAgentWith(const QJsonObject& body, std::chrono::milliseconds timeout,
                                   std::function<void(const std::optional<AgentStart>&)> done)
{
    const BaseRequest request = BaseRequest::post(QStringLiteral("/mission/agent"), body, timeout);
    m_feed.requests().send(this, m_feed.base(), request,
                           [done = std::move(done)](const MissionRequests::Answer& answer) {
                               // A missing body and a body that does not decode both end as
                               // nullopt, so callers have one failure case to handle.
                               done(answer.body ? Json::decode<AgentStart>(*answer.body) : std::nullopt);
                           });
}

void MissionAgents::startAgentForPath(const QString& path,
                                      std::function<void(const std::optional<AgentStart>&)> done)
{
    startAgentWith(withApproval({{QStringLiteral("path"), path}}), 15s, std::move(done));
}

void MissionAgents::startAgentForIngest(const Mission::IngestRow& row,
                                        std::function<void(const std::optional<AgentStart>&)> done)
{
    startAgentWith(withApproval({{QStringLiteral("ingest"), row.path}}), 15s, std::move(done));
}

void MissionAgents::startAgentForQuery(const QString& query,
                                       std::function<void(const std::optional<AgentStart>&)> done)
{
    startAgentWith(withApproval({{QStringLiteral("query"), query}}), 30s, std::move(done));
}

void MissionAgents::startAgentForMessage(const Mission::Row& row,
                                         std::function<void(const std::optional<MessageAgentStart>&)> done)
{
    // One chip whose script begins with "brain-imessage" makes the row a text; without one it
    // counts as mail. The result decides both the target Mac and the "kind" that is sent.
    const bool text = std::any_of(row.buttons.cbegin(), row.buttons.cend(), [](const Mission::Chip& c) {
        return c.script.startsWith(QLatin1StringView("brain-imessage"));
    });
    // The list's own Mac comes first and the main base is the fallback. The target stays empty
    // when neither is set.
    const std::optional<HomeBase> target = text ? (m_feed.textBase() ? m_feed.textBase() : m_feed.base())
                                                : (m_feed.mailBase() ? m_feed.mailBase() : m_feed.base());
    // The reference is the text of the first chip that is not a calendar add. For chips
    // [brain-calendar-add "x", brain-imessage "y"] it is "y"; a row with no chips, or with
    // calendar adds alone, keeps row.id.
    QString ref = row.id;
    for (const Mission::Chip& c : row.buttons) {
        if (c.script != QLatin1StringView("brain-calendar-add")) {
            ref = c.text;
            break;
        }
    }
    // Never with automatic approval: someone else's words would steer an agent that runs tools
    // without asking.
    const QJsonObject body{
        {QStringLiteral("message"),
         QJsonObject{{QStringLiteral("ref"), ref},
                     {QStringLiteral("kind"), text ? QStringLiteral("text") : QStringLiteral("email")},
                     {QStringLiteral("title"), row.title}}}};
    const BaseRequest request = BaseRequest::post(QStringLiteral("/mission/agent"), body, 60s);
    m_feed.requests().send(this, target, request,
                           [this, target, done = std::move(done)](const MissionRequests::Answer& answer) {
                               const std::optional<AgentStart> start =
                                   answer.body ? Json::decode<AgentStart>(*answer.body) : std::nullopt;
                               // The target check also protects the dereference of target->id
                               // below.
                               if (!start || !target) {
                                   done(std::nullopt);
                                   return;
                               }
                               MessageAgentStart out{*start, std::nullopt};
                               // The main base is read again when the answer arrives. With main
                               // base A, a chat taken by B reports B and one taken by A reports
                               // none; if there is no main base by then, the target is reported.
                               if (!m_feed.base() || target->id != m_feed.base()->id)
                                   out.base = target;
                               done(out);
                           });
}

void MissionAgents::plan(const Mission::Chip& chip,
                         std::function<void(const std::optional<TriagePlan>&)> done)
{
    const std::optional<HomeBase> target = m_feed.home(chip);
    // Without a reachable target, done runs before plan() returns, so callers must be ready for an
    // immediate callback.
    if (!target || !target->url(QStringLiteral("/mission/plan"))) {
        done(std::nullopt);
        return;
    }
    // Asked directly: a failed plan sets no error, the confirmation just shows no plan.
    const BaseRequest request = BaseRequest::post(
        QStringLiteral("/mission/plan"),
        QJsonObject{{QStringLiteral("script"), chip.script}, {QStringLiteral("text"), chip.text}}, 75s);
    sendToBase(*target, request, this, [done = std::move(done)](const BaseAnswer& answer) {
        // Only a 200 is decoded; another status gives no plan.
        done(answer.answeredWith(200) ? TriagePlan::decode(answer.response.body) : std::nullopt);
    });
}

void MissionAgents::run(const QString& action, std::function<void()> done)
{
    const BaseRequest request = BaseRequest::post(QStringLiteral("/mission/run"),
                                                  QJsonObject{{QStringLiteral("action"), action}}, 15s);
    m_feed.requests().send(this, m_feed.base(), request,
                           [this, action, done = std::move(done)](const MissionRequests::Answer& answer) {
                               // The notice is set on success alone, but done runs after a failure
                               // too, so a caller waiting on it is released either way.
                               if (answer.ok())
                                   m_feed.setNotice(QStringLiteral("Started ") + action +
                                                    QStringLiteral(" on the home base."));
                               if (done)
                                   done();
                           });
}
