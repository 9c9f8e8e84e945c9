#pragma once

#include <QLoggingCategory>
#include <QString>
#include <QUrl>

// What the live connections do, for someone chasing a connection problem: sockets opening and
// closing, the waits before reconnects, frames refused. Off by default; on with
// QT_LOGGING_RULES="dunmere.net=true". Never a token, a header or a message's content: addresses
// are logged without their query, which may carry a key.
Q_DECLARE_LOGGING_CATEGORY(lcNet)

// An address as the log shows it: scheme, host, port and path.
QString loggedUrl(const QUrl& url);
