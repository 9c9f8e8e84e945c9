#include "platform/NetLog.h"

// Critical only by default: every message of the connections is off until a rule switches it on.
Q_LOGGING_CATEGORY(lcNet, "dunmere.net", QtCriticalMsg)

QString loggedUrl(const QUrl& url)
{
    return url.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
}
