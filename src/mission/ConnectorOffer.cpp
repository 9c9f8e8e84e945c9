/*
 * Reads catalogue entries from JSON and recognises which of them a home base already has. The
 * comparison rests on urlKey(), which lets QUrl judge the address but takes the host's spelling
 * from the original text through hostAsWritten(). A key is therefore case-sensitive, unlike the
 * two name comparisons in matches().
 */
#include "mission/ConnectorOffer.h"

#include "core/Json.h"
#include "mission/Connector.h"
#include "platform/BuildSettings.h"

#include <QUrl>

namespace {

// The host exactly as the text spells it. QUrl lower-cases (and may re-encode) the host, so once
// it has accepted the address the host is cut from the original text; where that cut does not
// agree with the parsed host, the parsed one stands.
QString hostAsWritten(const QString& text, const QUrl& parsed)
{
    const QString host = parsed.host(QUrl::FullyDecoded);
    const qsizetype start = text.indexOf(QStringLiteral("://"));
    if (start < 0)
        return host;
    QStringView authority = QStringView(text).mid(start + 3);
    qsizetype end = 0;
    while (end < authority.size() && authority[end] != u'/' && authority[end] != u'?' &&
           authority[end] != u'#')
        ++end;
    authority = authority.left(end);
    // Cuts user and port away: "user@Host:8080" becomes "Host:8080" here and "Host" at the last
    // colon below.
    if (const qsizetype at = authority.lastIndexOf(u'@'); at >= 0)
        authority = authority.mid(at + 1);
    QStringView written;
    // An IPv6 host is full of colons, so its end is the bracket and not a colon: "[::1]:8080"
    // gives "::1", the form without brackets that QUrl::host() also returns.
    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        written = close > 0 ? authority.mid(1, close - 1) : authority;
    } else {
        const qsizetype colon = authority.lastIndexOf(u':');
        written = colon >= 0 ? authority.left(colon) : authority;
    }
    // Only a difference in letter case is accepted.
    if (written.compare(host, Qt::CaseInsensitive) == 0)
        return written.toString();
    return host;
}

} // namespace

std::optional<ConnectorOffer> ConnectorOffer::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    ConnectorOffer o;
    o.name = r.string(QLatin1StringView("name"));
    o.title = r.string(QLatin1StringView("title"));
    o.url = r.string(QLatin1StringView("url"));
    o.blurb = r.string(QLatin1StringView("blurb"));
    o.page = r.string(QLatin1StringView("page"));
    // One check after all the reads covers every key.
    if (!r.ok())
        return std::nullopt;
    return o;
}

QString ConnectorOffer::urlKey() const
{
    return urlKey(url);
}

QString ConnectorOffer::urlKey(const QString& url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isRelative() || parsed.host().isEmpty())
        return {};
    QString path = parsed.path(QUrl::FullyDecoded);
    // "/mcp//" becomes "/mcp", and a bare "/" becomes empty, which leaves the host alone as the
    // key.
    while (path.endsWith(u'/'))
        path.chop(1);
    return hostAsWritten(url, parsed) + path;
}

bool ConnectorOffer::matches(const Connector& connector) const
{
    if (connector.name.compare(name, Qt::CaseInsensitive) == 0)
        return true;
    const QString siteName = QLatin1StringView(BuildSettings::kClaudeSiteHost) + u' ' + title;
    if (connector.name.compare(siteName, Qt::CaseInsensitive) == 0)
        return true;
    // An offer without a url has an empty key, which must not match a connector whose detail is
    // empty too.
    const QString key = urlKey();
    return !key.isEmpty() && key == connector.detail;
}

std::optional<ConnectorCatalogList> ConnectorCatalogList::fromJson(const QJsonObject& object)
{
    JsonReader r(object);
    ConnectorCatalogList l;
    l.servers = r.list<ConnectorOffer>(QLatin1StringView("servers"), &ConnectorOffer::fromJson);
    if (!r.ok())
        return std::nullopt;
    return l;
}

std::optional<ConnectorCatalogList> ConnectorCatalogList::decode(const QByteArray& body)
{
    return Json::decode<ConnectorCatalogList>(body);
}

QJsonObject NewConnector::toJson() const
{
    return QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("url"), url}};
}
