// Reading of tarnvales://pair links, the links that pair another machine's home base with this one.
// A link may come from anywhere (a page, a mail, another program) and may carry a token, so this
// code never logs it. Why a link was turned down is said only for well-formed links that would
// make a machine unsafe to use, in a sentence that quotes nothing of the link.
#include "core/HomeBase.h"

#include "core/RelaySealing.h"
#include "platform/Crypto.h"

#include <QUrlQuery>

#include <algorithm>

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
bool isPairingRelayId(const QString& id)
{
    for (QChar c : id) {
        const bool ok = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
                        c == u'-' || c == u'_';
        if (!ok)
            return false;
    }
    return true;
}

bool holdsControlCharacter(const QString& text)
{
    return std::any_of(text.cbegin(), text.cend(),
                       [](QChar c) { return c.category() == QChar::Other_Control; });
}

// The decoded query items of a link of our scheme with the host "pair", or nothing for any other
// link.
std::optional<QList<std::pair<QString, QString>>> pairingItems(const QUrl& link)
{
    if (link.scheme().compare(QLatin1StringView("tarnvales"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    if (link.host().compare(QLatin1StringView("pair"), Qt::CaseInsensitive) != 0)
        return std::nullopt;
    if (!link.hasQuery())
        return std::nullopt;
    // '+' stays a plus sign: query items are only percent-decoded.
    return QUrlQuery(link.query(QUrl::FullyEncoded)).queryItems(QUrl::FullyDecoded);
}

} // namespace

std::optional<QString> HomeBase::pairingLinkRefusal(const QUrl& link)
{
    const std::optional<QList<std::pair<QString, QString>>> items = pairingItems(link);
    if (!items)
        return std::nullopt;
    const QString relay = firstItem(*items, QStringLiteral("relay"));
    const QString relayId = firstItem(*items, QStringLiteral("id"));
    if (relay.isEmpty() || relayId.isEmpty() || relay.contains(u'/') || !isPairingRelayId(relayId))
        return std::nullopt;
    if (holdsControlCharacter(relay) || holdsControlCharacter(firstItem(*items, QStringLiteral("token"))))
        return QStringLiteral(
            "This pairing link is damaged: its relay or token holds a line break or another "
            "control character. Nothing was added.");
    const QString e2e = firstItem(*items, QStringLiteral("e2e"));
    if (e2e.isEmpty())
        return std::nullopt;
    if (relayId.size() < kMinRelayIdLength)
        return QStringLiteral(
            "This pairing link has an end-to-end key, but its relay id is too short to seal "
            "with, so its token would cross the relay unsealed. Nothing was added.");
    const std::optional<QByteArray> key = base64URLDecoded(e2e);
    if (!key || key->size() != Crypto::kKeySize)
        return QStringLiteral("This pairing link's end-to-end key is not a valid key, so its token would "
                              "cross the relay unsealed. Nothing was added.");
    return std::nullopt;
}

std::optional<HomeBase> HomeBase::fromPairingLink(const QUrl& link)
{
    const std::optional<QList<std::pair<QString, QString>>> items = pairingItems(link);
    if (!items)
        return std::nullopt;
    const QString relay = firstItem(*items, QStringLiteral("relay"));
    const QString relayId = firstItem(*items, QStringLiteral("id"));
    if (relay.isEmpty() || relayId.isEmpty() || relay.contains(u'/') || !isPairingRelayId(relayId))
        return std::nullopt;
    if (pairingLinkRefusal(link))
        return std::nullopt;

    QString name = firstItem(*items, QStringLiteral("name"));
    if (name.isEmpty())
        name = QStringLiteral("Home base");
    const QString e2e = firstItem(*items, QStringLiteral("e2e"));

    HomeBase base; // a new random id for every parse
    base.name = name;
    base.host = QString();
    base.port = QStringLiteral("8788");
    base.token = firstItem(*items, QStringLiteral("token"));
    base.tls = true;
    base.relay = relay;
    base.relayId = relayId;
    base.e2eKey = e2e.isEmpty() ? std::nullopt : std::optional(e2e);
    return base;
}
