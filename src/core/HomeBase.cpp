#include "core/HomeBase.h"

#include "core/Json.h"
#include "platform/HostAddress.h"

#include <QUuid>

namespace {

constexpr quint16 kDefaultPort = 8788;

// A port is 1–65535 written in decimal digits; anything else ("80a", "0", "-1", "+80") is none.
std::optional<quint16> parsePort(QStringView text)
{
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    if (value < 1 || value > 65535)
        return std::nullopt;
    return quint16(value);
}

// A host name of dot-separated labels (letters, digits, '-' and '_'; international names in their
// ASCII form), an IPv4 address, or an IPv6 address with or without brackets. Nothing that could
// carry user info, a port, a path, a query or a fragment into the address.
bool isPlainHost(const QString& host)
{
    if (host.isEmpty())
        return false;
    if (host.startsWith(u'[') && host.endsWith(u']'))
        return HostAddress::isIpv6(QStringView(host).mid(1, host.size() - 2));
    if (host.contains(u':'))
        return HostAddress::isIpv6(host);
    for (QChar c : host) {
        if (c.isSpace() || c.category() == QChar::Other_Control)
            return false;
    }
    const QByteArray ace = QUrl::toAce(host);
    if (ace.isEmpty())
        return false;
    const QList<QByteArray> labels = ace.split('.');
    for (qsizetype i = 0; i < labels.size(); ++i) {
        const QByteArray& label = labels[i];
        // One trailing dot (a fully qualified name) is fine; empty labels elsewhere are not.
        if (label.isEmpty() && !(i == labels.size() - 1 && i > 0))
            return false;
        for (char c : label) {
            const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                            c == '-' || c == '_';
            if (!ok)
                return false;
        }
    }
    return true;
}

// A relay id goes into the path as one segment.
bool isRelayId(const QString& id)
{
    if (id.isEmpty())
        return false;
    for (QChar c : id) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                        c == u'-' || c == u'_';
        if (!ok)
            return false;
    }
    return true;
}

struct Endpoint
{
    QString host;
    std::optional<quint16> port;
};

// "host", "host:port", "[v6]", "[v6]:port" or a bare IPv6 address.
std::optional<Endpoint> parseRelay(const QString& relay)
{
    if (relay.startsWith(u'[')) {
        const qsizetype close = relay.indexOf(u']');
        if (close < 0)
            return std::nullopt;
        Endpoint e{relay.left(close + 1), std::nullopt};
        const QStringView rest = QStringView(relay).mid(close + 1);
        if (!rest.isEmpty()) {
            if (!rest.startsWith(u':') || !(e.port = parsePort(rest.mid(1))))
                return std::nullopt;
        }
        return isPlainHost(e.host) ? std::optional(e) : std::nullopt;
    }
    const qsizetype colons = relay.count(u':');
    if (colons > 1)
        return HostAddress::isIpv6(relay) ? std::optional(Endpoint{relay, std::nullopt}) : std::nullopt;
    Endpoint e{relay, std::nullopt};
    if (colons == 1) {
        const qsizetype at = relay.indexOf(u':');
        e.host = relay.left(at);
        if (!(e.port = parsePort(QStringView(relay).mid(at + 1))))
            return std::nullopt;
    }
    return isPlainHost(e.host) ? std::optional(e) : std::nullopt;
}

} // namespace

QString HomeBase::newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool HomeBase::hasRelay() const
{
    return relay && relayId && !relay->trimmed().isEmpty() && !relayId->trimmed().isEmpty();
}

std::optional<QUrl> HomeBase::url(const QString& path, bool websocket, std::optional<Route> route) const
{
    const std::optional<Route> via = route ? route : this->route();
    if (!via)
        return std::nullopt;

    QUrl out;
    QString prefix;
    if (*via == Route::direct) {
        out.setScheme(websocket ? (tls ? QStringLiteral("wss") : QStringLiteral("ws"))
                                : (tls ? QStringLiteral("https") : QStringLiteral("http")));
        // The direct host and port are used as given, never trimmed: a padded value is no address.
        const std::optional<quint16> p = port.isEmpty() ? std::optional(kDefaultPort) : parsePort(port);
        if (!p || !isPlainHost(host))
            return std::nullopt;
        out.setHost(host, QUrl::StrictMode);
        out.setPort(*p);
    } else {
        out.setScheme(websocket ? QStringLiteral("wss") : QStringLiteral("https"));
        const std::optional<Endpoint> endpoint = parseRelay(relay.value_or(QString()).trimmed());
        const QString id = relayId.value_or(QString()).trimmed();
        if (!endpoint || !isRelayId(id))
            return std::nullopt;
        out.setHost(endpoint->host, QUrl::StrictMode);
        if (endpoint->port)
            out.setPort(*endpoint->port);
        prefix = QStringLiteral("/b/") + id;
    }
    if (out.host().isEmpty())
        return std::nullopt;

    // The caller's path and query are already encoded as it wants them (an id may hold %2F); the
    // tolerant setters keep every escape as it is instead of encoding it a second time.
    QString rest = path;
    std::optional<QString> fragment;
    std::optional<QString> query;
    if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) {
        fragment = rest.mid(hash + 1);
        rest.truncate(hash);
    }
    if (const qsizetype mark = rest.indexOf(u'?'); mark >= 0) {
        query = rest.mid(mark + 1);
        rest.truncate(mark);
    }
    out.setPath(prefix + rest, QUrl::TolerantMode);
    if (query)
        out.setQuery(*query, QUrl::TolerantMode);
    if (fragment)
        out.setFragment(*fragment, QUrl::TolerantMode);
    if (!out.isValid())
        return std::nullopt;
    return out;
}

std::optional<HomeBase> HomeBase::fromJson(const QJsonObject& object)
{
    return Json::record(object, Json::field("id", &HomeBase::id), Json::field("name", &HomeBase::name),
                        Json::field("host", &HomeBase::host), Json::field("port", &HomeBase::port),
                        Json::field("tls", &HomeBase::tls), Json::field("relay", &HomeBase::relay),
                        Json::field("relayId", &HomeBase::relayId),
                        Json::field("primary", &HomeBase::primary),
                        Json::field("fallback", &HomeBase::fallback));
}

QJsonObject HomeBase::toJson() const
{
    QJsonObject o{
        {QStringLiteral("id"), id},     {QStringLiteral("name"), name}, {QStringLiteral("host"), host},
        {QStringLiteral("port"), port}, {QStringLiteral("tls"), tls},
    };
    if (relay)
        o.insert(QStringLiteral("relay"), *relay);
    if (relayId)
        o.insert(QStringLiteral("relayId"), *relayId);
    if (primary)
        o.insert(QStringLiteral("primary"), *primary);
    if (fallback)
        o.insert(QStringLiteral("fallback"), *fallback);
    return o;
}
