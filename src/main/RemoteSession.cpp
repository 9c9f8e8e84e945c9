#include "main/RemoteSession.h"

#include "core/Json.h"
#include "core/WireTime.h"

#include <QJsonArray>

namespace {

// A wire time as the app holds it. The millisecond number becomes seconds in floating point on the
// platform this was first written for; QDateTime keeps whole milliseconds, which is the same for
// every time a home base sends.
std::optional<QDateTime> timeFromMillis(std::optional<double> ms)
{
    if (!ms)
        return std::nullopt;
    const std::optional<qint64> whole = WireTime::millisFromNumber(*ms);
    if (!whole)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(*whole, Qt::UTC);
}

bool timeFits(std::optional<double> ms)
{
    return !ms || WireTime::millisFromNumber(*ms).has_value();
}

QJsonObject modelToJson(const ModelOption& m)
{
    QJsonObject o{{QStringLiteral("id"), m.id}, {QStringLiteral("label"), m.label}};
    if (m.kind)
        o.insert(QStringLiteral("kind"), *m.kind);
    if (m.effort)
        o.insert(QStringLiteral("effort"), *m.effort);
    if (m.effortDefault)
        o.insert(QStringLiteral("effortDefault"), *m.effortDefault);
    if (m.blurb)
        o.insert(QStringLiteral("blurb"), *m.blurb);
    return o;
}

} // namespace

std::optional<RemoteFollowUp> RemoteFollowUp::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    RemoteFollowUp f;
    f.at = r.number(QLatin1StringView("at"));
    f.text = r.string(QLatin1StringView("text"));
    if (!r.ok() || !timeFits(f.at))
        return std::nullopt;
    return f;
}

QJsonObject RemoteFollowUp::toJson() const
{
    return QJsonObject{{QStringLiteral("at"), at}, {QStringLiteral("text"), text}};
}

std::optional<RemoteSession> RemoteSession::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    RemoteSession s;
    s.id = r.string(QLatin1StringView("id"));
    s.kind = r.string(QLatin1StringView("kind"));
    s.title = r.string(QLatin1StringView("title"));
    s.model = r.optString(QLatin1StringView("model"));
    s.modelLabel = r.optString(QLatin1StringView("modelLabel"));
    s.models = r.optList<ModelOption>(QLatin1StringView("models"), &ModelOption::fromJson);
    s.activity = r.optString(QLatin1StringView("activity"));
    s.replyAt = r.optNumber(QLatin1StringView("replyAt"));
    s.open = r.optBoolean(QLatin1StringView("open"));
    s.approval = r.optString(QLatin1StringView("approval"));
    s.effort = r.optString(QLatin1StringView("effort"));
    s.path = r.optString(QLatin1StringView("path"));
    s.branch = r.optString(QLatin1StringView("branch"));
    const std::optional<QJsonObject> draft = r.optObject(QLatin1StringView("draft"));
    s.sessionId = r.optString(QLatin1StringView("sessionId"));
    s.atDesk = r.optBoolean(QLatin1StringView("atDesk"));
    s.deskAt = r.optNumber(QLatin1StringView("deskAt"));
    s.note = r.optString(QLatin1StringView("note"));
    const std::optional<QJsonObject> followUp = r.optObject(QLatin1StringView("followUp"));
    if (!r.ok() || !timeFits(s.replyAt) || !timeFits(s.deskAt))
        return std::nullopt;
    if (draft) {
        if (!(s.draft = RemoteDraft::fromJson(*draft)))
            return std::nullopt;
    }
    if (followUp) {
        if (!(s.followUp = RemoteFollowUp::fromJson(*followUp)))
            return std::nullopt;
    }
    return s;
}

QJsonObject RemoteSession::toJson() const
{
    QJsonObject o{
        {QStringLiteral("id"), id},
        {QStringLiteral("kind"), kind},
        {QStringLiteral("title"), title},
    };
    auto put = [&o](const char* key, const auto& value) {
        if (value)
            o.insert(QLatin1StringView(key), *value);
    };
    put("model", model);
    put("modelLabel", modelLabel);
    if (models) {
        QJsonArray a;
        for (const ModelOption& m : *models)
            a.append(modelToJson(m));
        o.insert(QStringLiteral("models"), a);
    }
    put("activity", activity);
    put("replyAt", replyAt);
    put("open", open);
    put("approval", approval);
    put("effort", effort);
    put("path", path);
    put("branch", branch);
    if (draft)
        o.insert(QStringLiteral("draft"), draft->toJson());
    put("sessionId", sessionId);
    put("atDesk", atDesk);
    put("deskAt", deskAt);
    put("note", note);
    if (followUp)
        o.insert(QStringLiteral("followUp"), followUp->toJson());
    return o;
}

bool mergeRemote(const RemoteSession& remote, Session& session)
{
    // A refresh merges every listed chat every few seconds and almost nothing differs: comparing
    // first spares the writes and tells the caller whether to announce a change at all.
    bool changed = false;
    auto set = [&changed](auto& field, const auto& value) {
        if (field == value)
            return;
        field = value;
        changed = true;
    };
    // A title set locally (by naming) gives way to the home base's.
    set(session.title, remote.title);
    // Only the exact words change the agent; anything else leaves it as it was.
    if (remote.kind == QLatin1StringView("claude"))
        set(session.kind, SessionKind::claude);
    else if (remote.kind == QLatin1StringView("grok"))
        set(session.kind, SessionKind::grok);
    set(session.model, remote.model);
    set(session.modelLabel, remote.modelLabel);
    if (remote.models)
        set(session.models, *remote.models);
    else
        set(session.models, QList<ModelOption>());
    set(session.activity, remote.activity);
    set(session.replyAt, timeFromMillis(remote.replyAt));
    set(session.open, remote.open.value_or(false));
    set(session.approval,
        remote.approval == QLatin1StringView("auto") ? ApprovalMode::auto_ : ApprovalMode::ask);
    set(session.effort,
        remote.effort && fromString<EffortLevel>(*remote.effort) ? remote.effort : std::nullopt);
    set(session.path, remote.path);
    set(session.branch, remote.branch);
    set(session.draft, remote.draft);
    set(session.cliSessionId, remote.sessionId);
    set(session.atDesk, remote.atDesk.value_or(false));
    set(session.deskAt, timeFromMillis(remote.deskAt));
    set(session.note, remote.note);
    std::optional<FollowUp> followUp;
    if (remote.followUp) {
        if (const std::optional<QDateTime> at = timeFromMillis(remote.followUp->at))
            followUp = FollowUp{*at, remote.followUp->text};
    }
    set(session.followUp, followUp);
    return changed;
}
