#include "platform/NetLog.h"

// Critical only by default: every message of the connections is off until a rule switches it on.
Q_LOGGING_CATEGORY(lcNet, "dunmere.net", QtCriticalMsg)

namespace {

// Enough of a relay id to tell two home bases apart in a log, too little to reach one.
constexpr qsizetype kLoggedRelayIdLength = 4;

} // namespace

QString loggedUrl(const QUrl& url)
{
    QUrl shown = url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment);
    const QString path = shown.path(QUrl::FullyEncoded);
    const QLatin1StringView relayPrefix("/b/");
    if (path.startsWith(relayPrefix)) {
        const qsizetype idEnd = path.indexOf(u'/', relayPrefix.size());
        const qsizetype idLength = (idEnd < 0 ? path.size() : idEnd) - relayPrefix.size();
        if (idLength > kLoggedRelayIdLength) {
            QString shortened = path;
            shortened.replace(relayPrefix.size() + kLoggedRelayIdLength, idLength - kLoggedRelayIdLength,
                              QStringLiteral("..."));
            shown.setPath(shortened, QUrl::TolerantMode);
        }
    }
    return shown.toString();
}
