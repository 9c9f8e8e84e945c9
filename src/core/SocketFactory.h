#pragma once

#include "platform/HttpClient.h"
#include "platform/TVSocket.h"

class QObject;

// The one maker of the app's WebSockets. A wss request to /b/<relayId>/... of a relay whose key
// is stored gets a socket sealed end to end; when that socket cannot be made, the answer is a
// socket that fails (never an unsealed one). Every other request gets a plain WebSocket with the
// request's headers and token. A request whose header fields are not wire-safe gets a socket that
// fails with `badURL`. Never null; the caller (or parent) owns it; nothing happens
// before resume().
TVSocket* makeSocket(const HttpRequest& request, QObject* parent = nullptr);
