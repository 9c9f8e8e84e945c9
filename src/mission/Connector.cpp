/*
 * Converts the connector records to and from JSON. Each fromJson() reads its fields through a
 * JsonReader and checks ok() once at the end, so a caller gets either a whole record or nullopt.
 * The decode() functions start from raw bytes and leave the work to Json::decode, while toJson()
 * writes under the same keys that fromJson() reads.
 */
#include "mission/Connector.h"

#include "core/Json.h"

#include <QJsonArray>

// The fields are filled in before the check, but a partly read record never leaves the function.
std::optional<Connector> Connector::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    Connector c;
    c.name = r.string(QLatin1StringView("name"));
    c.enabled = r.boolean(QLatin1StringView("enabled"));
    c.detail = r.string(QLatin1StringView("detail"));
    if (!r.ok())
        return std::nullopt;
    return c;
}

QJsonObject Connector::toJson() const
{
    return QJsonObject{{QStringLiteral("name"), name},
                       {QStringLiteral("enabled"), enabled},
                       {QStringLiteral("detail"), detail}};
}

std::optional<ConnectorList> ConnectorList::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    ConnectorList l;
    l.servers = r.list<Connector>(QLatin1StringView("servers"), &Connector::fromJson);
    // Read as optional, unlike servers, so a remark can be told apart from no remark.
    l.error = r.optString(QLatin1StringView("error"));
    if (!r.ok())
        return std::nullopt;
    return l;
}

std::optional<ConnectorList> ConnectorList::decode(const QByteArray& body)
{
    return Json::decode<ConnectorList>(body);
}

// The servers key is written even for an empty list, giving {"servers":[]}. The error key appears
// only when a remark is set; a set but empty one is still written, as "error":"".
QJsonObject ConnectorList::toJson() const
{
    QJsonArray a;
    for (const Connector& c : servers)
        a.append(c.toJson());
    QJsonObject o{{QStringLiteral("servers"), a}};
    if (error)
        o.insert(QStringLiteral("error"), *error);
    return o;
}

std::optional<ConnectorError> ConnectorError::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    ConnectorError e{r.string(QLatin1StringView("error"))};
    if (!r.ok())
        return std::nullopt;
    return e;
}

std::optional<ConnectorError> ConnectorError::decode(const QByteArray& body)
{
    return Json::decode<ConnectorError>(body);
}

QJsonObject ConnectorToggle::toJson() const
{
    return QJsonObject{{QStringLiteral("enabled"), enabled}};
}

// All three fields are read the same way, so why is not treated as optional even when ok is true.
std::optional<ConnectorHealth::Server> ConnectorHealth::Server::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    Server s;
    s.name = r.string(QLatin1StringView("name"));
    s.ok = r.boolean(QLatin1StringView("ok"));
    s.why = r.string(QLatin1StringView("why"));
    if (!r.ok())
        return std::nullopt;
    return s;
}

QJsonObject ConnectorHealth::Server::toJson() const
{
    return QJsonObject{
        {QStringLiteral("name"), name}, {QStringLiteral("ok"), ok}, {QStringLiteral("why"), why}};
}

// The two counts are taken as sent and not compared with the servers list, so code using them
// should not assume that they add up to its length.
std::optional<ConnectorHealth> ConnectorHealth::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    ConnectorHealth h;
    h.connected = r.integer(QLatin1StringView("connected"));
    h.failing = r.integer(QLatin1StringView("failing"));
    h.servers = r.list<Server>(QLatin1StringView("servers"), &Server::fromJson);
    if (!r.ok())
        return std::nullopt;
    return h;
}

std::optional<ConnectorHealth> ConnectorHealth::decode(const QByteArray& body)
{
    return Json::decode<ConnectorHealth>(body);
}

// Writes the stored counts unchanged: connected 2 and failing 1 stay so even if servers is empty.
QJsonObject ConnectorHealth::toJson() const
{
    QJsonArray a;
    for (const Server& s : servers)
        a.append(s.toJson());
    return QJsonObject{{QStringLiteral("connected"), connected},
                       {QStringLiteral("failing"), failing},
                       {QStringLiteral("servers"), a}};
}
