// Reading of tarnvales://pair links, the links that pair another machine's home base with this one.
// A link may come from anywhere (a page, a mail, another program) and may carry a token, so this
// code never logs it and never says why a link was turned down.
#include "core/HomeBase.h"

#include <QUrlQuery>

namespace {

// The first item of exactly that name, trimmed; a missing item or one without a value is empty.
QString firstItem(const QList<std::pair<QString, QString>>& items, const QString& name)
{
    for (const auto& [key, value] : items) {
        if (key == name)
            return value.trimmed();
    }
    return {};
}

// The relay id becomes one path segment of every relay address: letters, digits, '-' and '_'.
bool isRelayId(const QString& id)
{
    for (QChar c : id) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                        c == u'-' || c == u'_';
        if (!ok)
            return false;
    }
    return true;
}

} // namespace

std::optional<HomeBase> HomeBase::fromPairingLink(const QUrl& link)
{
    if (link.scheme().compare(QLatin1StringView("tarnvales"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    if (link.host().compare(QLatin1StringView("pair"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    if (!link.hasQuery())
        return std::nullopt;

    // '+' stays a plus sign: query items are only percent-decoded.
    const QList<std::pair<QString, QString>> items =
        QUrlQuery(link.query(QUrl::FullyEncoded)).queryItems(QUrl::FullyDecoded);
    const QString relay = firstItem(items, QStringLiteral("relay"));
    const QString relayId = firstItem(items, QStringLiteral("id"));
    if (relay.isEmpty() || relayId.isEmpty() || relay.contains(u'/') || !isRelayId(relayId))
        return std::nullopt;

    QString name = firstItem(items, QStringLiteral("name"));
    if (name.isEmpty())
        name = QStringLiteral("Home base");
    const QString e2e = firstItem(items, QStringLiteral("e2e"));

    HomeBase base; // a new random id for every parse
    base.name = name;
    base.host = QString();
    base.port = QStringLiteral("8788");
    base.token = firstItem(items, QStringLiteral("token"));
    base.tls = true;
    base.relay = relay;
    base.relayId = relayId;
    base.e2eKey = e2e.isEmpty() ? std::nullopt : std::optional(e2e);
    return base;
}
