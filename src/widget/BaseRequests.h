#pragma once

#include "widget/Chat.h"

#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QObject;
struct Base;
struct HttpRequest;

// The widgets' requests to a home base. Each is one GET through the shared HttpClient, whose
// relay sealing carries a request on the relay route when a key for its relay is stored. Answers
// arrive on the main thread, only while context lives; every failure is an absent value, never a
// sentence or a log line.

// The GET of path on base with the bearer token when there is one; nothing when the base has no
// address for it.
std::optional<HttpRequest> baseGet(const Base& base, const QString& path, std::chrono::milliseconds timeout);

// The base's chats as rows, in the order of its reply; nothing when it gave no readable answer
// (no address, transport error or time-out, a status other than 200, an unreadable body).
void fetchSessions(const Base& base, QObject* context,
                   std::function<void(const std::optional<QList<Chat>>&)> done);

// The base's usage line; nothing when there is no address, no answer, an unreadable body (whatever
// the status) or no meter.
void fetchUsage(const Base& base, QObject* context, std::function<void(const std::optional<QString>&)> done);
