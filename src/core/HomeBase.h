#pragma once

#include "core/StringEnum.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

class QObject;

// One home base the app talks to: this machine's own server, a machine paired by link, or an entry
// of the list synced between the user's devices. Every address of a listed base comes from url().
struct HomeBase
{
    // The two ways to reach a base: straight to host:port, or through the relay under /b/<relayId>.
    enum class Route
    {
        direct,
        relay,
    };

    QString id = newId();
    QString name;
    // Host of the direct route; empty when the base has no direct address.
    QString host;
    // Port of the direct route as text; empty means 8788.
    QString port;
    // Bearer token. Lives in the secret store, never in JSON.
    QString token;
    bool tls = false;
    // Relay endpoint, host or host:port without scheme.
    std::optional<QString> relay;
    std::optional<QString> relayId;
    // End-to-end key for the relay (base64url of 32 bytes). Lives in the secret store, never in JSON.
    std::optional<QString> e2eKey;
    // Preferred route, "direct" or "relay"; anything else prefers none.
    std::optional<QString> primary;
    // Whether the other route may be tried after the preferred one; none counts as true.
    std::optional<bool> fallback;
    // Only the entry standing for this machine's own server. Never in JSON.
    bool local = false;

    bool operator==(const HomeBase&) const = default;

    // A fresh id: a random UUID in upper-case text.
    static QString newId();

    // The address of path (absolute, may carry an already-encoded query) on route, or on the
    // remembered route when none is named. Nothing when the base has no usable route or its
    // host, port, relay or relay id cannot form a safe address.
    std::optional<QUrl> url(const QString& path, bool websocket = false,
                            std::optional<Route> route = std::nullopt) const;

    // Relay and relay id are both set and non-blank.
    bool hasRelay() const;

    // The stored form: no token, no end-to-end key, no local flag; port is text.
    static std::optional<HomeBase> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;

    // A base reached through the relay, made from a tarnvales://pair link; nothing when the link
    // is not an acceptable pairing link. Touches no storage and logs nothing.
    static std::optional<HomeBase> fromPairingLink(const QUrl& link);
    // The sentence that says why a pairing link is turned down although it is well formed, for the
    // links that would make a machine unsafe to use: a token or relay holding a control character
    // (it would end up as a header line of its own), or an end-to-end key that could never seal
    // (a relay id too short for a relay path, or a key that is not one), which would send the
    // token through the relay in the clear. Nothing for every other link, acceptable or not.
    static std::optional<QString> pairingLinkRefusal(const QUrl& link);

    // The route choice. Candidate routes, best first (zero, one or two).
    QList<Route> routes() const;
    // The route to use now: the remembered one while it is still a candidate, else the first.
    std::optional<Route> route() const;
    // One line describing a route of this base, for the settings window.
    QString routeLabel(Route route) const;
    // Whether the base answers GET /about over route. done runs on the main thread unless context
    // is gone by then.
    void probe(Route route, QObject* context, std::function<void(bool reachable)> done) const;
    // Probes the candidates when due and updates the remembered route. done, when given, runs at
    // the end of the pass unless context is gone by then.
    void pickRoute(QObject* context = nullptr, std::function<void()> done = {}) const;
};

template <> struct EnumNames<HomeBase::Route>
{
    static constexpr std::array<const char*, 2> names{"direct", "relay"};
};
