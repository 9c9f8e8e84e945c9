#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QUrl>

// What the connections do, for someone chasing a connection problem: sockets opening and
// closing, the waits before reconnects, frames refused, and every HTTP request with its status or
// failure and the time it took. Off by default; on with QT_LOGGING_RULES="dunmere.net=true".
// Never a token, a header or a message's content: addresses are logged without their query, which
// may carry a key, and a relay id in a path is cut short, as it opens the way to a home base.
Q_DECLARE_LOGGING_CATEGORY(lcNet)

// An address as the log shows it: scheme, host, port and path, the relay id of a path
// "/b/<relayId>/..." cut to its first characters.
QString loggedUrl(const QUrl& url);
