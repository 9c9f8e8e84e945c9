#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

struct Connector;

// One entry of a connector catalogue: an MCP server that can be added to a home base, or (with an
// empty url) one that is turned on at a web site instead. Its identity is its name. Only read from
// JSON, never written.
struct ConnectorOffer
{
    // The name the home base installs it under.
    QString name;
    QString title;
    // The server's MCP endpoint; empty when it cannot be added through the home base.
    QString url;
    // One line under the title; may be empty.
    QString blurb;
    // The page that opens when an entry without url is picked; may be empty.
    QString page;

    // All five keys are required strings.
    static std::optional<ConnectorOffer> fromJson(const QJsonObject& object);

    // The address reduced to host and path, so that two spellings of one server compare equal:
    // host as written (letter case kept, no user or port), then the path without its trailing
    // slashes. Empty when url is not an absolute address with a host.
    QString urlKey() const;
    static QString urlKey(const QString& url);

    // Whether connector is this offer already installed on the home base: the same name in any
    // letter case, the name the Claude site gives it ("<claude site host> <title>"), or a detail
    // that is exactly this offer's url key.
    bool matches(const Connector& connector) const;

    bool operator==(const ConnectorOffer&) const = default;
};

// The reply of the catalogue request.
struct ConnectorCatalogList
{
    QList<ConnectorOffer> servers;

    static std::optional<ConnectorCatalogList> fromJson(const QJsonObject& object);
    static std::optional<ConnectorCatalogList> decode(const QByteArray& body);
};

// The body of the add request: the server's name and its address, both trimmed.
struct NewConnector
{
    QString name;
    QString url;

    QJsonObject toJson() const;
};
