// Agent starts, triage plans and named actions.
#include "mission/MissionStore.h"

#include "core/CloudPrefs.h"
#include "core/Json.h"
#include "main/BaseRequest.h"

#include <chrono>

using namespace std::chrono_literals;

namespace {

// The synced setting that lets new agent chats run tools without asking.
QJsonObject withApproval(QJsonObject body)
{
    // The fallback is false, so unless the setting is on the body goes out with no approval key at
    // all, not with a value that refuses.
    if (CloudPrefs::boolean(QStringLiteral("defaultAutoMode"), false))
        body.insert(QStringLiteral("approval"), QStringLiteral("auto"));
    return body;
}

} // namespace

// Reads the prompt from the top level and the id from the nested session object. Each reader keeps
// its own state, so both are checked, and a failure in either gives none instead of a half-filled
// start.
std::optional<MissionStore::AgentStart> MissionStore::AgentStart::fromJson(const QJsonObject& object)
{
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

// The common path of the starts by path, ingest row and query, which go to the main base. A
// missing reply and one that does not decode both reach done as none. done is called unchecked, so
// it must not be empty.
void MissionStore::startAgentWith(const QJsonObject& body, std::chrono::milliseconds timeout,
                                  std::function<void(const std::optional<AgentStart>&)> done)
{
    BaseRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/mission/agent");
    request.body = body;
    request.timeout = timeout;
    perform(m_base, request, [done = std::move(done)](const std::optional<QByteArray>& reply) {
        done(reply ? Json::decode<AgentStart>(*reply) : std::nullopt);
    });
}

void MissionStore::startAgentForPath(const QString& path,
                                     std::function<void(const std::optional<AgentStart>&)> done)
{
    startAgentWith(withApproval({{QStringLiteral("path"), path}}), 15s, std::move(done));
}

void MissionStore::startAgentForIngest(const Mission::IngestRow& row,
                                       std::function<void(const std::optional<AgentStart>&)> done)
{
    startAgentWith(withApproval({{QStringLiteral("ingest"), row.path}}), 15s, std::move(done));
}

void MissionStore::startAgentForQuery(const QString& query,
                                      std::function<void(const std::optional<AgentStart>&)> done)
{
    startAgentWith(withApproval({{QStringLiteral("query"), query}}), 30s, std::move(done));
}

// Works out from the row's chips whether it is a text or an email, which picks both the Mac to ask
// and the kind sent along.
void MissionStore::startAgentForMessage(const Mission::Row& row,
                                        std::function<void(const std::optional<MessageAgentStart>&)> done)
{
    // One matching chip makes the whole row a text; a row without buttons counts as email.
    const bool text = std::any_of(row.buttons.cbegin(), row.buttons.cend(), [](const Mission::Chip& c) {
        return c.script.startsWith(QLatin1StringView("brain-imessage"));
    });
    // A source without a base of its own falls back to the main base, so the target is none only
    // when that is missing too.
    const std::optional<HomeBase> target =
        text ? (m_textBase ? m_textBase : m_base) : (m_mailBase ? m_mailBase : m_base);
    QString ref = row.id;
    // The first chip that is not a calendar one supplies the reference: with brain-calendar-add
    // followed by brain-email-archive, the second chip's text is sent. If no such chip exists, the
    // row's id stays.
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
    BaseRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/mission/agent");
    request.body = body;
    request.timeout = 60s;
    perform(target, request, [this, target, done = std::move(done)](const std::optional<QByteArray>& reply) {
        const std::optional<AgentStart> start = reply ? Json::decode<AgentStart>(*reply) : std::nullopt;
        if (!start || !target) {
            done(std::nullopt);
            return;
        }
        MessageAgentStart out{*start, std::nullopt};
        // The base is filled in only when the chat runs on a Mac other than the main base, so none
        // means the main one. The comparison uses the main base at the time of the reply, while
        // target is the one the request was made for.
        if (!m_base || target->id != m_base->id)
            out.base = target;
        done(out);
    });
}

void MissionStore::plan(const Mission::Chip& chip, std::function<void(const std::optional<TriagePlan>&)> done)
{
    const std::optional<HomeBase> target = home(chip);
    // Without a base or a usable address nothing is sent, and done runs before this method
    // returns.
    if (!target || !target->url(QStringLiteral("/mission/plan"))) {
        done(std::nullopt);
        return;
    }
    // Asked directly: a failed plan sets no error, the confirmation just shows no plan.
    BaseRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/mission/plan");
    request.body = QJsonObject{{QStringLiteral("script"), chip.script}, {QStringLiteral("text"), chip.text}};
    request.timeout = 75s;
    sendToBase(*target, request, this, [done = std::move(done)](const BaseAnswer& answer) {
        // Only status 200 is decoded; another 2xx also gives none.
        done(answer.answeredWith(200) ? TriagePlan::decode(answer.response.body) : std::nullopt);
    });
}

void MissionStore::run(const QString& action, std::function<void()> done)
{
    BaseRequest request;
    request.method = "POST";
    request.path = QStringLiteral("/mission/run");
    request.body = QJsonObject{{QStringLiteral("action"), action}};
    request.timeout = 15s;
    perform(m_base, request, [this, action, done = std::move(done)](const std::optional<QByteArray>& reply) {
        // The reply's content is not read: having one is enough for the notice. done runs either
        // way and is not told which it was.
        if (reply)
            setNotice(QStringLiteral("Started ") + action + QStringLiteral(" on the home base."));
        if (done)
            done();
    });
}
