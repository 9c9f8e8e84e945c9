#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

// The records of a home base's connector endpoints: the MCP servers it runs for its agents.

// One server as the list request gives it. Its identity (the key of its row) is its name.
struct Connector
{
    QString name;
    bool enabled = false;
    // A short text of the home base about the server; may be empty.
    QString detail;

    static std::optional<Connector> fromJson(const QJsonObject& object);
    QJsonObject toJson() const;

    bool operator==(const Connector&) const = default;
};

// The reply of the list, switch and add requests.
struct ConnectorList
{
    QList<Connector> servers;
    // The home base's remark about the list, if any.
    std::optional<QString> error;

    static std::optional<ConnectorList> fromJson(const QJsonObject& object);
    static std::optional<ConnectorList> decode(const QByteArray& body);
    QJsonObject toJson() const;

    bool operator==(const ConnectorList&) const = default;
};

// The body of a failed connector request: a sentence for the user.
struct ConnectorError
{
    QString error;

    static std::optional<ConnectorError> fromJson(const QJsonObject& object);
    static std::optional<ConnectorError> decode(const QByteArray& body);
};

// The body of the switch request.
struct ConnectorToggle
{
    bool enabled = false;

    QJsonObject toJson() const;
};

// The reply of the health request.
struct ConnectorHealth
{
    struct Server
    {
        QString name;
        bool ok = false;
        // Why a failing server fails (a sign-in it needs, say); may be empty.
        QString why;

        static std::optional<Server> fromJson(const QJsonObject& object);
        QJsonObject toJson() const;

        bool operator==(const Server&) const = default;
    };

    qint64 connected = 0;
    qint64 failing = 0;
    QList<Server> servers;

    static std::optional<ConnectorHealth> fromJson(const QJsonObject& object);
    static std::optional<ConnectorHealth> decode(const QByteArray& body);
    QJsonObject toJson() const;

    bool operator==(const ConnectorHealth&) const = default;
};
